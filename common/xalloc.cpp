// Allocation helpers: see xalloc.h.
#include "common/xalloc.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void *xmalloc(void *p, size_t n)
{
    if (n == 0) {
        std::free(p);
        return nullptr;
    }
    void *q = p ? std::realloc(p, n) : std::malloc(n);
    if (!q) {
        std::fprintf(stderr, XALLOC_MSG_OUT_OF_MEMORY, n);
        std::abort();
    }
    return q;
}

bool xalloc_is_out_of_memory(const char *text)
{
    // The text up to its number.
    size_t fixed = std::strcspn(XALLOC_MSG_OUT_OF_MEMORY, "%");
    if (std::strncmp(text, XALLOC_MSG_OUT_OF_MEMORY, fixed) == 0)
        return true;
    const char *kind_end = std::strstr(text, ": ");
    return kind_end && !std::memchr(text, ' ', static_cast<size_t>(kind_end - text)) &&
           std::strncmp(kind_end + 2, XALLOC_MSG_OUT_OF_MEMORY, fixed) == 0;
}

char *xconcat(const char *first, ...)
{
    size_t total = 0;
    va_list ap;
    va_start(ap, first);
    for (const char *s = first; s; s = va_arg(ap, const char *))
        total += std::strlen(s);
    va_end(ap);

    char *result = static_cast<char *>(xmalloc(nullptr, total + 1));
    char *out = result;
    va_start(ap, first);
    for (const char *s = first; s; s = va_arg(ap, const char *)) {
        size_t n = std::strlen(s);
        std::memcpy(out, s, n);
        out += n;
    }
    va_end(ap);
    *out = '\0';
    return result;
}

char *xstrndup(const char *text, size_t n)
{
    char *copy = static_cast<char *>(xmalloc(nullptr, n + 1));
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

char *xstrdup(const char *text) { return xstrndup(text, std::strlen(text)); }

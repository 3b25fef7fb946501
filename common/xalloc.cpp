// Allocation helpers: see xalloc.h.
#include "common/xalloc.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/staged_file.h"

namespace {

// The end of a program that cannot get memory: the message, then every
// temporary file of its outputs removed (and every file made behind a
// dangling link that is still the empty file made), as an interrupt
// removes them, so that nothing of the run is left; then the abort. Memory
// that the removal itself cannot get ends it at once.
[[noreturn]] void out_of_memory(size_t n)
{
    static bool ending = false;
    std::fprintf(stderr, XALLOC_MSG_OUT_OF_MEMORY, n);
    if (!ending) {
        ending = true;
        staged_remove_temporaries();
    }
    std::abort();
}

}  // namespace

void *xmalloc(void *p, size_t n)
{
    if (n == 0) {
        std::free(p);
        return nullptr;
    }
    void *q = p ? std::realloc(p, n) : std::malloc(n);
    if (!q)
        out_of_memory(n);
    return q;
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
    // The list was used up by the sizing pass, so it restarts for copying: "ab", "c" gives total 3
    // and a 4-byte block.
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
    // With n == 0 the extra byte still yields an empty string, not null.
    char *copy = static_cast<char *>(xmalloc(nullptr, n + 1));
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

char *xstrdup(const char *text) { return xstrndup(text, std::strlen(text)); }

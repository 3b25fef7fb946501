// Placeholder until the typed encoding is written.
#include "asm/front/front.h"
#include "common/xalloc.h"

const TypedAlphabetEntry TYPED_ALPHABET[32] = {};
unsigned char *typed_encode(int32_t, const unsigned char *, size_t, size_t *count)
{
    *count = 0;
    return static_cast<unsigned char *>(xmalloc(nullptr, 1));
}
bool typed_write_block(const char *, const char *, const char *, const char *, bool,
                       const unsigned char *, size_t)
{
    return false;
}

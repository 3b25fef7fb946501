// The count of the keys that type a program in (see keys.h).
#include "ti81/keys.h"

#include <vector>

namespace {

// The number of keys in a keystroke text: its runs of non-space bytes.
size_t count_key_groups(const char *keys)
{
    size_t groups = 0;
    for (const char *p = keys; *p; p++)
        if (*p != ' ' && (p == keys || p[-1] == ' '))
            ++groups;
    return groups;
}

}  // namespace

size_t keys_count_keystrokes(const unsigned char *tokens, size_t length)
{
    // The walk looks two codes past a token: the program ends with two 0s.
    std::vector<unsigned char> codes(tokens, tokens + length);
    codes.resize(length + 2, 0);
    constexpr const char *FIXED_KEYS[] = {nullptr, nullptr, KEYS_ALPHA_LOCK, KEYS_ALPHA_UNLOCK,
                                          KEYS_PRGM_NAME};
    size_t keys = 0;
    int alpha_lock = 0;
    auto piece = [&](KeyPiece kind, unsigned char code) {
        const char *text = FIXED_KEYS[kind];
        if (kind == KEYS_OF_CODE)
            text = token_keys_text(code);
        else if (kind == KEYS_OF_CODE_IN_LOCK)
            text = token_keys_text(code) + sizeof TOKEN_ALPHA_PREFIX - 1;
        keys += count_key_groups(text);
    };
    keys_walk(codes.data(), 0, length, &alpha_lock, piece, [](size_t, bool) {});
    return keys;
}

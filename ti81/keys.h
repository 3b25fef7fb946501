// The keys that type a program in: the one rule of which keys each token
// takes in a run of tokens (alpha-lock runs, the Prgm-name shortcut), which
// lister's keystroke column writes and quarn's summary counts.
#pragma once
#include <cstddef>

#include "ti81/prg.h"
#include "ti81/token.h"

// The Prgm token, which before a program name is typed by its shortcut.
constexpr unsigned char KEYS_CODE_PRGM = 0x07;

// The keystroke texts besides the tokens' own.
constexpr const char KEYS_PRGM_NAME[] = "PRGM \u2190";  // Prgm before a name
constexpr const char KEYS_ALPHA_LOCK[] = "2nd ";
constexpr const char KEYS_ALPHA_UNLOCK[] = " ALPHA";

// A code that can be a program name after Prgm: A-Z, theta, 0-9.
constexpr bool keys_is_program_name_code(unsigned char code)
{
    return (code >= 0x59 && code <= 0x73) || (code >= 0x10 && code <= 0x19);
}

// What is typed for one token, in order: maybe the keys that lock alpha,
// the token's own keys (in full, without "ALPHA " inside a lock, or the
// Prgm-name shortcut), maybe the keys that unlock alpha.
enum KeyPiece { KEYS_OF_CODE, KEYS_OF_CODE_IN_LOCK, KEYS_LOCK, KEYS_UNLOCK, KEYS_BEFORE_NAME };

// Walks the keystrokes of tokens first to end - 1, calling piece(kind,
// code) for each piece and after(k, before_name) after the pieces of token
// k; *alpha_lock says whether an alpha-lock run is open, across calls.
// Reads up to two codes past a token, so tokens must end with two 0 bytes
// past end (or more tokens).
template <typename Piece, typename After>
void keys_walk(const unsigned char *tokens, size_t first, size_t end, int *alpha_lock, Piece piece,
               After after)
{
    for (size_t k = first; k < end; k++) {
        unsigned char code = tokens[k];
        unsigned char next = tokens[k + 1];
        bool before_name = code == KEYS_CODE_PRGM && keys_is_program_name_code(next);
        KeyPiece keys = before_name ? KEYS_BEFORE_NAME : KEYS_OF_CODE;
        if (token_is_alpha(code)) {
            if (*alpha_lock) {
                keys = KEYS_OF_CODE_IN_LOCK;
            } else if (token_is_alpha(next) && token_is_alpha(tokens[k + 2])) {
                piece(KEYS_LOCK, code);
                *alpha_lock = 1;
            }
        }
        piece(keys, code);
        if (*alpha_lock && !token_is_alpha(next)) {
            // Keys that begin with 2nd leave alpha lock by themselves, and
            // nothing needs typing after the line or the program ends.
            bool leaves_lock =
                next == PRG_END_OF_LINE || next == 0 || token_keys_begin_with_second(next);
            if (!leaves_lock)
                piece(KEYS_UNLOCK, code);
            *alpha_lock = 0;
        }
        after(k, before_name);
    }
}

// The number of keys a whole program takes: every key of every piece, the
// 2nd and ALPHA presses of alpha-lock runs and the Prgm-name shortcut
// included (the key groups lister's keystroke column shows).
size_t keys_count_keystrokes(const unsigned char *tokens, size_t length);

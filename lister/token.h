// The TI-81 token and glyph tables: for each one-byte token code the text
// the ascii81p transcription uses, the text the calculator's screen shows
// (one byte per cell, glyph codes 81h-9Bh for the non-ASCII characters) and
// the keystrokes that enter it; and the three renderings of every glyph.
#pragma once
#include <array>
#include <cstddef>
#include <cstdio>

struct TokenEntry {
    const char *ascii81p;  // plain ASCII transcription
    const char *display;   // screen text, one byte per cell
    const char *keys;      // keystrokes, UTF-8, key names separated by spaces
};

struct GlyphEntry {
    unsigned char code;  // 81h to 9Bh; 0 in the end row
    const char *screen;  // one visible character (program column)
    const char *text;    // plain-text rendering (unwrapped layout, names)
    const char *html;    // html rendering, may hold markup
};

enum GlyphFamily { GLYPH_SCREEN, GLYPH_TEXT, GLYPH_HTML };

// 256 entries indexed by code; a code without entry has three null texts.
extern const std::array<TokenEntry, 256> token_table;
// The 27 glyph rows in code order, then an end row whose code is 0.
extern const GlyphEntry glyph_table[28];

// The key text of an alpha-lock keystroke run and of codes without entry.
constexpr const char TOKEN_ALPHA_PREFIX[] = "ALPHA ";
constexpr const char TOKEN_INVALID_KEYS[] = "INVALID";

// True when the code has a table entry (a valid program code).
bool token_has_entry(unsigned char code);

// The display text of the code; a code without entry gives " #XX# " (its
// code in two upper-case hex digits). Every text is constant.
const char *token_display_text(unsigned char code);

// The ascii81p text of the code, with the same fallback.
const char *token_ascii81p_text(unsigned char code);

// The keystrokes of the code; "INVALID" for a code without entry.
const char *token_keys_text(unsigned char code);

// True when the code's keystrokes begin with "ALPHA ".
bool token_is_alpha(unsigned char code);

// Writes one display byte: a glyph code as the family's rendering, else in
// the html family the escapes for space, '"', '<', '>' and '-', else the
// byte itself.
void put_display_byte(FILE *out, unsigned char byte, GlyphFamily family);

// What put_display_byte writes for a byte, as a text and its length (the
// byte itself, when it has no rendering of its own).
struct DisplayRendering {
    const char *text;
    size_t length;
};
const DisplayRendering &token_display_rendering(unsigned char byte, GlyphFamily family);

// The longest ascii81p text of a valid code that the first length bytes of
// text begin with: its length, with the code in *code; 0 when no text
// matches. The line end is no match: the spelling writes it as a line break.
size_t token_match_ascii81p(const char *text, size_t length, unsigned char *code);

// True when the code's keystrokes begin with "2nd " (they leave alpha lock
// by themselves).
bool token_keys_begin_with_second(unsigned char code);

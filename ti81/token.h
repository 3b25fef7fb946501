// The TI-81 token and glyph tables: for each one-byte token code the text
// the ascii81p transcription uses, the text the calculator's screen shows
// (one byte per cell, glyph codes 81h-9Bh for the non-ASCII characters) and
// the keystrokes that enter it; and the three renderings of every glyph.
#pragma once
#include <array>
#include <cstddef>
#include <cstdio>
#include <vector>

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

// ---- The exact spelling ---------------------------------------------------
// The text of a program that lister's exact layout writes and packager -t
// reads, which gives every program back as it was. Each code is written as
// its ascii81p text; a code that has none in a line (a code without entry,
// or the line end inside a name) as the escape "\xHH\", its code in two
// hexadecimal digits; and after a token whose text would run into the texts
// after it and be read as other tokens ("Y" then "1" reads as "Y1"), the
// break "\\" (two backslashes), which is no token. A line is read from the
// left: at every place the break, an escape, or else the longest ascii81p
// text. No token's text begins with a break or an escape, so neither can be
// read in the middle of a token; the ascii81p layout, which writes neither,
// therefore reads alike wherever it has only one reading.
constexpr const char TOKEN_BREAK[] = "\\\\";
constexpr size_t TOKEN_BREAK_SIZE = sizeof TOKEN_BREAK - 1;
constexpr size_t TOKEN_ESCAPE_SIZE = 5;

// What can be read at one place of a line.
struct TokenReading {
    size_t length;       // bytes taken; 0: nothing can be read there
    unsigned char code;  // the code read (0 for a break)
    bool is_break;
};

// The exact text of a code: its ascii81p text, or its escape.
const char *token_exact_text(unsigned char code);

// What the exact spelling reads at the start of the first length bytes of
// text.
TokenReading token_read_exact(const char *text, size_t length);

// Every reading at the start of text: the break, an escape, or each
// ascii81p text that the text begins with, the longest first. Returns how
// many were stored (at most TOKEN_MOST_READINGS).
constexpr size_t TOKEN_MOST_READINGS = 16;
size_t token_readings(const char *text, size_t length, TokenReading out[TOKEN_MOST_READINGS]);

// Where the exact spelling of one line's codes (a program line without its
// line end, or a name) puts a break: after codes[i] when breaks[i] is set.
std::vector<bool> token_exact_breaks(const unsigned char *codes, size_t count);

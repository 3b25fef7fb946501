// The token and glyph tables as tables: which codes have entries, what bytes
// their texts may hold, the key vocabulary of the keystrokes, the fallback
// texts, the alpha codes and the three glyph renderings.
#include "ti81/prg.h"
#include "ti81/token.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "capture.h"

namespace {

// Collects what put_display_byte writes for the bytes, one after the other in a single family, so
// that a test can compare the whole rendering with one literal.
std::string render(const std::vector<unsigned char> &bytes, GlyphFamily family)
{
    return capture_written([&](FILE *stream) {
        for (unsigned char byte : bytes)
            put_display_byte(stream, byte, family);
    });
}

// Code points of a UTF-8 text (the tables hold only well-formed UTF-8).
std::vector<unsigned> code_points(const std::string &text)
{
    std::vector<unsigned> points;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow: none below 0x80, then one, two
        // or three. Bytes 0x80 to 0xBF would also count as leads here, so the input has to be well
        // formed.
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        unsigned point = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; k++) {
            // at() throws when a sequence is cut off at the end of the text, which fails the test
            // instead of reading past the string.
            unsigned char next = static_cast<unsigned char>(text.at(i + k));
            EXPECT_EQ(next & 0xC0, 0x80) << text;
            point = point << 6 | (next & 0x3F);
        }
        points.push_back(point);
        i += 1 + extra;
    }
    return points;
}

// Walks the table up to the row whose code is 0, so byte 0 is never a glyph and the table must
// keep that end row.
bool is_glyph_code(unsigned char byte)
{
    for (const GlyphEntry *glyph = glyph_table; glyph->code; glyph++)
        if (glyph->code == byte)
            return true;
    return false;
}

// The display text decides whether a code counts as present. Both predicates and the other two
// texts must then agree with it, so a row is either filled in completely or empty completely.
TEST(TokenTable, EntriesExactlyForTheValidCodes)
{
    int count = 0;
    for (int code = 0; code < 256; code++) {
        const TokenEntry &entry = token_table[code];
        bool present = entry.display != nullptr;
        EXPECT_EQ(present, prg_is_valid_token(static_cast<unsigned char>(code))) << code;
        EXPECT_EQ(present, token_has_entry(static_cast<unsigned char>(code))) << code;
        EXPECT_EQ(entry.ascii81p != nullptr, present) << code;
        EXPECT_EQ(entry.keys != nullptr, present) << code;
        count += present;
    }
    // The loop only shows that table and predicates agree with each other. The fixed count also
    // catches a code added to or dropped from all of them together; it leaves 42 codes without an
    // entry.
    EXPECT_EQ(count, 214);
}

TEST(TokenTable, DisplayTextsHoldPrintableAsciiAndGlyphCodes)
{
    size_t longest = 0;
    // Holds the codes that share the greatest length found so far. A strictly longer text empties
    // the set and raises the length, and the equality test after it then adds that same code.
    std::set<int> longest_codes;
    for (int code = 0; code < 256; code++) {
        const char *display = token_table[code].display;
        // The line end's text is a newline, which is below 0x20 and would fail the range check, so
        // it is compared by itself after the loop.
        if (!display || code == 0xEC)
            continue;
        // An empty text would pass the byte loop below without a single check, so it is refused
        // first.
        ASSERT_GT(std::strlen(display), 0u) << code;
        for (const char *p = display; *p; p++) {
            unsigned char byte = static_cast<unsigned char>(*p);
            EXPECT_TRUE((byte >= 0x20 && byte <= 0x7E) || is_glyph_code(byte))
                << "code " << code << " byte " << static_cast<int>(byte);
        }
        size_t width = std::strlen(display);
        if (width > longest)
            longest_codes.clear(), longest = width;
        if (width == longest)
            longest_codes.insert(code);
    }
    // Pins the widest display text at nine bytes and names both codes that reach it, so a longer
    // text, or a third one of nine, shows up here.
    EXPECT_EQ(longest, 9u);
    EXPECT_EQ(longest_codes, (std::set<int>{0xAF, 0xE4}));
    EXPECT_STREQ(token_table[0xEC].display, "\n");
}

TEST(TokenTable, Ascii81pTextsArePlainAscii)
{
    for (int code = 0; code < 256; code++) {
        const char *text = token_table[code].ascii81p;
        if (!text || code == 0xEC)
            continue;
        ASSERT_GT(std::strlen(text), 0u) << code;
        // The range test works whether char is signed or not: a byte from 0x80 up is either
        // negative and below 0x20, or above 0x7E.
        for (const char *p = text; *p; p++)
            EXPECT_TRUE(*p >= 0x20 && *p <= 0x7E) << code;
    }
    EXPECT_STREQ(token_table[0xEC].ascii81p, "\n");
}

TEST(TokenTable, KeysAreNamesOfCalculatorKeys)
{
    // The names are compared as UTF-8 bytes. None of them contains a space, because a space is
    // what separates two keys in a keystroke text.
    const std::set<std::string> keys = {
        "2nd",     "ALPHA", "MATH",   "MATRX",  "PRGM",      "VARS", "MODE",
        "DEL",     "ENTER", "\u2190", "\u2192", "STO\u25b8", "(-)",  "x\u207b\u00b9",
        "x\u00b2", "LN",    "LOG",    "SIN",    "COS",       "TAN",  "^",
        "EE",      "(",     ")",      "\u00f7", "\u00d7",    "-",    "+",
        ".",       "0",     "1",      "2",      "3",         "4",    "5",
        "6",       "7",     "8",      "9"};
    for (int code = 0; code < 256; code++) {
        const char *text = token_table[code].keys;
        if (!text)
            continue;
        std::string all = text;
        size_t start = 0;
        // Cuts the text at each space and leaves after the last key, which has no space behind it.
        // A doubled, leading or trailing space would give an empty key, which is not in the set
        // and so fails.
        for (;;) {
            size_t space = all.find(' ', start);
            std::string key =
                all.substr(start, space == std::string::npos ? std::string::npos : space - start);
            EXPECT_TRUE(keys.count(key))
                << "code " << code << " key '" << key << "' in '" << all << "'";
            if (space == std::string::npos)
                break;
            start = space + 1;
        }
    }
}

// The loops over the table check presence and form, and could still pass with two rows swapped.
// These literals tie single codes to their own texts and keys.
TEST(TokenTable, SpotChecks)
{
    // The space token: a space in ascii81p, the open-box glyph on screen.
    EXPECT_STREQ(token_ascii81p_text(0x56), " ");
    // The display text holds the glyph's code, not its picture; put_display_byte turns that code
    // into a character for the chosen family.
    EXPECT_STREQ(token_display_text(0x56), "\x90");
    EXPECT_EQ(render({0x90}, GLYPH_SCREEN), "\u2423");
    EXPECT_EQ(render({0x90}, GLYPH_HTML), "&nbsp;");
    EXPECT_STREQ(token_keys_text(0x56), "ALPHA 0");
    // Cube root takes two cells: the cube glyph then the root glyph.
    EXPECT_STREQ(token_display_text(0x33), "\x88\x87");
    EXPECT_STREQ(token_keys_text(0x07), "PRGM \u2190 1 \u2190 DEL");
    EXPECT_STREQ(token_keys_text(0x72), "ALPHA 2");
    EXPECT_STREQ(token_display_text(0x2C), "\"");
}

// A code without an entry still gets a text from each of the three functions, so a caller can
// print any byte without a null check. The codes tried include both ends of the range and the
// neighbours of the line end, 0xEB and 0xED.
TEST(TokenTable, FallbackForCodesWithoutEntry)
{
    for (int code : {0x00, 0x06, 0x08, 0x0F, 0xA2, 0xE5, 0xEB, 0xED, 0xFF}) {
        // The text is six characters, a space at each end included, so with its terminator it
        // takes seven of the eight bytes.
        char expected[8];
        std::snprintf(expected, sizeof expected, " #%02X# ", code);
        // Copied into a string at once, so the comparisons hold even if a later call should reuse
        // the storage behind the returned pointer.
        std::string display = token_display_text(static_cast<unsigned char>(code));
        EXPECT_EQ(display, expected);
        EXPECT_EQ(display.size(), 6u);
        EXPECT_STREQ(token_ascii81p_text(static_cast<unsigned char>(code)), expected);
        EXPECT_STREQ(token_keys_text(static_cast<unsigned char>(code)), "INVALID");
    }
    // Written out by hand, so these two do not depend on the format string above. 0x0A shows that
    // the number keeps its leading zero and uses capital digits.
    EXPECT_STREQ(token_display_text(0xA2), " #A2# ");
    EXPECT_STREQ(token_display_text(0x0A), " #0A# ");
}

TEST(TokenTable, AlphaCodes)
{
    // Four codes lie outside the unbroken run 0x59 to 0x73. With the 27 codes of that run the set
    // has 31, and comparing whole sets catches an extra code as well as a missing one.
    std::set<int> expected = {0x1E, 0x2C, 0x45, 0x56};
    for (int code = 0x59; code <= 0x73; code++)
        expected.insert(code);
    std::set<int> found;
    for (int code = 0; code < 256; code++)
        if (token_is_alpha(static_cast<unsigned char>(code)))
            found.insert(code);
    EXPECT_EQ(found, expected);
}

TEST(GlyphTable, RowsInCodeOrderWithEndRow)
{
    // The 27 rows run from 0x81 to 0x9B without a gap, so a glyph's row is its code minus 0x81.
    for (int i = 0; i < 27; i++) {
        EXPECT_EQ(glyph_table[i].code, 0x81 + i);
        ASSERT_TRUE(glyph_table[i].screen && glyph_table[i].text && glyph_table[i].html);
    }
    // This zero ends the walk in is_glyph_code; without it the loop there would run off the table.
    EXPECT_EQ(glyph_table[27].code, 0);
}

TEST(GlyphTable, ScreenRenderingIsOneCharacter)
{
    for (int i = 0; i < 27; i++) {
        std::vector<unsigned> points = code_points(glyph_table[i].screen);
        // Stops the test here, since points[0] is read below.
        ASSERT_FALSE(points.empty());
        // One character: a single code point or a letter with a combining mark.
        EXPECT_TRUE(points.size() == 1 ||
                    (points.size() == 2 && points[1] >= 0x300 && points[1] <= 0x36F))
            << glyph_table[i].screen;
        // A glyph drawn as a plain space could not be told from the ASCII space, which
        // put_display_byte also passes through on screen.
        EXPECT_NE(points[0], unsigned(' '));
    }
}

TEST(PutDisplayByte, Families)
{
    // Mixes a glyph code with ASCII bytes. The subscript becomes markup in HTML and a character
    // elsewhere, and the hyphen turns into a minus sign in HTML alone.
    const std::vector<unsigned char> y1_on = {'Y', 0x97, '-', 'O', 'n'};
    EXPECT_EQ(render(y1_on, GLYPH_HTML), "Y<sub>1</sub>\u2212On");
    EXPECT_EQ(render(y1_on, GLYPH_SCREEN), "Y\u2081-On");
    EXPECT_EQ(render(y1_on, GLYPH_TEXT), "Y\u2081-On");
    // This byte comes out differently in all three families, so a mix-up of any two of them shows.
    EXPECT_EQ(render({0x8A}, GLYPH_SCREEN), "\u00b9");
    EXPECT_EQ(render({0x8A}, GLYPH_TEXT), "\u207b\u00b9");
    EXPECT_EQ(render({0x8A}, GLYPH_HTML), "<sup>-1</sup>");
    EXPECT_EQ(render({0x89}, GLYPH_SCREEN), "\u23e8");
    // The text family may use more than one character for a glyph, here two subscript digits,
    // while the screen family keeps to one character per cell.
    EXPECT_EQ(render({0x89}, GLYPH_TEXT), "\u2081\u2080");
    EXPECT_EQ(render({0x81}, GLYPH_HTML), "<small>E</small>");
}

TEST(PutDisplayByte, HtmlEscapesOnlyInHtml)
{
    const std::vector<unsigned char> text = {' ', '"', '<', '>', '-', '&', 'a'};
    // The space, the quote, the angle brackets and the hyphen are replaced in HTML; the other two
    // families write every one of these bytes as it stands.
    EXPECT_EQ(render(text, GLYPH_HTML), "&nbsp;&quot;&lt;&gt;\u2212&a");
    EXPECT_EQ(render(text, GLYPH_TEXT), " \"<>-&a");
    EXPECT_EQ(render(text, GLYPH_SCREEN), " \"<>-&a");
}

}  // namespace

// Every valid code's ascii81p text, alone, is matched whole and gives that
// code back (no two codes share a text); the line end and text that begins
// no token match nothing, and the longest text is taken.
TEST(TokenMatchAscii81p, EveryTextGivesItsCode)
{
    for (int c = 0; c < 256; ++c) {
        unsigned char code = static_cast<unsigned char>(c);
        // A code without an entry has only the fallback text, which is no token's spelling, and
        // the line end is checked separately below.
        if (!token_has_entry(code) || code == 0xEC)
            continue;
        std::string text = token_ascii81p_text(code);
        // Code 0 has no entry, so a value left over from here can never pass for the expected
        // code.
        unsigned char found = 0;
        EXPECT_EQ(token_match_ascii81p(text.data(), text.size(), &found), text.size()) << c;
        EXPECT_EQ(found, code) << text;
    }
    unsigned char found = 0;
    EXPECT_EQ(token_match_ascii81p("\n", 1, &found), 0u);
    EXPECT_EQ(token_match_ascii81p("~A", 2, &found), 0u);
    // "Y" and "Y1" are token texts too, so a result of 5 shows that the match does not stop at the
    // first text that fits.
    EXPECT_EQ(token_match_ascii81p("Y1-On", 5, &found), 5u);
    EXPECT_EQ(std::string(token_ascii81p_text(found)), "Y1-On");
    EXPECT_EQ(token_match_ascii81p("Y1-On", 4, &found), 2u) << "only the first 4 bytes count";
    EXPECT_EQ(std::string(token_ascii81p_text(found)), "Y1");
    // The arrow wins over the single "-" that it begins with, and the "X" after it is left for the
    // next match.
    EXPECT_EQ(token_match_ascii81p("->X", 3, &found), 2u);
    EXPECT_EQ(std::string(token_ascii81p_text(found)), "->");
    EXPECT_EQ(token_match_ascii81p("sin", 3, &found), 0u) << "the space belongs to \"sin \"";
}

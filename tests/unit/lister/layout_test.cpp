// The screen rows over many generated programs: no row holds more than 16
// cells, every row but the last of a program line is full, the rows of a
// line give back its whole text, and the two-column and html layouts show
// the same rows. Also the key groups of one keystroke text, and every code's
// row texts against the writers they are built with.
#include "lister/layout.h"
#include "lister/token.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "capture.h"

namespace {

std::string listing(ListingLayout layout, const std::vector<unsigned char> &codes)
{
    std::vector<unsigned char> buffer(codes);
    buffer.push_back(0);
    buffer.push_back(0x55);  // stands for the second checksum byte
    ListedProgram program{
        {0x59, 0x56, 0x56, 0x56, 0x56, 0x56, 0x56, 0x56}, codes.size(), buffer.data(), true};
    return capture_written(
        [&](FILE *out) { listing_write_program(out, layout, "T", "t.prg", &program); });
}

std::vector<std::string> split(const std::string &text, const std::string &separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos;
         start = at + separator.size())
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Screen cells of a screen-family text: code points other than combining marks.
int cells(const std::string &text)
{
    int count = 0;
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        bool combining =
            byte == 0xCC || (byte == 0xCD && static_cast<unsigned char>(text[i + 1]) < 0xB0);
        count += !combining;
    }
    return count;
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size()))
        n++;
    return n;
}

std::string screen_text(const std::vector<unsigned char> &codes)
{
    return capture_written([&](FILE *out) {
        for (unsigned char code : codes)
            for (const char *p = token_display_text(code); *p; p++)
                put_display_byte(out, static_cast<unsigned char>(*p), GLYPH_SCREEN);
    });
}

std::vector<unsigned char> random_program(std::mt19937 &random)
{
    std::uniform_int_distribution<int> length(0, 70), code(0, 255), percent(0, 99);
    std::vector<unsigned char> codes(length(random));
    for (unsigned char &c : codes) {
        int p = percent(random);
        c = static_cast<unsigned char>(p < 15   ? 0xEC
                                       : p < 25 ? 0xAF + (p % 2) * (0xE4 - 0xAF)
                                                : code(random));
        // Prgm joins its keys to a following name with a space instead of
        // "; ", which the per-row key count below does not model.
        if (c == 0x07)
            c = 0x08;
    }
    return codes;
}

TEST(ListRows, RowsOfGeneratedPrograms)
{
    std::mt19937 random(81);
    for (int n = 0; n < 400; n++) {
        std::vector<unsigned char> codes = random_program(random);
        SCOPED_TRACE(testing::PrintToString(codes));

        // Wrapped: heading "T", blank line, rows, trailer line.
        std::string wrapped = listing(LAYOUT_WRAPPED, codes);
        ASSERT_EQ(wrapped.substr(0, 5), "T\r\n\r\n");
        ASSERT_EQ(wrapped.substr(wrapped.size() - 4), "\r\n\r\n");
        std::vector<std::string> rows = split(wrapped.substr(5, wrapped.size() - 9), "\r\n");

        // Group the rows by program line: a line's first row has the prompt.
        std::vector<std::vector<unsigned char>> lines(1);
        for (unsigned char c : codes) {
            if (c == 0xEC)
                lines.emplace_back();
            else
                lines.back().push_back(c);
        }
        // Where each token begins: cell 0 of a line is the prompt, a row
        // holds 16 cells, and a line has one row more than it fills (a
        // full last row is followed by an empty one). A token's keys go on
        // the row where it begins, the ENTER on the line's last row.
        std::vector<size_t> keys_per_row;
        for (size_t l = 0; l < lines.size(); l++) {
            size_t base = keys_per_row.size(), offset = 1;
            for (unsigned char c : lines[l]) {
                size_t at = base + offset / 16;
                keys_per_row.resize(std::max(keys_per_row.size(), at + 1));
                keys_per_row[at]++;
                offset += std::string(token_display_text(c)).size();
            }
            keys_per_row.resize(base + offset / 16 + 1);
            if (l + 1 < lines.size())  // every line but the last ends with ENTER
                keys_per_row.back()++;
        }
        ASSERT_EQ(keys_per_row.size(), rows.size());

        size_t row = 0;
        for (const std::vector<unsigned char> &line : lines) {
            ASSERT_LT(row, rows.size());
            ASSERT_EQ(rows[row].substr(0, 1), ":");
            std::string shown = rows[row].substr(1);
            int used = 1 + cells(shown);
            EXPECT_LE(used, 16);
            row++;
            while (row < rows.size() && rows[row].substr(0, 1) != ":") {
                EXPECT_EQ(used, 16) << "a row that is not full is followed by a continuation";
                used = cells(rows[row]);
                EXPECT_LE(used, 16);
                shown += rows[row];
                row++;
            }
            EXPECT_EQ(shown, screen_text(line));
        }
        EXPECT_EQ(row, rows.size());

        // Two-column: the same rows, padded to 20 cells, then a tab.
        std::string two = listing(LAYOUT_TWO_COLUMN, codes);
        std::vector<std::string> two_rows = split(two.substr(5, two.size() - 9), "\r\n");
        ASSERT_EQ(two_rows.size(), rows.size());
        std::string keys;
        for (size_t i = 0; i < rows.size(); i++) {
            size_t tab = two_rows[i].find('\t');
            ASSERT_NE(tab, std::string::npos);
            EXPECT_EQ(two_rows[i].substr(0, tab), rows[i] + std::string(20 - cells(rows[i]), ' '));
            std::string row_keys = two_rows[i].substr(tab + 1);
            EXPECT_EQ(row_keys.empty() ? 0 : count_of(row_keys, "; ") + 1, keys_per_row[i])
                << "row " << i;
            keys += row_keys + "\n";
        }
        size_t enters = 0, invalid = 0;
        for (unsigned char c : codes) {
            enters += c == 0xEC;
            invalid += !token_has_entry(c);
        }
        EXPECT_EQ(count_of(keys, "[ENTER]"), enters);
        EXPECT_EQ(count_of(keys, "[INVALID]"), invalid);

        // Html: one table row per screen row, at most 16 cells in each.
        std::string html = listing(LAYOUT_HTML, codes);
        std::vector<std::string> html_rows = split(html, "<tr>\n");
        ASSERT_EQ(html_rows.size(), rows.size() + 1);
        for (size_t i = 1; i < html_rows.size(); i++) {
            std::string column = html_rows[i].substr(0, html_rows[i].find("</td>"));
            EXPECT_EQ(count_of(column, "<tt "), size_t(cells(rows[i - 1])));
        }
        EXPECT_EQ(count_of(html, "class=\"keol\""), enters);
        EXPECT_EQ(count_of(html, "class=\"ki\""), invalid);
    }
}

TEST(PrintKeyGroups, GroupsAndClasses)
{
    struct Case {
        ListingLayout layout;
        unsigned char code;
        const char *keys;
        int alternate;
        const char *expected;
    };
    const Case cases[] = {
        {LAYOUT_TWO_COLUMN, 0x59, "ALPHA MATH", 0, "[ALPHA] [MATH]"},
        {LAYOUT_TWO_COLUMN, 0x59, " ALPHA", 1, " [ALPHA]"},
        {LAYOUT_TWO_COLUMN, 0x59, "2nd ", 0, "[2nd] "},
        {LAYOUT_HTML, 0x59, " ALPHA", 1, " <span class=\"ke\">ALPHA</span>"},
        {LAYOUT_HTML, 0x26, "+", 0, "<span class=\"ko\">+</span>"},
        {LAYOUT_HTML, 0xEC, "ENTER", 1, "<span class=\"keol\">ENTER</span>"},
        {LAYOUT_HTML, 0xA2, "INVALID", 1, "<span class=\"ki\">INVALID</span>"},
        {LAYOUT_HTML, 0x28, "\u00d7 <&>", 0,
         "<span class=\"ko\">\u00d7</span> <span class=\"ko\"><&></span>"},
    };
    for (const Case &c : cases) {
        std::string got = capture_written(
            [&](FILE *out) { print_key_groups(out, c.layout, c.code, c.keys, c.alternate); });
        EXPECT_EQ(got, c.expected) << c.keys;
    }
}

// The rows write whole tokens from texts made once; for every code, both
// alternating classes and inside and outside an alpha-lock run they must be
// what the key-group and display-byte writers give.
TEST(RowTexts, EveryCodeAsTheWritersGiveIt)
{
    const std::string prefix = "ALPHA ";
    for (int c = 0; c < 256; c++) {
        const unsigned char code = static_cast<unsigned char>(c);
        const unsigned char tokens[] = {code, 0, 0};
        const std::string keys = token_keys_text(code);
        const bool alpha = keys.compare(0, prefix.size(), prefix) == 0;
        for (int alternate = 0; alternate < 2; alternate++) {
            for (int lock = 0; lock < (alpha ? 2 : 1); lock++) {
                const char *shown = keys.c_str() + (lock ? prefix.size() : 0);
                for (ListingLayout layout : {LAYOUT_TWO_COLUMN, LAYOUT_HTML}) {
                    RowState state{0, alternate, lock};
                    std::string row = capture_written(
                        [&](FILE *out) { print_keystroke_row(out, layout, tokens, 0, 1, &state); });
                    std::string groups = capture_written(
                        [&](FILE *out) { print_key_groups(out, layout, code, shown, alternate); });
                    std::string expected =
                        layout == LAYOUT_HTML
                            ? "\n<td class=\"prgm-keystrokes\">" + groups + "</td></tr>\n"
                            : groups + "\r\n";
                    EXPECT_EQ(row, expected)
                        << "code " << c << " alternate " << alternate << " lock " << lock;
                }
            }
        }
        // A token that fits its row whole, after the prompt.
        const std::string display = token_display_text(code);
        if (display.size() > 15)
            continue;
        RowState state{0, 0, 0};
        std::string screen = capture_written(
            [&](FILE *out) { print_screen_row(out, LAYOUT_WRAPPED, tokens, 0, 1, -1, &state); });
        EXPECT_EQ(screen, ":" + screen_text({code}) + "\r\n") << "code " << c;
        std::string html = capture_written(
            [&](FILE *out) { print_screen_row(out, LAYOUT_HTML, tokens, 0, 1, -1, &state); });
        std::string cls = !token_has_entry(code) ? "ci" : "co";
        std::string cells;
        for (char byte : display) {
            std::string shown_byte = capture_written([&](FILE *out) {
                put_display_byte(out, static_cast<unsigned char>(byte), GLYPH_HTML);
            });
            cells += "<tt class=\"" + cls + "\">" + shown_byte + "</tt>";
        }
        EXPECT_EQ(html,
                  "<tr>\n<td class=\"prgm-wrapped\"><tt class=\"cbol\">:</tt>" + cells + "</td>")
            << "code " << c;
    }
}

}  // namespace

// The count of keystrokes is the number of key groups the html layout's
// keystroke column shows for the same program, for programs full of alpha
// runs, Prgm names and line ends.
TEST(CountKeystrokes, AsManyAsTheKeystrokeColumnShows)
{
    std::mt19937 random(24);
    std::uniform_int_distribution<int> length(0, 90), code(0, 255), percent(0, 99),
        letter(0x59, 0x73);
    for (int n = 0; n < 400; n++) {
        std::vector<unsigned char> codes(static_cast<size_t>(length(random)));
        for (unsigned char &c : codes) {
            int p = percent(random);
            c = static_cast<unsigned char>(p < 10   ? 0xEC
                                           : p < 20 ? 0x07
                                           : p < 60 ? letter(random)
                                                    : code(random));
        }
        SCOPED_TRACE(testing::PrintToString(codes));
        std::string html = listing(LAYOUT_HTML, codes);
        std::string keys;
        for (const std::string &row : split(html, "<td class=\"prgm-keystrokes\">"))
            keys += row.substr(0, row.find("</td>"));
        EXPECT_EQ(listing_count_keystrokes(codes.data(), codes.size()), count_of(keys, "<span "));
    }
}

TEST(CountKeystrokes, SecondAndAlphaPressesCount)
{
    struct Case {
        std::vector<unsigned char> codes;
        size_t keys;
    };
    const Case cases[] = {
        {{}, 0},
        {{0xB7, 0x59, 0xEC}, 6},        // PRGM → 1; ALPHA MATH; ENTER
        {{0x59, 0x5A, 0x5B, 0x26}, 7},  // 2nd ALPHA, three letters, ALPHA, +
        {{0x59, 0x5A, 0x5B, 0x20}, 8},  // = (2nd MATH 1) unlocks by itself
        {{0x07, 0x59}, 4},              // PRGM ←, then ALPHA MATH
    };
    for (const Case &c : cases)
        EXPECT_EQ(listing_count_keystrokes(c.codes.data(), c.codes.size()), c.keys)
            << testing::PrintToString(c.codes);
}

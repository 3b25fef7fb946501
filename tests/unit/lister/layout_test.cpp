// The screen rows over many generated programs: no row holds more than 16
// cells, every row but the last of a program line is full, the rows of a
// line give back its whole text, and the two-column and html layouts show
// the same rows. Also the key groups of the keystroke column, and every
// code's row texts against the rules they are built by.
#include "lister/layout.h"
#include "ti81/keys.h"
#include "ti81/token.h"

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

// The keystroke column of a program's first row, from its listing in the
// two-column or html layout, with the column's frame checked.
std::string first_keystrokes(ListingLayout layout, const std::vector<unsigned char> &codes)
{
    std::string text = listing(layout, codes);
    if (layout == LAYOUT_HTML) {
        const std::string open = "\n<td class=\"prgm-keystrokes\">", close = "</td></tr>\n";
        size_t from = text.find(open);
        size_t to = from == std::string::npos ? from : text.find(close, from);
        EXPECT_NE(to, std::string::npos) << text;
        return to == std::string::npos ? ""
                                       : text.substr(from + open.size(), to - from - open.size());
    }
    size_t tab = text.find('\t');
    size_t to = tab == std::string::npos ? tab : text.find("\r\n", tab);
    EXPECT_NE(to, std::string::npos) << text;
    return to == std::string::npos ? "" : text.substr(tab + 1, to - tab - 1);
}

// A keystroke text as the column shows it: each run of non-space bytes
// bracketed (or an html span of the class), spaces as they are.
std::string groups(ListingLayout layout, const std::string &cls, const std::string &keys)
{
    std::string shown;
    for (size_t i = 0; i < keys.size();) {
        if (keys[i] == ' ') {
            shown += ' ';
            i++;
            continue;
        }
        size_t run = keys.find(' ', i);
        if (run == std::string::npos)
            run = keys.size();
        std::string group = keys.substr(i, run - i);
        shown += layout == LAYOUT_HTML ? "<span class=\"" + cls + "\">" + group + "</span>"
                                       : "[" + group + "]";
        i = run;
    }
    return shown;
}

TEST(KeyGroups, GroupsAndClasses)
{
    struct Case {
        ListingLayout layout;
        std::vector<unsigned char> codes;
        const char *expected;
    };
    const Case cases[] = {
        {LAYOUT_TWO_COLUMN, {0x59}, "[ALPHA] [MATH]"},
        {LAYOUT_TWO_COLUMN, {0x59, 0x59, 0x59}, "[2nd] [ALPHA] [MATH]; [MATH]; [MATH]"},
        {LAYOUT_TWO_COLUMN,
         {0x59, 0x59, 0x59, 0x26},
         "[2nd] [ALPHA] [MATH]; [MATH]; [MATH] [ALPHA]; [+]"},
        {LAYOUT_HTML,
         {0x59, 0x59, 0x59, 0x26},
         "<span class=\"ko\">2nd</span> <span class=\"ko\">ALPHA</span> <span "
         "class=\"ko\">MATH</span>; <span class=\"ke\">MATH</span>; <span "
         "class=\"ko\">MATH</span> <span class=\"ko\">ALPHA</span>; <span class=\"ke\">+</span>"},
        {LAYOUT_HTML, {0x26}, "<span class=\"ko\">+</span>"},
        {LAYOUT_HTML,
         {0x26, 0x6A},
         "<span class=\"ko\">+</span>; <span class=\"ke\">ALPHA</span> <span class=\"ke\">\u00d7</span>"},
        {LAYOUT_HTML,
         {0x26, 0xEC},
         "<span class=\"ko\">+</span>; <span class=\"keol\">ENTER</span>"},
        {LAYOUT_HTML,
         {0x26, 0xA2},
         "<span class=\"ko\">+</span>; <span class=\"ki\">INVALID</span>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(first_keystrokes(c.layout, c.codes), c.expected)
            << testing::PrintToString(c.codes);
}

// The rows write whole tokens from texts made once; for every code, both
// alternating classes and inside and outside an alpha-lock run they must be
// the code's keystroke text in groups and its display text in cells.
TEST(RowTexts, EveryCodeAsTheRulesGiveIt)
{
    const std::string prefix = "ALPHA ";
    const unsigned char plain = 0x26, letter = 0x59;  // "+" and "A"
    auto key_class = [](unsigned char code, int alternate) -> std::string {
        return !token_has_entry(code) ? "ki" : code == 0xEC ? "keol" : alternate ? "ke" : "ko";
    };
    for (int c = 0; c < 256; c++) {
        const unsigned char code = static_cast<unsigned char>(c);
        const std::string keys = token_keys_text(code);
        const bool alpha = keys.compare(0, prefix.size(), prefix) == 0;
        for (ListingLayout layout : {LAYOUT_TWO_COLUMN, LAYOUT_HTML}) {
            auto g = [&](unsigned char of, int alternate, const std::string &text) {
                return groups(layout, key_class(of, alternate), text);
            };
            const std::string plain_keys = token_keys_text(plain);
            const std::string letter_keys = token_keys_text(letter);
            const std::string letter_locked = letter_keys.substr(prefix.size());
            // Alternate 0 and 1 outside a lock.
            EXPECT_EQ(first_keystrokes(layout, {code}), g(code, 0, keys)) << "code " << c;
            EXPECT_EQ(first_keystrokes(layout, {plain, code}),
                      g(plain, 0, plain_keys) + "; " + g(code, 1, keys))
                << "code " << c;
            if (!alpha)
                continue;
            // Alternate 0 and 1 inside a lock begun by two letters.
            const std::string locked = keys.substr(prefix.size());
            const std::string lock = g(letter, 0, "2nd ") + g(letter, 0, letter_keys) + "; ";
            EXPECT_EQ(first_keystrokes(layout, {letter, letter, code}),
                      lock + g(letter, 1, letter_locked) + "; " + g(code, 0, locked))
                << "code " << c;
            EXPECT_EQ(first_keystrokes(layout, {letter, letter, letter, code}),
                      lock + g(letter, 1, letter_locked) + "; " + g(letter, 0, letter_locked) +
                          "; " + g(code, 1, locked))
                << "code " << c;
        }
        // A token that fits its row whole, after the prompt (a line end
        // ends the row instead).
        const std::string display = token_display_text(code);
        if (display.size() > 15 || code == 0xEC)
            continue;
        std::string screen = listing(LAYOUT_WRAPPED, {code});
        EXPECT_EQ(screen.substr(0, 5 + 1 + screen_text({code}).size() + 2),
                  "T\r\n\r\n:" + screen_text({code}) + "\r\n")
            << "code " << c;
        std::string html = listing(LAYOUT_HTML, {code});
        std::string cls = !token_has_entry(code) ? "ci" : "co";
        std::string cells;
        for (char byte : display) {
            std::string shown_byte = capture_written([&](FILE *out) {
                put_display_byte(out, static_cast<unsigned char>(byte), GLYPH_HTML);
            });
            cells += "<tt class=\"" + cls + "\">" + shown_byte + "</tt>";
        }
        EXPECT_NE(html.find("<tr>\n<td class=\"prgm-wrapped\"><tt class=\"cbol\">:</tt>" + cells +
                            "</td>"),
                  std::string::npos)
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
        EXPECT_EQ(keys_count_keystrokes(codes.data(), codes.size()), count_of(keys, "<span "));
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
        EXPECT_EQ(keys_count_keystrokes(c.codes.data(), c.codes.size()), c.keys)
            << testing::PrintToString(c.codes);
}

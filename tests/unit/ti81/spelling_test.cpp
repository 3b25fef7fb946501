// The exact spelling: the breaks and escapes that lister's exact layout
// writes, read back by the rule packager -t reads with. Every token next to
// every other, every name byte next to every other, every way of spelling
// one token's text with several tokens, and many random lines all come
// back as they were.
#include "ti81/prg.h"
#include "ti81/token.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The text of one line in the exact spelling.
std::string spell(const std::vector<unsigned char> &codes)
{
    std::vector<bool> breaks = token_exact_breaks(codes.data(), codes.size());
    std::string text;
    for (size_t i = 0; i < codes.size(); ++i) {
        text += token_exact_text(codes[i]);
        if (breaks[i])
            text += TOKEN_BREAK;
    }
    return text;
}

// What the exact reading makes of a line; a code 0x100 marks text that
// nothing spells.
std::vector<int> read_back(const std::string &text)
{
    std::vector<int> codes;
    for (size_t at = 0; at < text.size();) {
        TokenReading read = token_read_exact(text.data() + at, text.size() - at);
        if (read.length == 0) {
            codes.push_back(0x100);
            break;
        }
        if (!read.is_break)
            codes.push_back(read.code);
        at += read.length;
    }
    return codes;
}

std::vector<int> as_ints(const std::vector<unsigned char> &codes)
{
    return std::vector<int>(codes.begin(), codes.end());
}

// The codes of a program line: every token but the line end.
std::vector<unsigned char> line_codes()
{
    std::vector<unsigned char> codes;
    for (int c = 0; c < 256; ++c)
        if (prg_is_valid_token(static_cast<unsigned char>(c)) && c != PRG_END_OF_LINE)
            codes.push_back(static_cast<unsigned char>(c));
    return codes;
}

TEST(ExactSpelling, EveryTokenNextToEveryOtherReadsBack)
{
    size_t broken = 0;
    for (unsigned char a : line_codes())
        for (unsigned char b : line_codes()) {
            std::vector<unsigned char> pair{a, b};
            std::string text = spell(pair);
            ASSERT_EQ(read_back(text), as_ints(pair)) << "\"" << text << "\"";
            broken += text.find(TOKEN_BREAK) != std::string::npos;
        }
    // The pairs that run together when written without a break ("Y" "1",
    // "<" "=", "Y1" "t" ...) get one, and no others.
    EXPECT_GT(broken, 0u);
    EXPECT_EQ(spell({0x71, 0x11}), "Y\\\\1");
    EXPECT_EQ(spell({0xC1, 0x49}), "Y1\\\\t");
    EXPECT_EQ(spell({0x22, 0x20}), "<\\\\=");
    EXPECT_EQ(spell({0xC1, 0x11}), "Y11");
}

// A name may hold any byte: codes without entry and the line end are
// escaped.
TEST(ExactSpelling, EveryNameByteNextToEveryOtherReadsBack)
{
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            std::vector<unsigned char> pair{static_cast<unsigned char>(a),
                                            static_cast<unsigned char>(b)};
            std::string text = spell(pair);
            ASSERT_EQ(read_back(text), as_ints(pair)) << "\"" << text << "\"";
        }
    EXPECT_STREQ(token_exact_text(PRG_END_OF_LINE), "\\xEC\\");
    EXPECT_STREQ(token_exact_text(0xA2), "\\xA2\\");
    EXPECT_STREQ(token_exact_text(0x59), "A");
}

// Every way to write one token's text as the texts of several tokens
// ("IS>(" as I, S, > and (), alone and between every other token.
TEST(ExactSpelling, TokensThatSpellAnotherTokenReadBack)
{
    std::vector<unsigned char> all = line_codes();
    std::vector<std::vector<unsigned char>> spellings;
    for (unsigned char whole : all) {
        std::string text = token_ascii81p_text(whole);
        // Depth-first over the ways to cut the text into token texts.
        std::vector<std::pair<size_t, std::vector<unsigned char>>> open{{0, {}}};
        while (!open.empty()) {
            auto [at, codes] = open.back();
            open.pop_back();
            if (at == text.size()) {
                if (codes.size() > 1)
                    spellings.push_back(codes);
                continue;
            }
            for (unsigned char part : all) {
                const char *spelled = token_ascii81p_text(part);
                size_t n = std::strlen(spelled);
                if (text.compare(at, n, spelled) == 0) {
                    std::vector<unsigned char> longer = codes;
                    longer.push_back(part);
                    open.emplace_back(at + n, longer);
                }
            }
        }
    }
    ASSERT_FALSE(spellings.empty());
    for (const auto &codes : spellings) {
        ASSERT_EQ(read_back(spell(codes)), as_ints(codes)) << "\"" << spell(codes) << "\"";
        for (unsigned char other : all) {
            std::vector<unsigned char> before{other}, after = codes;
            before.insert(before.end(), codes.begin(), codes.end());
            after.push_back(other);
            ASSERT_EQ(read_back(spell(before)), as_ints(before)) << "\"" << spell(before) << "\"";
            ASSERT_EQ(read_back(spell(after)), as_ints(after)) << "\"" << spell(after) << "\"";
        }
    }
}

// Random lines, most of their tokens drawn from those whose texts are
// short and run together most easily.
TEST(ExactSpelling, RandomLinesReadBack)
{
    std::vector<unsigned char> all = line_codes();
    std::vector<unsigned char> close;
    for (unsigned char c : all)
        if (std::strlen(token_ascii81p_text(c)) <= 2)
            close.push_back(c);
    std::mt19937 random(81);
    for (int round = 0; round < 100000; ++round) {
        std::vector<unsigned char> codes(1 + random() % 10);
        for (unsigned char &c : codes)
            c = random() % 4 ? close[random() % close.size()] : all[random() % all.size()];
        std::string text = spell(codes);
        ASSERT_EQ(read_back(text), as_ints(codes)) << "\"" << text << "\"";
    }
}

// The reading at a place: a break or an escape before any text, the
// longest text first otherwise, and all of them when asked.
TEST(ExactSpelling, ReadingsAtAPlace)
{
    TokenReading all[TOKEN_MOST_READINGS];
    ASSERT_EQ(token_readings("Y1-On", 5, all), 3u);
    EXPECT_EQ(all[0].code, 0xCC);
    EXPECT_EQ(all[1].code, 0xC1);
    EXPECT_EQ(all[2].code, 0x71);
    TokenReading mark = token_read_exact("\\\\1", 3);
    EXPECT_TRUE(mark.is_break);
    EXPECT_EQ(mark.length, 2u);
    TokenReading escape = token_read_exact("\\xec\\", 5);
    EXPECT_EQ(escape.code, 0xEC);
    EXPECT_EQ(escape.length, 5u);
    EXPECT_EQ(token_read_exact("\\x-bar\\", 7).code, 0x8F);
    EXPECT_EQ(token_read_exact("~", 1).length, 0u);
}

}  // namespace

// The "did you mean" rule: which known names count as close to an unknown
// one, and which of several close ones is offered.
#include "common/suggest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SuggestCase {
    const char *unknown;
    std::vector<const char *> known;
    const char *expected;  // "" when nothing is close
};

class SuggestTable : public ::testing::TestWithParam<SuggestCase> {};

TEST_P(SuggestTable, OffersTheClosestCloseName)
{
    const SuggestCase &c = GetParam();
    EXPECT_EQ(suggest_closest(c.unknown, c.known), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, SuggestTable,
    ::testing::Values(
        SuggestCase{"dnjz", {"djnz", "dec", "jp"}, "djnz"},      // two neighbours swapped
        SuggestCase{"cel", {"cell", "cells2"}, "cell"},          // one letter dropped
        SuggestCase{"htm", {"text", "html", "pretty"}, "html"},  // one added
        SuggestCase{"pdf", {"text", "html", "pretty"}, ""},      // nothing close
        SuggestCase{"START", {"stat", "start"}, "start"},        // case only beats an edit
        SuggestCase{"b", {"c", "d"}, ""},                        // short names: case only
        SuggestCase{"x", {"X"}, "X"},
        SuggestCase{"lodaer", {"loader", "loaded"}, "loader"},   // the closer of two
        SuggestCase{"counter", {"counter"}, ""},                 // itself is never offered
        SuggestCase{"mainloop", {"mianlop", "main_loop"}, "main_loop"},  // two edits vs one
        SuggestCase{"abcdefgh", {"abxdexgx"}, ""}));                    // three edits: too far
// clang-format on

TEST(SuggestDistance, CountsEditsWithCaseSetAside)
{
    EXPECT_EQ(suggest_distance("Loop", "loop"), 0);
    EXPECT_EQ(suggest_distance("loop", "lopo"), 1);
    EXPECT_EQ(suggest_distance("loop", "lp"), 2);
    EXPECT_EQ(suggest_distance("", "abc"), 3);
    EXPECT_EQ(suggest_distance("kitten", "sitting"), 3);
}

// Every pair of short names over a few letters (both cases of one): the
// count within a limit is the full count when that is at most the limit,
// else the limit plus one.
TEST(SuggestDistance, WithinALimitAgreesWithTheFullCount)
{
    std::vector<std::string> names{""};
    for (size_t begin = 0, length = 0; length < 4; ++length) {
        size_t end = names.size();
        for (size_t i = begin; i < end; ++i)
            for (char c : {'a', 'b', 'c', 'A'})
                names.push_back(names[i] + c);
        begin = end;
    }
    for (const std::string &a : names)
        for (const std::string &b : names)
            for (int limit = 0; limit <= 3; ++limit) {
                int full = suggest_distance(a, b);
                ASSERT_EQ(suggest_distance_within(a, b, limit), full <= limit ? full : limit + 1)
                    << '"' << a << "\" \"" << b << "\" limit " << limit;
            }
}

// Long names: the edits are counted near the diagonal only, and still
// found wherever they stand.
TEST(SuggestDistance, LongNamesAreCountedNearTheDiagonal)
{
    std::string name(2000, 'x');
    for (size_t i = 0; i < name.size(); ++i)
        name[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    std::string swapped = name;
    std::swap(swapped[1000], swapped[1001]);
    std::string dropped = name.substr(0, 1500) + name.substr(1501);
    std::string far = name;
    far[3] = far[900] = far[1800] = '_';
    EXPECT_EQ(suggest_distance_within(name, swapped, 2), 1);
    EXPECT_EQ(suggest_distance_within(name, dropped, 2), 1);
    EXPECT_EQ(suggest_distance_within(name, far, 2), 3);
    EXPECT_EQ(suggest_closest(name, std::vector<std::string>{far, dropped, swapped}), dropped);
}

// A search given a limit of work stops there and offers nothing, even
// when a close name came before the limit was reached.
TEST(SuggestConsider, ASearchPastItsStepLimitIsCutAndOffersNothing)
{
    SuggestBest open;
    suggest_consider(open, "lodaer", "loader");
    EXPECT_EQ(suggest_answer(open), "loader");
    EXPECT_GT(open.steps, 0u);

    SuggestBest limited;
    limited.step_limit = open.steps;
    suggest_consider(limited, "lodaer", "loader");
    suggest_consider(limited, "lodaer", "loaded");
    EXPECT_TRUE(limited.cut);
    EXPECT_EQ(suggest_answer(limited), "");
}

}  // namespace

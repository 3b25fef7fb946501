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

}  // namespace

// The path rules of the platform side the build chose: which names are
// absolute, where the last separator is, and what a drive letter is. On
// POSIX only '/' separates and only a leading '/' makes a name absolute;
// on Windows '\' does the same, and so does a drive letter with ':' and a
// separator.
#include "common/platform.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct PathCase {
    const char *name;
    bool absolute_posix;
    bool absolute_windows;
    int last_separator_posix;  // offset, or -1
    int last_separator_windows;
};

constexpr PathCase PATH_CASES[] = {
    {"/usr/inc/rom.inc", true, true, 8, 8},    {"inc/rom.inc", false, false, 3, 3},
    {"..\\inc\\rom.inc", false, false, -1, 6}, {"\\prg\\game.asm", false, true, -1, 4},
    {"C:\\prg\\game.asm", false, true, -1, 6}, {"c:/prg/game.asm", false, true, 6, 6},
    {"C:game.asm", false, false, -1, -1},      {"sub/dir\\x.asm", false, false, 3, 7},
    {"game.asm", false, false, -1, -1},
};

bool windows_side() { return PLAT_SEPARATOR == '\\'; }

TEST(Platform, AbsoluteNamesAndSeparators)
{
    for (const PathCase &c : PATH_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plat_is_absolute(c.name), windows_side() ? c.absolute_windows : c.absolute_posix);
        const char *last = plat_last_separator(c.name);
        int expected = windows_side() ? c.last_separator_windows : c.last_separator_posix;
        EXPECT_EQ(last ? static_cast<int>(last - c.name) : -1, expected);
    }
}

TEST(Platform, DriveLetters)
{
    EXPECT_TRUE(plat_has_drive_letter("C:\\prg"));
    EXPECT_TRUE(plat_has_drive_letter("z:x"));
    EXPECT_FALSE(plat_has_drive_letter("1:\\prg"));
    EXPECT_FALSE(plat_has_drive_letter("C"));
    EXPECT_FALSE(plat_has_drive_letter(":\\"));
}

TEST(Platform, SeparatorIsOneOfTheSeparators)
{
    EXPECT_TRUE(plat_is_separator(PLAT_SEPARATOR));
    EXPECT_TRUE(plat_is_separator('/'));
    EXPECT_EQ(plat_is_separator('\\'), windows_side());
}

}  // namespace

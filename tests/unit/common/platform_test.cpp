// The platform side the build chose: which names are absolute, where the
// last separator is, and what a drive letter is (on POSIX only '/'
// separates and only a leading '/' makes a name absolute; on Windows '\'
// does the same, and so does a drive letter with ':' and a separator);
// file identity under two spellings of a name; and the one-step
// replacement of a file. Run on Linux and, under Wine, on Windows.
#include "common/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/fileid.h"
#include "test_system.h"

namespace {

// Each row holds the answers for both systems, and the test picks one set at run time with
// test_on_windows(). In "sub/dir\x.asm" the last separator is the '/' at offset 3 on POSIX, but
// the '\' at offset 7 on Windows.
struct PathCase {
    const char *name;
    bool absolute_posix;
    bool absolute_windows;
    int last_separator_posix;  // offset, or -1
    int last_separator_windows;
};

// The row "C:game.asm" has a drive letter but no separator after it, so it is not absolute even on
// Windows; "\prg\game.asm" is absolute there without any drive.
constexpr PathCase PATH_CASES[] = {
    {"/usr/inc/rom.inc", true, true, 8, 8},    {"inc/rom.inc", false, false, 3, 3},
    {"..\\inc\\rom.inc", false, false, -1, 6}, {"\\prg\\game.asm", false, true, -1, 4},
    {"C:\\prg\\game.asm", false, true, -1, 6}, {"c:/prg/game.asm", false, true, 6, 6},
    {"C:game.asm", false, false, -1, -1},      {"sub/dir\\x.asm", false, false, 3, 7},
    {"game.asm", false, false, -1, -1},
};

TEST(Platform, AbsoluteNamesAndSeparators)
{
    for (const PathCase &c : PATH_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plat_is_absolute(c.name),
                  test_on_windows() ? c.absolute_windows : c.absolute_posix);
        const char *last = plat_last_separator(c.name);
        int expected = test_on_windows() ? c.last_separator_windows : c.last_separator_posix;
        // The function returns a pointer into the name, or null when there is no separator; the
        // test turns it into an offset, with -1 for null, to compare it with the table.
        EXPECT_EQ(last ? static_cast<int>(last - c.name) : -1, expected);
    }
}

TEST(Platform, DriveLetters)
{
    // These answers are the same on every system, as the check looks at the spelling alone: a
    // letter followed by ':'. What comes after does not matter ("z:x" passes), a digit is no
    // drive, and neither the letter nor the colon is enough by itself.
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
    EXPECT_EQ(plat_is_separator('\\'), test_on_windows());
}

namespace fs = std::filesystem;

// Gives each test a directory of its own that already holds an empty "sub", and removes it with
// all its contents afterwards. Tests that count entries have to count "sub" too.
class PlatformFiles : public testing::Test {
  protected:
    fs::path dir;
    void SetUp() override
    {
        dir = test_temp_dir("platform-test");
        fs::create_directory(dir / "sub");
    }
    void TearDown() override { fs::remove_all(dir); }
    // Writes a file below the test's directory, replacing earlier contents, and returns its full
    // path. The stream is a temporary that closes at the end of its statement, so the text is in
    // the file before the caller uses the path.
    std::string put(const std::string &name, const std::string &text)
    {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(PlatformFiles, OneFileUnderTwoNamesHasOneIdentity)
{
    std::string a = put("sub/a.asm", "a");
    std::string b = put("b.asm", "b");
    // The detour through ".." makes a different text that leads to the same file, so equal
    // identities cannot come from comparing names.
    std::string other_spelling = (dir / "sub" / ".." / "sub" / "a.asm").string();
    FileId by_path{}, by_other{}, by_stream{}, of_b{};
    ASSERT_TRUE(file_id_of_path(a.c_str(), &by_path));
    ASSERT_TRUE(file_id_of_path(other_spelling.c_str(), &by_other));
    ASSERT_TRUE(file_id_of_path(b.c_str(), &of_b));
    FILE *stream = std::fopen(a.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(file_id_of_stream(stream, &by_stream));
    std::fclose(stream);
    EXPECT_TRUE(file_id_equal(by_path, by_other));
    EXPECT_TRUE(file_id_equal(by_path, by_stream));
    EXPECT_FALSE(file_id_equal(by_path, of_b));
    // A directory and a missing file have no identity.
    EXPECT_FALSE(file_id_of_path((dir / "sub").string().c_str(), &of_b));
    EXPECT_FALSE(file_id_of_path((dir / "none").string().c_str(), &of_b));
}

TEST_F(PlatformFiles, ReplacingPutsTheNewFileInPlaceAndLeavesNoOther)
{
    std::string target = put("game.prg", "old contents");
    // The new file lies in the same directory as its target, hence on the same file system, where
    // a rename can replace the target in one step.
    std::string temp = put(".game.prg.tmp", "new");
    ASSERT_TRUE(plat_replace(temp.c_str(), target.c_str()));
    EXPECT_EQ(read(target), "new");
    EXPECT_FALSE(fs::exists(temp));
    // A target that does not exist yet is made.
    std::string fresh = (dir / "fresh.bin").string();
    temp = put(".fresh.tmp", "x");
    ASSERT_TRUE(plat_replace(temp.c_str(), fresh.c_str()));
    EXPECT_EQ(read(fresh), "x");
    // The three entries are "sub", "game.prg" and "fresh.bin"; a temporary file left behind would
    // make it four.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST_F(PlatformFiles, KindsOfPaths)
{
    std::string file = put("f.asm", "");
    PlatMode mode = 0;
    EXPECT_EQ(plat_kind_of_path(file.c_str(), &mode), PLAT_REGULAR);
    EXPECT_EQ(plat_kind_of_path((dir / "sub").string().c_str(), &mode), PLAT_OTHER);
    EXPECT_EQ(plat_kind_of_path((dir / "none").string().c_str(), &mode), PLAT_MISSING);
    FileId id{};
    ASSERT_TRUE(file_id_of_path(file.c_str(), &id));
    // The answer needs both the same identity and a length of zero. Writing "x" through put
    // truncates and refills the same file, so its identity stays, and the check after it fails for
    // the length alone.
    EXPECT_TRUE(plat_is_same_empty_file(file.c_str(), id));
    put("f.asm", "x");
    EXPECT_FALSE(plat_is_same_empty_file(file.c_str(), id));
    std::string canonical;
    // The two results are compared with each other and not with dir itself, since the name of the
    // temporary directory may pass through a link that the canonical form resolves.
    EXPECT_TRUE(plat_canonical_directory((dir / "sub" / "..").string(), &canonical));
    std::string again;
    EXPECT_TRUE(plat_canonical_directory(dir.string(), &again));
    EXPECT_EQ(canonical, again);
    EXPECT_FALSE(plat_canonical_directory((dir / "none").string(), &canonical));
}

}  // namespace

// Writing an output safely: a committed output replaces its target with
// the target's permission bits, a failed or dropped one leaves the target
// and its directory as they were, a link is written through to its file,
// a dangling link gets its file only when the output is put in place, and
// an interrupt removes the temporary files and nothing that is not its own.
#include "common/staged_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "capture.h"
#include "common/xalloc.h"
#include "test_system.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a directory of its own, so names() can be compared with the exact set of
// files expected, and a leftover temporary file shows up as an extra name.
class Staged : public testing::Test {
  protected:
    fs::path dir;
    void SetUp() override { dir = test_temp_dir("staged-file"); }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char *name) const { return (dir / name).string(); }
    // The unnamed stream is closed at the end of its statement, so the bytes are in the file
    // before the caller goes on.
    static void write(const std::string &name, const std::string &text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }
    // A missing file reads as an empty string, just as an empty one does; whether a file exists is
    // for names() to tell.
    static std::string read(const std::string &name)
    {
        std::ifstream in(name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Lists directories as well as files, relative to dir. The iterator does not follow links to
    // directories, and a dangling link is listed like any other entry.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto &entry : fs::recursive_directory_iterator(dir))
            found.insert(entry.path().lexically_relative(dir).string());
        return found;
    }
    // Opens the output, writes text and either commits or fails it.
    static bool put(const std::string &name, const std::string &text, bool fail = false)
    {
        StagedFile file;
        if (!staged_open(&file, name.c_str()))
            return false;
        std::fputs(text.c_str(), file.stream);
        if (fail) {
            // Only staged_fail runs under the capture, so the message has to come from it and not
            // from the commit below.
            capture_begin(stderr);
            staged_fail(&file, ENOSPC);
            EXPECT_EQ(capture_end(stderr), name + ": No space left on device\n");
        }
        // Also reached after a failure: the commit must then return false, which is what the tests
        // of failed outputs check.
        return staged_commit(&file);
    }
};

// The bits of the old file that the output keeps: the permission bits,
// never the set-user-ID, set-group-ID or sticky bit.
struct ModeCase {
    unsigned old_mode;
    unsigned new_mode;
};
constexpr ModeCase MODE_CASES[] = {
    {0640, 0640}, {0755, 0755}, {04755, 0755}, {02750, 0750}, {01644, 0644}, {06777, 0777},
};

TEST_F(Staged, CommitReplacesTheTargetAndKeepsItsPermissionBits)
{
    if (test_on_windows())
        GTEST_SKIP() << "permission bits are POSIX's";
    std::string name = path("out.bin");
    for (const ModeCase &c : MODE_CASES) {
        SCOPED_TRACE(c.old_mode);
        write(name, "old");
        ASSERT_EQ(chmod(name.c_str(), c.old_mode), 0);
        EXPECT_TRUE(put(name, "new"));
        EXPECT_EQ(read(name), "new");
        struct stat st;
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.new_mode);
        EXPECT_EQ(names(), std::set<std::string>{"out.bin"});
    }
}

TEST_F(Staged, AFailedOutputLeavesTheTargetAndNothingElse)
{
    std::string name = path("out.bin");
    write(name, "old");
    EXPECT_FALSE(put(name, "new", true));
    EXPECT_EQ(read(name), "old");
    // Here there was no target before, so the failed output must not leave even an empty file
    // under its name.
    EXPECT_FALSE(put(path("fresh.bin"), "new", true));
    EXPECT_EQ(names(), std::set<std::string>{"out.bin"});
}

TEST_F(Staged, UntilCommittedTheTargetKeepsItsContents)
{
    std::string name = path("out.bin");
    write(name, "old");
    StagedFile file;
    ASSERT_TRUE(staged_open(&file, name.c_str()));
    std::fputs("new", file.stream);
    // Closing ends the writing but does not put the output in place; the target changes at the
    // commit alone, and staged_discard takes the commit's place here.
    ASSERT_TRUE(staged_close(&file));
    EXPECT_EQ(read(name), "old");
    staged_discard(&file);
    EXPECT_EQ(read(name), "old");
    EXPECT_EQ(names(), std::set<std::string>{"out.bin"});
}

TEST_F(Staged, ALinkIsWrittenThroughToItsFile)
{
    if (test_on_windows())
        GTEST_SKIP() << "symbolic links are POSIX's";
    fs::create_directory(dir / "real");
    write(path("real/out.bin"), "old");
    // The link's text is relative to the directory that holds the link, not to the working
    // directory, so the output has to be resolved from there.
    fs::create_symlink("real/out.bin", dir / "link.bin");
    EXPECT_TRUE(put(path("link.bin"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.bin")) << "the link stays a link";
    EXPECT_EQ(read(path("real/out.bin")), "new");
    EXPECT_EQ(names(), (std::set<std::string>{"link.bin", "real", "real/out.bin"}));
}

TEST_F(Staged, ADanglingLinkGetsItsFileOnlyWhenCommitted)
{
    if (test_on_windows())
        GTEST_SKIP() << "symbolic links are POSIX's";
    fs::create_directory(dir / "real");
    fs::create_symlink("real/made.bin", dir / "link.bin");
    // The same link serves twice: the failed output must leave it dangling, and the committed one
    // then makes the file it names.
    EXPECT_FALSE(put(path("link.bin"), "new", true));
    EXPECT_EQ(names(), (std::set<std::string>{"link.bin", "real"}));
    EXPECT_TRUE(put(path("link.bin"), "new"));
    EXPECT_EQ(read(path("real/made.bin")), "new");
    EXPECT_EQ(names(), (std::set<std::string>{"link.bin", "real", "real/made.bin"}));
}

// Two outputs through one dangling link, as two runs write them at once:
// the first makes the file behind the link, the second finds it and puts
// its output there. Neither an interrupt of the first nor its end takes
// that output away, and the output has a new file's mode, not the one the
// file was made with.
TEST_F(Staged, APlaceholderIsRemovedOnlyWhileItIsStillItsOwn)
{
    if (test_on_windows())
        GTEST_SKIP() << "symbolic links are POSIX's";
    fs::create_symlink("made.lst", dir / "link.lst");
    StagedFile first;
    ASSERT_TRUE(staged_open(&first, path("link.lst").c_str()));
    EXPECT_TRUE(first.placeholder);
    std::fputs("first", first.stream);
    ASSERT_TRUE(fs::exists(dir / "made.lst"));
    EXPECT_TRUE(put(path("link.lst"), "second"));
    struct stat st;
    ASSERT_EQ(stat(path("made.lst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, plat_new_file_mode());
    staged_remove_temporaries();
    EXPECT_EQ(read(path("made.lst")), "second");
    staged_discard(&first);
    EXPECT_EQ(read(path("made.lst")), "second");
    EXPECT_EQ(names(), (std::set<std::string>{"link.lst", "made.lst"}));
}

// What an interrupt does, as its handler does it while the outputs are
// still open (on Windows a file that is open can be removed only when it
// was opened for that); the program then ends, which closes them.
TEST_F(Staged, AnInterruptRemovesTheTemporaryFilesThatAreOpen)
{
    std::string name = path("out.lst");
    write(name, "old");
    StagedFile file, fresh;
    ASSERT_TRUE(staged_open(&file, name.c_str()));
    ASSERT_TRUE(staged_open(&fresh, path("fresh.lst").c_str()));
    std::fputs("new", file.stream);
    std::fputs("new", fresh.stream);
    ASSERT_TRUE(staged_check(&file));
    EXPECT_EQ(names().size(), 3u);
    staged_remove_temporaries();
    std::fclose(file.stream);
    std::fclose(fresh.stream);
    file.stream = fresh.stream = nullptr;
    EXPECT_EQ(names(), std::set<std::string>{"out.lst"});
    EXPECT_EQ(read(name), "old");
    staged_discard(&file);
    staged_discard(&fresh);
}

#if !defined(__SANITIZE_ADDRESS__)
// A program that runs out of memory ends with the allocator's message and
// leaves no temporary file of its outputs behind, as an interrupt does.
using StagedDeathTest = Staged;
TEST_F(StagedDeathTest, RunningOutOfMemoryRemovesTheTemporaryFiles)
{
    std::string name = path("out.lst");
    write(name, "old");
    const size_t huge = SIZE_MAX / 2;
    EXPECT_DEATH(
        {
            StagedFile file;
            StagedFile fresh;
            if (staged_open(&file, name.c_str()) && staged_open(&fresh, path("new.lst").c_str()))
                xmalloc(nullptr, huge);
        },
        "Out of memory \\(need " + std::to_string(huge) + " bytes\\)\n$");
    EXPECT_EQ(names(), std::set<std::string>{"out.lst"});
    EXPECT_EQ(read(name), "old");
}
#endif

TEST_F(Staged, RewindingCutsWhatAnEarlierPassLeftBeyondTheEnd)
{
    std::string name = path("out.lst");
    StagedFile file;
    ASSERT_TRUE(staged_open(&file, name.c_str()));
    std::fputs("a long first pass", file.stream);
    // The first pass wrote 17 bytes and the second writes 5. Going back without cutting would
    // leave "shortg first pass".
    ASSERT_TRUE(staged_rewind(&file));
    std::fputs("short", file.stream);
    EXPECT_TRUE(staged_commit(&file));
    EXPECT_EQ(read(name), "short");
}

TEST_F(Staged, AppendingStartsWithWhatIsThere)
{
    std::string name = path("out.81");
    write(name, "HEAD");
    StagedFile file;
    // The third argument asks for appending: the old four bytes must come first in the committed
    // file, though the new text is all that is written here.
    ASSERT_TRUE(staged_open(&file, name.c_str(), true));
    std::fputs("+tail", file.stream);
    EXPECT_TRUE(staged_commit(&file));
    EXPECT_EQ(read(name), "HEAD+tail");
}

TEST_F(Staged, DevicesAndStandardOutputAreWrittenDirectly)
{
    StagedFile file;
    ASSERT_TRUE(staged_open(&file, test_null_device()));
    // Nothing is staged for a device, since putting a new file in its place would replace the
    // device itself. The one StagedFile is opened anew after each commit.
    EXPECT_FALSE(staged_is_temp(file));
    EXPECT_TRUE(staged_commit(&file));
    ASSERT_TRUE(staged_open(&file, "-"));
    EXPECT_EQ(file.stream, stdout);
    EXPECT_EQ(file.shown, "standard output");
    EXPECT_TRUE(staged_commit(&file));
    if (test_on_windows())
        GTEST_SKIP() << "no full device (/dev/full) on Windows";
    ASSERT_TRUE(staged_open(&file, "/dev/full"));
    // The capture spans both the write and the commit, since a buffered byte may not meet the full
    // device until it is flushed.
    capture_begin(stderr);
    std::fputs("x", file.stream);
    // EXPECT and not ASSERT, which would return with stderr still captured and make the next
    // capture_begin abort.
    EXPECT_FALSE(staged_commit(&file));
    EXPECT_EQ(capture_end(stderr), "/dev/full: No space left on device\n");
}

}  // namespace

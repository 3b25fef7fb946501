// Output files: "-" is standard output, devices are written as they are,
// every other output reaches its path only when the run's outputs are
// finished (through symbolic links, with the old file's permission bits),
// never over a file the run read, and never over an earlier output of
// another kind; no temporary file stays behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "asm/engine/engine.h"
#include "asm/front/front.h"
#include "spine_run.h"

namespace {

namespace fs = std::filesystem;

// Fixture with one directory and one run. The run keeps the outputs waiting to be put into place,
// so tests write through it, call finish_outputs, and then look at the directory.
class OutFile : public testing::Test {
  protected:
    fs::path dir;
    spine::TestRun run;

    void SetUp() override { dir = test_temp_dir("quarn-outfile"); }
    void TearDown() override
    {
        // Outputs a test left waiting are settled first, so that nothing is still open or pending
        // when the directory is removed.
        finish_outputs(&run.run);
        run.renew();  // the run's inputs are closed, so that they can be removed
        fs::remove_all(dir);
    }
    std::string path(const char *name) const { return (dir / name).string(); }
    static void write(const std::string &name, const std::string &text)
    {
        spine::write_file(name, text);
    }
    static std::string read(const std::string &name) { return spine::read_file(name); }
    // Lists the directory with any temporary files in it, which is how the tests see that none
    // stayed behind. A set makes the result independent of the order in which the system returns
    // the entries.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto &entry : fs::directory_iterator(dir))
            found.insert(entry.path().filename().string());
        return found;
    }
    // Writes text as one product output and closes it.
    bool put(const std::string &name, const char *mode, OutputKind kind, const char *version,
             const std::string &text)
    {
        // Returns false if the output is refused or cannot be opened. After a successful put the
        // text is only waiting; the path shows it once finish_outputs has run. The last argument
        // of close_output says that everything was written.
        FILE *stream = open_output(&run.run, name.c_str(), mode, kind, version);
        if (!stream)
            return false;
        std::fputs(text.c_str(), stream);
        return close_output(&run.run, stream, name.c_str(), true);
    }
    // Reads the file as the source of an assembly of the run.
    void note_input(const std::string &name)
    {
        // A real assembly is run because that is what makes the run record the file as an input.
        // Its result and messages are of no interest here, so the result is dropped and standard
        // error is captured.
        AssemblyRequest request;
        request.run = &run.run;
        request.sources = run.sources();
        request.source = name.c_str();
        request.version = "T";
        AssemblyResult assembled;
        capture_begin(stderr);
        assembly_run(request, &assembled);
        capture_end(stderr);
    }
};

TEST_F(OutFile, DashIsStandardOutputWhateverTheMode)
{
    // Three kinds of output go to "-" in one run without being refused: the rule that two kinds
    // never share a file does not apply to standard output.
    EXPECT_EQ(open_output(&run.run, "-", "wb", OUTPUT_PROGRAM, "ANY"), stdout);
    EXPECT_EQ(open_output(&run.run, "-", "ab", OUTPUT_TEXT, nullptr), stdout);
    EXPECT_EQ(open_output(&run.run, "-", "wt", OUTPUT_LISTING, "1.1K"), stdout);
    EXPECT_TRUE(finish_outputs(&run.run));
}

TEST_F(OutFile, FailureReportsThePathWithTheSystemText)
{
    capture_begin(stderr);
    FILE *f =
        open_output(&run.run, "/nonexistent-dir-for-quarn/out.prg", "wb", OUTPUT_PROGRAM, "ANY");
    std::string err = capture_end(stderr);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(err, "/nonexistent-dir-for-quarn/out.prg: No such file or directory\n");
    // A file that cannot be opened is a failure of that output alone.
    EXPECT_TRUE(finish_outputs(&run.run));
}

TEST_F(OutFile, TheFileArrivesWhenTheOutputsAreFinished)
{
    std::string name = path("game.prg");
    write(name, "old");
    ASSERT_TRUE(put(name, "wb", OUTPUT_PROGRAM, "ANY", "new"));
    EXPECT_EQ(read(name), "old") << "the old file stays until the run is done";
    // The two names are the old file and the waiting one, which is kept in the same directory as
    // its target.
    EXPECT_EQ(names().size(), 2u) << "the new text waits beside it";
    EXPECT_TRUE(finish_outputs(&run.run));
    EXPECT_EQ(read(name), "new");
    EXPECT_EQ(names(), std::set<std::string>{"game.prg"});
}

TEST_F(OutFile, TheReplacedFileIsLeftToItsOtherNames)
{
    // The old file is swapped out, not written over: another name for it
    // keeps the old text, and nothing else is left in the directory.
    std::string name = path("game.lst");
    std::string other = path("other.txt");
    write(name, "old text, longer than the new");
    // Both names now lead to the same file, so writing into it in place would change the text
    // under either name.
    fs::create_hard_link(name, other);
    ASSERT_TRUE(put(name, "wt", OUTPUT_LISTING, "1.1K", "new"));
    EXPECT_TRUE(finish_outputs(&run.run));
    EXPECT_EQ(read(name), "new");
    EXPECT_EQ(read(other), "old text, longer than the new");
    EXPECT_EQ(names(), (std::set<std::string>{"game.lst", "other.txt"}));
}

TEST_F(OutFile, AppendingContinuesTheSameOutputOrTheFileThere)
{
    struct Block {
        const char *mode;
        const char *text;
    };
    struct Case {
        std::vector<Block> blocks;
        std::string expected;
    };
    // In the first case "wb" starts afresh and "ab" adds to the output still waiting, so HEAD is
    // gone. In the second, "ab" comes first and starts from the file on disk, giving "HEAD+tail".
    const Case cases[] = {
        {{{"wb", "first "}, {"ab", "second"}}, "first second"},
        {{{"ab", "+tail"}}, "HEAD+tail"},
    };
    for (const Case &c : cases) {
        std::string name = path("game.81");
        write(name, "HEAD");
        for (const Block &block : c.blocks)
            ASSERT_TRUE(put(name, block.mode, OUTPUT_TEXT, nullptr, block.text));
        // Finishing inside the loop lets the next case start with no waiting output; otherwise its
        // "ab" could continue the text of the case before.
        EXPECT_TRUE(finish_outputs(&run.run));
        EXPECT_EQ(read(name), c.expected);
    }
}

TEST_F(OutFile, PermissionBitsOfTheReplacedFileAreKept)
{
    if (test_on_windows())
        GTEST_SKIP() << "permission bits and the umask are POSIX's";
    std::string name = path("game.bin");
    write(name, "old");
    // 0640 differs from the 0644 that a new file gets under the common mask of 022, so the check
    // shows that the bits were carried over from the old file.
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    ASSERT_TRUE(put(name, "wb", OUTPUT_RAW, "ANY", "new"));
    EXPECT_TRUE(finish_outputs(&run.run));
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new file gets what the process's mask allows, like any new file.
    mode_t mask = umask(022);
    std::string fresh = path("fresh.bin");
    ASSERT_TRUE(put(fresh, "wb", OUTPUT_RAW, "ANY", "x"));
    EXPECT_TRUE(finish_outputs(&run.run));
    umask(mask);
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(OutFile, ASymbolicLinkIsFollowedToItsFile)
{
    if (test_on_windows())
        GTEST_SKIP() << "symbolic links are POSIX's";
    fs::create_directory(dir / "real");
    std::string target = path("real/game.prg");
    write(target, "old");
    // The link's target is relative and has to be resolved from the directory of the link, not
    // from the current directory of the process.
    fs::create_symlink("real/game.prg", dir / "link.prg");
    // A link whose file does not exist yet: the file is made where it points.
    fs::create_symlink("real/new.prg", dir / "dangling.prg");
    ASSERT_TRUE(put(path("link.prg"), "wb", OUTPUT_PROGRAM, "1.1K", "new"));
    ASSERT_TRUE(put(path("dangling.prg"), "wb", OUTPUT_PROGRAM, "1.6K", "made"));
    EXPECT_TRUE(finish_outputs(&run.run));
    // Replacing the path itself would have turned the link into a plain file and left
    // real/game.prg with its old text.
    EXPECT_TRUE(fs::is_symlink(dir / "link.prg"));
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(read(path("real/new.prg")), "made");
    EXPECT_EQ(names(), (std::set<std::string>{"dangling.prg", "link.prg", "real"}));
}

TEST_F(OutFile, AnInputOfTheRunIsNeverReplaced)
{
    std::string source = path("inc.asm");
    write(source, " nop\n");
    std::string hard = path("hard.asm");
    // A second name for the same file. The run reads it as hard.asm while the listing is aimed at
    // inc.asm, so comparing path names would miss the clash; the files themselves have to be
    // compared.
    fs::create_hard_link(source, hard);
    // The listing is opened before the run reads the file ...
    FILE *listing = open_output(&run.run, source.c_str(), "wt", OUTPUT_LISTING, "1.1K");
    ASSERT_NE(listing, nullptr);
    std::fputs("listing text", listing);
    // The listing was allowed at open because the run had read nothing yet. It is now waiting, and
    // only the check in finish_outputs can still stop it.
    end_output(&run.run, listing);
    note_input(hard);
    // ... and an output opened after it is refused at once.
    capture_begin(stderr);
    EXPECT_EQ(open_output(&run.run, hard.c_str(), "wb", OUTPUT_RAW, "ANY"), nullptr);
    std::string at_open = capture_end(stderr);
    EXPECT_EQ(at_open, hard + ": is an input of this run; raw image for ANY not written\n");
    capture_begin(stderr);
    EXPECT_FALSE(finish_outputs(&run.run));
    std::string at_end = capture_end(stderr);
    EXPECT_EQ(at_end, source + ": is an input of this run; listing for 1.1K not written\n");
    EXPECT_EQ(read(source), " nop\n");
    // The refused listing's waiting file is removed too, and the source keeps its text.
    EXPECT_EQ(names(), (std::set<std::string>{"hard.asm", "inc.asm"}));
}

TEST_F(OutFile, TwoKindsOfOutputNeverShareAFile)
{
    std::string name = path("game.prg");
    write(name, "old");
    // The second name leads to the old file, which is still on disk while the program waits, so an
    // output to other.prg counts as one to the same file.
    fs::create_hard_link(name, dir / "other.prg");
    ASSERT_TRUE(put(name, "wb", OUTPUT_PROGRAM, "ANY", "program"));
    struct Case {
        std::string path;
        OutputKind kind;
        const char *version;
        std::string message;
    };
    // Three ways to reach the held file: the same path for another kind, another spelling of the
    // path for the same kind but another version, and a hard link. The message names the holder
    // first and the refused output second; a null version leaves out the "for" part.
    const Case cases[] = {
        {name, OUTPUT_TEXT, nullptr,
         ": already holds the program file for ANY; typing text not written\n"},
        {(dir / "." / "game.prg").string(), OUTPUT_PROGRAM, "1.1K",
         ": already holds the program file for ANY; program file for 1.1K not written\n"},
        {path("other.prg"), OUTPUT_LISTING, "ANY",
         ": already holds the program file for ANY; listing for ANY not written\n"},
    };
    for (const Case &c : cases) {
        capture_begin(stderr);
        EXPECT_EQ(open_output(&run.run, c.path.c_str(), "wb", c.kind, c.version), nullptr)
            << c.path;
        EXPECT_EQ(capture_end(stderr), c.path + c.message);
    }
    capture_begin(stderr);
    // The refusals were reported when the outputs were opened, so finishing returns false but
    // prints nothing more. The program file that came first is still put into place.
    EXPECT_FALSE(finish_outputs(&run.run)) << "a refused output fails the run";
    EXPECT_EQ(capture_end(stderr), "");
    EXPECT_EQ(read(name), "program");
    EXPECT_EQ(read(path("other.prg")), "old") << "the replaced file's other name keeps the old one";
}

TEST_F(OutFile, AnOutputNotWrittenCompletelyLeavesTheOldFile)
{
    std::string name = path("game.bin");
    write(name, "good");
    FILE *stream = open_output(&run.run, name.c_str(), "wb", OUTPUT_RAW, "ANY");
    ASSERT_NE(stream, nullptr);
    std::fputs("trunc", stream);
    capture_begin(stderr);
    // Passing false marks the text as incomplete, so the waiting file is thrown away and never
    // replaces the old one. Unlike a refused output, this does not make finish_outputs fail as
    // well.
    EXPECT_FALSE(close_output(&run.run, stream, name.c_str(), false));
    capture_end(stderr);
    EXPECT_TRUE(finish_outputs(&run.run)) << "the failure was counted by its output";
    EXPECT_EQ(read(name), "good");
    EXPECT_EQ(names(), std::set<std::string>{"game.bin"});
}

TEST_F(OutFile, DevicesAreWrittenAsTheyAre)
{
    const char *device = test_null_device();
    FILE *first = open_output(&run.run, device, "wt", OUTPUT_LISTING, "1.1K");
    ASSERT_NE(first, nullptr);
    // A device is opened directly, with no waiting file beside it, so there is nothing to move
    // when the outputs are finished.
    EXPECT_FALSE(output_is_staged(&run.run, first));
    end_output(&run.run, first);
    // Devices hold no output, so any number of outputs may use one.
    FILE *second = open_output(&run.run, device, "wb", OUTPUT_RAW, "ANY");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(close_output(&run.run, second, device, true));
    EXPECT_TRUE(finish_outputs(&run.run));
}

TEST_F(OutFile, ARegularFileOutputCanBeRewoundAndIsCut)
{
    std::string name = path("game.lst");
    write(name, std::string(100, 'x'));
    FILE *stream = open_output(&run.run, name.c_str(), "wt", OUTPUT_LISTING, "1.1K");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(output_is_staged(&run.run, stream));
    std::fputs("a much longer first pass", stream);
    // Rewinding alone does not shorten a file: "short" over the first text would leave "shorth
    // longer first pass". The output has to be cut at the position where writing stopped when it
    // is ended.
    std::rewind(stream);
    std::fputs("short", stream);
    end_output(&run.run, stream);
    EXPECT_TRUE(finish_outputs(&run.run));
    EXPECT_EQ(read(name), "short");
}

}  // namespace

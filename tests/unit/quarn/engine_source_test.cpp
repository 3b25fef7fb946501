// Source files: the include search (quoted names beside the including file
// only, bracketed names along the include directories and then as given),
// lines with their endings kept, every source read once in a run and
// replayed, and the end-of-file checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "asm/engine/internal.h"
#include "source_lines.h"
#include "spine_run.h"

namespace {

using spine::assemble;
using spine::assemble_text;
using spine::bytes;
using spine::Result;
using spine::TempDir;
using spine::write_file;
namespace fs = std::filesystem;

// A directory and a name joined as the sources join them, with the
// system's separator ('\\' on Windows) between them.
std::string joined(const std::string &directory, const char *name)
{
    // Only the joint gets the system's separator; slashes inside `name` stay as written, so `src`
    // and `sub/x.inc` can give a path with both kinds on Windows.
    return directory + PLAT_SEPARATOR + name;
}

// The path a name opens as, or "(none)".
std::string opened(SrcRun *run, const char *name, const SourceHandle *parent, int quoted)
{
    // `parent` is the including file, or null for a name given from outside any file. `quoted`
    // selects the search: 1 for beside the parent, 0 for the include directories.
    SourceHandle *handle = src_open(run, name, parent, quoted);
    if (!handle)
        return "(none)";
    // The path of standard input is null, and a std::string must not be built from null. The copy
    // is taken before the handle is closed, so the result does not depend on it.
    std::string path = handle->path ? handle->path : "(stdin)";
    src_close(handle);
    return path;
}

// Two files answer to `sub/x.inc`, one beside `src/main.asm` and one in the working directory, so
// the returned path tells which was chosen. `only-here.inc` exists just in the working directory
// and must not be found.
TEST(IncludeSearch, QuotedNameIsBesideTheIncludingFileOnly)
{
    TempDir dir;
    write_file("src/main.asm", "");
    write_file("src/sub/x.inc", "");
    write_file("sub/x.inc", "");
    write_file("sub/only-here.inc", "");
    SourceHandle *main = src_open(dir.sources(), "src/main.asm", nullptr, 1);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(opened(dir.sources(), "sub/x.inc", main, 1), joined("src", "sub/x.inc"));
    EXPECT_EQ(opened(dir.sources(), "sub/only-here.inc", main, 1), "(none)")
        << "no fallback to the working directory";
    // Nested: the joined path of the parent is the base for the next level.
    SourceHandle *nested = src_open(dir.sources(), "sub/x.inc", main, 1);
    // Created before its first lookup, because a run remembers how a search for a name ended.
    write_file("src/sub/deeper.inc", "");
    EXPECT_EQ(opened(dir.sources(), "deeper.inc", nested, 1),
              joined(joined("src", "sub"), "deeper.inc"));
    src_close(nested);
    src_close(main);
}

// Three parents have no directory to offer: a bare file name, null and standard input. Each gives
// the name back exactly as written, with no `./` put in front.
TEST(IncludeSearch, QuotedNameFromAParentWithoutDirectoryIsInTheWorkingDirectory)
{
    TempDir dir;
    write_file("main.asm", "");
    write_file("sub/x.inc", "");
    SourceHandle *main = src_open(dir.sources(), "main.asm", nullptr, 1);
    EXPECT_EQ(opened(dir.sources(), "sub/x.inc", main, 1), "sub/x.inc");
    EXPECT_EQ(opened(dir.sources(), "sub/x.inc", nullptr, 1), "sub/x.inc");
    src_close(main);
    SourceHandle *in = src_open(dir.sources(), "-", nullptr, 1);
    // The null path is what marks standard input as having no directory. Its text still carries
    // `-` as its name.
    EXPECT_EQ(in->path, nullptr);
    EXPECT_STREQ(in->text->path, "-");
    EXPECT_EQ(opened(dir.sources(), "sub/x.inc", in, 1), "sub/x.inc");
    src_close(in);
}

// The parent lies in `src`, so joining its directory to the name would give a path that does not
// exist. An absolute name has to skip that step.
TEST(IncludeSearch, AbsoluteNameIsOpenedUnchanged)
{
    TempDir dir;
    write_file("src/main.asm", "");
    write_file("abs.inc", "");
    std::string absolute = (dir.path / "abs.inc").string();
    SourceHandle *main = src_open(dir.sources(), "src/main.asm", nullptr, 1);
    EXPECT_EQ(opened(dir.sources(), absolute.c_str(), main, 1), absolute);
    src_close(main);
}

// The files appear one after another, from the last place searched to the first, so each new one
// must win over those before it: the working directory, then `b`, then `a`, which was added first.
TEST(IncludeSearch, BracketedNameAlongTheDirectoriesThenAsGiven)
{
    TempDir dir;
    write_file("src/main.asm", "");
    write_file("x.inc", "");
    // What a name opens as in a new run with the include directories a, b.
    auto in_new_run = [](const char *name, int quoted, bool with_dirs = true) {
        // Each question needs a run of its own, since a run keeps its first answer for a name and
        // would not see the files written between the calls.
        spine::TestRun run;
        if (with_dirs) {
            src_add_include_dir(run.sources(), "a");
            src_add_include_dir(run.sources(), "b");
        }
        SourceHandle *main = src_open(run.sources(), "src/main.asm", nullptr, 1);
        std::string path = opened(run.sources(), name, main, quoted);
        src_close(main);
        return path;
    };
    EXPECT_EQ(in_new_run("x.inc", 0), "x.inc");
    write_file("b/x.inc", "");
    EXPECT_EQ(in_new_run("x.inc", 0), joined("b", "x.inc"));
    write_file("a/x.inc", "");
    EXPECT_EQ(in_new_run("x.inc", 0), joined("a", "x.inc"));
    // The quoted search looks for `src/x.inc`, which was never written, although three other files
    // called `x.inc` exist by now.
    EXPECT_EQ(in_new_run("x.inc", 1), "(none)") << "a quoted name never uses the directories";
    EXPECT_EQ(in_new_run("y.inc", 0), "(none)");
    // Without include directories the same name falls through to the file as given, even though
    // `a/x.inc` and `b/x.inc` are there.
    EXPECT_EQ(in_new_run("x.inc", 0, false), "x.inc");
    // A run searches a name once: a file that appears later is not found.
    src_add_include_dir(dir.sources(), "c");
    // At this point `c` holds no `x.inc`, so the first search ends at the working directory, and
    // that answer must outlast the file written next.
    SourceHandle *main = src_open(dir.sources(), "src/main.asm", nullptr, 1);
    EXPECT_EQ(opened(dir.sources(), "x.inc", main, 0), "x.inc");
    write_file("c/x.inc", "");
    EXPECT_EQ(opened(dir.sources(), "x.inc", main, 0), "x.inc") << "found once in a run";
    src_close(main);
}

TEST(ReadLine, KeepsEveryKindOfLineEnding)
{
    TempDir dir;
    std::string long_line(1000, 'x');
    write_file("t.asm", "a\r\nb\rc\n\n\r\r\n" + long_line + "\nlast");
    SourceHandle *h = src_open(dir.sources(), "t.asm", nullptr, 1);
    ASSERT_NE(h, nullptr);
    std::vector<std::string> expected = {"a\r\n",          "b\r", "c\n", "\n", "\r", "\r\n",
                                         long_line + "\n", "last"};
    EXPECT_EQ(read_lines(h), expected);
    EXPECT_EQ(src_next_line(h), nullptr) << "stays at the end";
    src_close(h);
    h = src_open(dir.sources(), "t.asm", nullptr, 1);
    EXPECT_EQ(read_lines(h), expected) << "a new reader has the same text";
    src_close(h);
}

TEST(ReadLine, EmptyFileAndCarriageReturnAtTheEnd)
{
    TempDir dir;
    write_file("empty", "");
    write_file("cr", "x\r");
    SourceHandle *h = src_open(dir.sources(), "empty", nullptr, 1);
    EXPECT_EQ(src_next_line(h), nullptr);
    src_close(h);
    h = src_open(dir.sources(), "cr", nullptr, 1);
    EXPECT_EQ(read_lines(h), std::vector<std::string>{"x\r"});
    src_close(h);
}

TEST(ReadLine, ZeroByteEndsTheTextOfItsLine)
{
    TempDir dir;
    write_file("z", std::string("ab\0cd\nef\n", 9));
    SourceHandle *h = src_open(dir.sources(), "z", nullptr, 1);
    EXPECT_EQ(read_lines(h), (std::vector<std::string>{"ab", "ef\n"}));
    src_close(h);
}

// A byte-order mark before a file's first line is no part of it, however
// often the file is opened; elsewhere, and for a binary read, the bytes stay.
TEST(ReadLine, AByteOrderMarkBeforeTheFirstLineIsSkipped)
{
    TempDir dir;
    const std::string mark = "\xEF\xBB\xBF";
    write_file("m.asm", mark + "one\n" + mark + "two\n");
    SourceHandle *h = src_open(dir.sources(), "m.asm", nullptr, 1);
    std::vector<std::string> expected = {"one\n", mark + "two\n"};
    EXPECT_EQ(read_lines(h), expected);
    src_close(h);
    h = src_open(dir.sources(), "m.asm", nullptr, 1);
    EXPECT_EQ(read_lines(h), expected);
    src_close(h);
    unsigned char raw[3] = {};
    EXPECT_EQ(src_read_binary(dir.sources(), "m.asm", nullptr, 1, raw, 3), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(raw), 3), mark);
    write_file("only", mark);
    h = src_open(dir.sources(), "only", nullptr, 1);
    EXPECT_EQ(src_next_line(h), nullptr);
    src_close(h);
}

TEST(StandardInput, AByteOrderMarkIsSkippedAtEveryReplay)
{
    TempDir dir;
    write_file("input", "\xEF\xBB\xBFone\ntwo\n");
    ASSERT_NE(std::freopen("input", "rb", stdin), nullptr);
    std::vector<std::string> expected = {"one\n", "two\n"};
    SourceHandle *h = src_open(dir.sources(), "-", nullptr, 1);
    EXPECT_EQ(read_lines(h), expected);
    SourceHandle *again = src_open(dir.sources(), "-", nullptr, 1);
    EXPECT_EQ(read_lines(again), expected);
    src_close(again);
    src_close(h);
    std::freopen(test_null_device(), "rb", stdin);  // the file can be removed
}

// A zero byte in a line read from a file is an error at its column (a tab
// moves to the next multiple of eight), in whatever line it stands.
TEST(ReadLine, AZeroByteIsReportedWithItsColumn)
{
    TempDir dir;
    Result run = assemble_text(std::string(" ld a,1\0+5\n\tdb 1\0\n if 0\n\0\n endif\n", 33));
    EXPECT_EQ(run.messages, "main.asm:1: error: NUL byte in line (column 8)\n"
                            "main.asm:2: error: NUL byte in line (column 13)\n"
                            "main.asm:4: error: NUL byte in line (column 1)\n");
}

TEST(StandardInput, IsReadOnceAndReplayedForEveryReader)
{
    TempDir dir;
    write_file("input", "one\ntwo\r\nthree");
    // In binary mode, as the programs read standard input on every system.
    ASSERT_NE(std::freopen("input", "rb", stdin), nullptr);
    SourceHandle *h = src_open(dir.sources(), "-", nullptr, 1);
    std::vector<std::string> expected = {"one\n", "two\r\n", "three"};
    EXPECT_EQ(read_lines(h), expected);
    write_file("input", "changed\n");  // the text is never read again
    SourceHandle *again = src_open(dir.sources(), "-", nullptr, 1);
    EXPECT_EQ(read_lines(again), expected);
    src_close(again);
    src_close(h);
    std::freopen(test_null_device(), "rb", stdin);  // the file can be removed
}

// Sameness is judged by the file itself, not by its spelling or contents. Tidying paths would be
// enough for the dotted names, but not for the hard link.
TEST(TextsOfARun, OneFileUnderSeveralNamesIsReadOnceAndFoundByEachName)
{
    TempDir dir;
    write_file("sub/four.inc", "nop\n");
    write_file("sub/other.inc", "nop\n");
    fs::create_hard_link("sub/four.inc", "hard.inc");
    std::vector<const char *> names = {"./sub/four.inc", "sub/./four.inc", "sub/../sub/four.inc",
                                       "hard.inc"};
    if (test_on_windows()) {
        // Windows' own spellings: '\' between the names, another case.
        names.insert(names.end(), {"sub\\four.inc", ".\\SUB\\Four.inc"});
    } else {
        fs::create_symlink("sub/four.inc", "soft.inc");
        names.push_back("soft.inc");
    }
    SourceHandle *first = src_open(dir.sources(), "sub/four.inc", nullptr, 1);
    ASSERT_NE(first, nullptr);
    for (const char *name : names) {
        SourceHandle *again = src_open(dir.sources(), name, nullptr, 1);
        ASSERT_NE(again, nullptr) << name;
        // Pointers are compared, so an equal second copy of the text would fail. `first` stays
        // open throughout, which keeps its text available for the comparison.
        EXPECT_EQ(again->text, first->text) << name << " is the same file";
        // Each reader looks for its quoted includes beside its own name.
        EXPECT_STREQ(again->path, name);
        src_close(again);
    }
    SourceHandle *other = src_open(dir.sources(), "sub/other.inc", nullptr, 1);
    EXPECT_NE(other->text, first->text) << "a file with the same text is another file";
    src_close(other);
    src_close(first);
}

// One whole assembly of a run in a new context, as the driver runs one per
// version: the image, or nothing.
std::vector<unsigned char> assemble_version(SrcRun *run, const char *path, int *passes)
{
    // `run` belongs to the caller and must outlive this context. The texts read so far stay in it,
    // so a later call with the same run replays them.
    AsmOutputs out{};
    AsmContext *ctx = asm_context_new_in(run, 0, &out);
    unsigned char *image = nullptr;
    int32_t start = 0, end = 0;
    int errors = asm_assemble(ctx, path, &image, &start, &end, passes, nullptr, nullptr);
    std::vector<unsigned char> bytes;
    // `end` is one past the last byte, so a start of 0 and an end of 4 give four bytes. The bytes
    // are copied before the context is freed. A run with errors gives an empty vector even if an
    // image was set.
    if (image && errors == 0)
        bytes.assign(image, image + (end - start));
    asm_context_free(ctx);
    return bytes;
}

// `jp later` takes three bytes, so `later` is 3 and is stored low byte first after 0xC3. Standard
// input is opened once, yet two contexts of three passes each need the source from its first line.
TEST(StandardInput, MainSourceReplayedOnEveryPassAndContext)
{
    TempDir dir;
    write_file("input", "start: jp later\nlater: db 1\n");
    ASSERT_NE(std::freopen("input", "rb", stdin), nullptr);
    for (int version = 0; version < 2; ++version) {
        int passes = 0;
        EXPECT_EQ(assemble_version(dir.sources(), "-", &passes), bytes({0xC3, 3, 0, 1})) << version;
        EXPECT_EQ(passes, 3);
    }
    std::freopen(test_null_device(), "rb", stdin);  // the file can be removed
}

// Both calls return 0 for success and 1 for failure, and search like a quoted include: `data.bin`
// is found beside `d/main.asm`, while `empty.bin` with a null parent is found in the working
// directory.
TEST(FileBinary, SizeAndRead)
{
    TempDir dir;
    write_file("d/main.asm", "");
    // The length is explicit because the data holds a zero byte.
    write_file("d/data.bin", std::string("\x01\x02\x00\xff", 4));
    write_file("empty.bin", "");
    SourceHandle *main = src_open(dir.sources(), "d/main.asm", nullptr, 1);
    // Starts at a value no file can have, so the check for 4 proves that the call stored a size.
    long size = -1;
    EXPECT_EQ(src_file_size(dir.sources(), "data.bin", main, 1, &size), 0);
    EXPECT_EQ(size, 4);
    unsigned char buffer[4] = {};
    EXPECT_EQ(src_read_binary(dir.sources(), "data.bin", main, 1, buffer, 4), 0);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 4), bytes({1, 2, 0, 0xFF}));
    // Asking for less than the file holds is allowed; asking for more, as the next read does,
    // fails.
    EXPECT_EQ(src_read_binary(dir.sources(), "data.bin", main, 1, buffer, 3), 0);
    unsigned char big[8];
    EXPECT_EQ(src_read_binary(dir.sources(), "data.bin", main, 1, big, 8), 1)
        << "fewer bytes than asked";
    EXPECT_EQ(src_file_size(dir.sources(), "missing.bin", main, 1, &size), 1);
    EXPECT_EQ(src_file_size(dir.sources(), "empty.bin", nullptr, 1, &size), 0);
    EXPECT_EQ(size, 0);
    src_close(main);
}

TEST(EndOfSource, UnclosedConditionalAndMacroAreReportedAfterTheLastLine)
{
    TempDir dir;
    Result run = assemble_text(" if 1\n nop\n");
    EXPECT_EQ(run.messages, "main.asm:3: error: Missing ENDIF at end of file\n"
                            "main.asm:1: note: the if opened here\n");
    run = assemble_text(" if 0\n nop");
    EXPECT_EQ(run.messages, "main.asm:3: error: Missing ENDIF at end of file\n"
                            "main.asm:1: note: the if opened here\n");
    run = assemble_text("m macro\n nop\n");
    EXPECT_EQ(run.messages, "main.asm:3: error: Missing ENDM at end of file\n"
                            "main.asm:1: note: the macro 'm' opened here\n");
}

// Each file has to balance its own conditionals. The end of `a.inc` must not complain about the
// `if` still open in the main file, and the `if` left open in `b.inc` is not closed by the `endif`
// after the include, so that one mistake gives two errors.
TEST(EndOfSource, ConditionalsBelongToTheirFile)
{
    TempDir dir;
    Result run =
        assemble({{"main.asm", " if 1\n include \"a.inc\"\n endif\n"}, {"a.inc", " nop\n"}});
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(run.image, bytes({0}));
    run = assemble({{"main.asm", " include \"b.inc\"\n endif\n"}, {"b.inc", " if 1\n"}});
    EXPECT_EQ(run.messages, "b.inc:2: error: Missing ENDIF at end of file\n"
                            "b.inc:1: note: the if opened here\n"
                            "main.asm:2: error: ENDIF without preceding IF\n");
}

// The include is found beside `src/main.asm`, but its message shows the operand `sub/x.inc` and
// not the joined path. The bad line after the include shows that the main file's name and line
// count are back in use.
TEST(EndOfSource, MessagesInIncludedFilesNameTheFileAsWritten)
{
    TempDir dir;
    Result run = assemble(
        {{"src/main.asm", " nop\n include \"sub/x.inc\"\nx=1\n"}, {"src/sub/x.inc", " nop\n 5\n"}},
        spine::Options{0, false, "src/main.asm", {}});
    EXPECT_EQ(run.messages, "sub/x.inc:2: error: Syntax error\n"
                            "src/main.asm:3: error: Syntax error\n");
}

// Each include starts the shared text from its first line and emits its own `nop`, at 0 and 1. The
// `jr` at 2 counts from the address after it: 0 - 4 is -4, or 0xFC.
TEST(RunTexts, AFileIncludedTwiceIsReadOnce)
{
    TempDir dir;
    Result run = assemble(
        {{"main.asm", "a: include \"x.inc\"\n include \"x.inc\"\n jr a\n"}, {"x.inc", " nop\n"}});
    EXPECT_EQ(run.errors, 0) << run.messages;
    EXPECT_EQ(run.passes, 3);
    EXPECT_EQ(run.image, bytes({0, 0, 0x18, 0xFC}));
}

// Every later pass and every later context of the run sees the text the
// first reading found, whatever happens to the file in between.
TEST(RunTexts, LaterPushesReplayTheFirstReading)
{
    TempDir dir;
    write_file("main.asm", " nop\n include \"x.inc\"\n");
    write_file("x.inc", " db 1\n");
    AsmOutputs out{};
    AsmContext *ctx = asm_context_new_in(dir.sources(), 0, &out);
    // No assembly runs here: sources are pushed and popped by hand, the way passes do it, so the
    // include line is later fetched as text without opening `x.inc`.
    ASSERT_EQ(asm_push_source(ctx, "main.asm", 1), 0);
    // Kept to show later that the second push gets the very same text and not an equal copy.
    SrcText *text = ctx->sources->file->text;
    EXPECT_STREQ(asm_fetch_line(ctx, ctx->sources), " nop\n");
    // Just one of two lines was fetched, yet the replay below has both: what is kept does not
    // depend on how far a reader got.
    asm_pop_source(ctx);
    write_file("main.asm", " halt\n halt\n");
    ASSERT_EQ(asm_push_source(ctx, "main.asm", 1), 0) << "the same text, although the file changed";
    EXPECT_EQ(ctx->sources->file->text, text);
    EXPECT_STREQ(asm_fetch_line(ctx, ctx->sources), " nop\n");
    EXPECT_STREQ(asm_fetch_line(ctx, ctx->sources), " include \"x.inc\"\n");
    EXPECT_EQ(asm_fetch_line(ctx, ctx->sources), nullptr);
    // The failed fetch at the end still advances the line count, to one past the two lines. That
    // is the line which end-of-file messages use.
    EXPECT_EQ(ctx->sources->line, 3);
    asm_pop_source(ctx);
    std::remove("main.asm");
    ASSERT_EQ(asm_push_source(ctx, "main.asm", 1), 0) << "replayed although the file is gone";
    asm_pop_source(ctx);
    // A name this run has not read, with no file behind it, gives 1 and leaves the stack as it
    // was, here empty.
    EXPECT_EQ(asm_push_source(ctx, "other.asm", 1), 1);
    EXPECT_EQ(ctx->sources, nullptr);
    asm_context_free(ctx);

    // Whole assemblies, one per version: the include is first read by the
    // first of them, after the file changed; the main source is replayed.
    write_file("x.inc", " db 2\n");
    // The first round reads `db 2` and only then is the file changed to `db 3`, so the second
    // round would show 3 if it read the file again. `main.asm` no longer exists and comes from the
    // run's text both times.
    for (int version = 0; version < 2; ++version) {
        int passes = 0;
        EXPECT_EQ(assemble_version(dir.sources(), "main.asm", &passes), bytes({0, 2})) << version;
        write_file("x.inc", " db 3\n");
    }
}

}  // namespace

// Source files: the include search (quoted names beside the including file
// only, bracketed names along the include directories and then as given),
// lines with their endings kept, standard input read once and replayed, the
// file cache, and the end-of-file checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "asm/engine/engine.h"
#include "spine_run.h"

namespace {

using spine::assemble;
using spine::assemble_text;
using spine::bytes;
using spine::Result;
using spine::TempDir;
using spine::write_file;

// The path a name opens as, or "(none)".
std::string opened(const char *name, const SourceHandle *parent, int quoted)
{
    SourceHandle *handle = src_open(name, parent, quoted, "rt");
    if (!handle)
        return "(none)";
    std::string path = handle->path ? handle->path : "(stdin)";
    src_close(handle);
    return path;
}

TEST(IncludeSearch, QuotedNameIsBesideTheIncludingFileOnly)
{
    TempDir dir;
    write_file("src/main.asm", "");
    write_file("src/sub/x.inc", "");
    write_file("sub/x.inc", "");
    write_file("sub/only-here.inc", "");
    SourceHandle *main = src_open("src/main.asm", nullptr, 1, "rt");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(opened("sub/x.inc", main, 1), "src/sub/x.inc");
    EXPECT_EQ(opened("sub/only-here.inc", main, 1), "(none)") << "no fallback to the working directory";
    // Nested: the joined path of the parent is the base for the next level.
    SourceHandle *nested = src_open("sub/x.inc", main, 1, "rt");
    write_file("src/sub/deeper.inc", "");
    EXPECT_EQ(opened("deeper.inc", nested, 1), "src/sub/deeper.inc");
    src_close(nested);
    src_close(main);
}

TEST(IncludeSearch, QuotedNameFromAParentWithoutDirectoryIsInTheWorkingDirectory)
{
    TempDir dir;
    write_file("main.asm", "");
    write_file("sub/x.inc", "");
    SourceHandle *main = src_open("main.asm", nullptr, 1, "rt");
    EXPECT_EQ(opened("sub/x.inc", main, 1), "sub/x.inc");
    EXPECT_EQ(opened("sub/x.inc", nullptr, 1), "sub/x.inc");
    src_close(main);
    SourceHandle *in = src_open("-", nullptr, 1, "rt");
    EXPECT_EQ(in->path, nullptr);
    EXPECT_EQ(in->stream, stdin);
    EXPECT_EQ(opened("sub/x.inc", in, 1), "sub/x.inc");
    src_close(in);
}

TEST(IncludeSearch, AbsoluteNameIsOpenedUnchanged)
{
    TempDir dir;
    write_file("src/main.asm", "");
    write_file("abs.inc", "");
    std::string absolute = (dir.path / "abs.inc").string();
    SourceHandle *main = src_open("src/main.asm", nullptr, 1, "rt");
    EXPECT_EQ(opened(absolute.c_str(), main, 1), absolute);
    src_close(main);
}

TEST(IncludeSearch, BracketedNameAlongTheDirectoriesThenAsGiven)
{
    TempDir dir;
    src_add_include_dir("a");
    src_add_include_dir("b");
    write_file("src/main.asm", "");
    SourceHandle *main = src_open("src/main.asm", nullptr, 1, "rt");
    write_file("x.inc", "");
    EXPECT_EQ(opened("x.inc", main, 0), "x.inc");
    write_file("b/x.inc", "");
    EXPECT_EQ(opened("x.inc", main, 0), "b/x.inc");
    write_file("a/x.inc", "");
    EXPECT_EQ(opened("x.inc", main, 0), "a/x.inc");
    EXPECT_EQ(opened("x.inc", main, 1), "(none)") << "a quoted name never uses the directories";
    EXPECT_EQ(opened("y.inc", main, 0), "(none)");
    src_free_include_dirs();
    EXPECT_EQ(opened("x.inc", main, 0), "x.inc");
    src_close(main);
}

TEST(SourceOpen, FailedOpenInLeavesNothingBehind)
{
    TempDir dir;
    EXPECT_EQ(src_open_in("nowhere", "x.inc", "rt"), nullptr);
    write_file("d/x.inc", "");
    SourceHandle *h = src_open_in("d", "x.inc", "rt");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->path, "d/x.inc");
    src_close(h);
}

TEST(ReadLine, KeepsEveryKindOfLineEnding)
{
    TempDir dir;
    std::string long_line(1000, 'x');
    write_file("t.asm", "a\r\nb\rc\n\n\r\r\n" + long_line + "\nlast");
    SourceHandle *h = src_open("t.asm", nullptr, 1, "rt");
    ASSERT_NE(h, nullptr);
    std::vector<std::string> expected = {"a\r\n", "b\r", "c\n", "\n", "\r", "\r\n", long_line + "\n", "last"};
    EXPECT_EQ(spine::read_lines(h), expected);
    EXPECT_EQ(src_read_line(h), nullptr) << "stays at the end";
    ASSERT_EQ(src_rewind(h), 0);
    EXPECT_EQ(spine::read_lines(h), expected);
    src_close(h);
}

TEST(ReadLine, EmptyFileAndCarriageReturnAtTheEnd)
{
    TempDir dir;
    write_file("empty", "");
    write_file("cr", "x\r");
    SourceHandle *h = src_open("empty", nullptr, 1, "rt");
    EXPECT_EQ(src_read_line(h), nullptr);
    src_close(h);
    h = src_open("cr", nullptr, 1, "rt");
    EXPECT_EQ(spine::read_lines(h), std::vector<std::string>{"x\r"});
    src_close(h);
}

TEST(ReadLine, ZeroByteEndsTheTextOfItsLine)
{
    TempDir dir;
    write_file("z", std::string("ab\0cd\nef\n", 9));
    SourceHandle *h = src_open("z", nullptr, 1, "rt");
    EXPECT_EQ(spine::read_lines(h), (std::vector<std::string>{"ab", "ef\n"}));
    src_close(h);
}

TEST(StandardInput, IsReadOnceAndReplayedAfterEveryRewind)
{
    TempDir dir;
    write_file("input", "one\ntwo\r\nthree");
    ASSERT_NE(std::freopen("input", "r", stdin), nullptr);
    SourceHandle *h = src_open("-", nullptr, 1, "rt");
    std::vector<std::string> expected = {"one\n", "two\r\n", "three"};
    EXPECT_EQ(src_rewind(h), 0);
    EXPECT_EQ(spine::read_lines(h), expected);
    write_file("input", "changed\n");   // the text is never read again
    EXPECT_EQ(src_rewind(h), 0);
    EXPECT_EQ(spine::read_lines(h), expected);
    SourceHandle *again = src_open("-", nullptr, 1, "rt");
    src_rewind(again);
    EXPECT_EQ(spine::read_lines(again), expected);
    src_close(again);
    src_close(h);
    src_free_stdin_cache();
}

TEST(StandardInput, MainSourceReplayedOnEveryPassAndContext)
{
    TempDir dir;
    write_file("input", "start: jp later\nlater: db 1\n");
    ASSERT_NE(std::freopen("input", "r", stdin), nullptr);
    spine::Options options;
    options.main_name = "-";
    for (int version = 0; version < 2; ++version) {
        Result run = assemble({}, options);
        EXPECT_EQ(run.errors, 0) << run.messages;
        EXPECT_EQ(run.passes, 3);
        EXPECT_EQ(run.image, bytes({0xC3, 3, 0, 1}));
    }
    src_free_stdin_cache();
}

TEST(FileBinary, SizeAndRead)
{
    TempDir dir;
    write_file("d/main.asm", "");
    write_file("d/data.bin", std::string("\x01\x02\x00\xff", 4));
    write_file("empty.bin", "");
    SourceHandle *main = src_open("d/main.asm", nullptr, 1, "rt");
    long size = -1;
    EXPECT_EQ(src_file_size("data.bin", main, 1, &size), 0);
    EXPECT_EQ(size, 4);
    unsigned char buffer[4] = {};
    EXPECT_EQ(src_read_binary("data.bin", main, 1, buffer, 4), 0);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 4), bytes({1, 2, 0, 0xFF}));
    EXPECT_EQ(src_read_binary("data.bin", main, 1, buffer, 3), 0);
    unsigned char big[8];
    EXPECT_EQ(src_read_binary("data.bin", main, 1, big, 8), 1) << "fewer bytes than asked";
    EXPECT_EQ(src_file_size("missing.bin", main, 1, &size), 1);
    EXPECT_EQ(src_file_size("empty.bin", nullptr, 1, &size), 0);
    EXPECT_EQ(size, 0);
    src_close(main);
}

TEST(EndOfSource, UnclosedConditionalAndMacroAreReportedAfterTheLastLine)
{
    TempDir dir;
    Result run = assemble_text(" if 1\n nop\n");
    EXPECT_EQ(run.messages, "main.asm:3: error: Missing ENDIF at end of file\n");
    run = assemble_text(" if 0\n nop");
    EXPECT_EQ(run.messages, "main.asm:3: error: Missing ENDIF at end of file\n");
    run = assemble_text("m macro\n nop\n");
    EXPECT_EQ(run.messages, "main.asm:3: error: Missing ENDM at end of file\n");
}

TEST(EndOfSource, ConditionalsBelongToTheirFile)
{
    TempDir dir;
    Result run = assemble({{"main.asm", " if 1\n include \"a.inc\"\n endif\n"}, {"a.inc", " nop\n"}});
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(run.image, bytes({0}));
    run = assemble({{"main.asm", " include \"b.inc\"\n endif\n"}, {"b.inc", " if 1\n"}});
    EXPECT_EQ(run.messages, "b.inc:2: error: Missing ENDIF at end of file\n"
                            "main.asm:2: error: ENDIF without preceding IF\n");
}

TEST(EndOfSource, MessagesInIncludedFilesNameTheFileAsWritten)
{
    TempDir dir;
    Result run = assemble({{"src/main.asm", " nop\n include \"sub/x.inc\"\nx=1\n"},
                        {"src/sub/x.inc", " nop\n 5\n"}},
                       spine::Options{0, false, "src/main.asm", {}});
    EXPECT_EQ(run.messages, "sub/x.inc:2: error: Syntax error\n"
                            "src/main.asm:3: error: Syntax error\n");
}

TEST(SourceCache, CachedContextReadsEachFileOnceAndKeepsItsLines)
{
    TempDir dir;
    spine::Options options;
    options.flags = ASM_OPT_CACHE_SOURCES;
    Result run = assemble({{"main.asm", "a: include \"x.inc\"\n include \"x.inc\"\n jr a\n"}, {"x.inc", " nop\n"}},
                       options);
    EXPECT_EQ(run.errors, 0) << run.messages;
    EXPECT_EQ(run.passes, 3);
    EXPECT_EQ(run.image, bytes({0, 0, 0x18, 0xFC}));
}

TEST(SourceCache, FramesReadFromTheCacheAndThePushedNameIsTheKey)
{
    TempDir dir;
    write_file("main.asm", " nop\n");
    AsmOutputs out{};
    AsmContext *ctx = asm_context_new(ASM_OPT_CACHE_SOURCES, &out);
    ASSERT_EQ(asm_push_source(ctx, "main.asm", 1), 0);
    EXPECT_EQ(ctx->sources->file, nullptr);
    ASSERT_NE(ctx->sources->cached, nullptr);
    EXPECT_EQ(ctx->sources->cached->count, 1);
    EXPECT_EQ(ctx->sources->cached->capacity, 64);
    CachedFile *cached = ctx->sources->cached;
    EXPECT_EQ(ctx->files[asm_hash("main.asm")], cached);
    asm_pop_source(ctx);
    std::remove("main.asm");
    ASSERT_EQ(asm_push_source(ctx, "main.asm", 1), 0) << "replayed although the file is gone";
    EXPECT_EQ(ctx->sources->cached, cached);
    int from_file = 1;
    char *line = asm_fetch_line(ctx, ctx->sources, &from_file);
    EXPECT_STREQ(line, " nop\n");
    EXPECT_EQ(from_file, 0);
    EXPECT_EQ(asm_fetch_line(ctx, ctx->sources, &from_file), nullptr);
    EXPECT_EQ(ctx->sources->line, 2);
    asm_pop_source(ctx);
    EXPECT_EQ(asm_push_source(ctx, "other.asm", 1), 1);
    EXPECT_EQ(ctx->sources, nullptr);
    asm_context_free(ctx);
}

} // namespace

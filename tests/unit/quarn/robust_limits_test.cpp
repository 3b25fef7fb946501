// Hostile sources end with a clear error, never with a lost byte, a huge
// image, an endless pass or an exhausted memory: the image span and top
// address rules, the Z80's addresses under ASM_OPT_Z80_ADDRESSES, include
// nesting and includes per pass, the size of one pass, sources that are
// directories or shrink while read, and the comma list walk that long lists
// rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm/engine/internal.h"
#include "asm/z80/z80.h"
#include "assemble_run.h"

namespace {

constexpr const char *TOO_FAR =
    "error: Address %s is too far from the rest of the image (more than 16 MiB)\n";

std::string too_far(const char *where, const char *address)
{
    char text[200];
    std::snprintf(text, sizeof text, TOO_FAR, address);
    return std::string(where) + ": " + text;
}

struct ImageCase {
    const char *source;
    const char *messages;  // exact standard error
    int32_t start, end;    // the image when there is no error
};

TEST(RobustImage, SpanAndTopAddressRules)
{
    const std::string far0 = too_far("main.asm:4", "0h");
    const std::string far1m = too_far("main.asm:4", "1000000h");
    const std::string far2m = too_far("main.asm:4", "2000000h");
    const ImageCase cases[] = {
        // Known loss before: the top byte vanished and the next one wrapped.
        {"\torg 7FFFFFFFh\n\tdb 1,2\n",
         "main.asm:2: error: Address 7FFFFFFFh is past the last address an image can hold\n", 0, 0},
        // Known before: a 2 GiB image, then "Out of memory".
        {"\torg 7FFFFFF0h\n\tdb 1\n\torg 0\n\tdb 2\n", far0.c_str(), 0, 0},
        {"\torg 0\n\tdb 1\n\torg 1000000h\n\tdb 2\n", far1m.c_str(), 0, 0},
        {"\torg 1000000h\n\tdb 1\n\torg 0\n\tdb 2\n", far0.c_str(), 0, 0},
        // Only the first refused byte is reported; the assembly fails.
        {"\torg 0\n\tdb 1\n\torg 2000000h\n\tdb 2,3\n\tdb 4\n", far2m.c_str(), 0, 0},
        // The largest images that are allowed.
        {"\torg 7FFFFFFEh\n\tdb 1\n", "", 0x7FFFFFFE, 0x7FFFFFFF},
        {"\torg 0\n\tdb 1\n\torg 0FFFFFFh\n\tdb 2\n", "", 0, 0x1000000},
        {"\torg 1000000h\n\tdb 1\n\torg 1\n\tdb 2\n", "", 1, 0x1000001},
        {"\torg -2\n\tdb 1,2,3\n", "", -2, 1},
    };
    for (const ImageCase &c : cases) {
        SCOPED_TRACE(c.source);
        AssembleRun run = assemble_text(c.source);
        EXPECT_EQ(run.messages, c.messages);
        if (c.messages[0] != '\0') {
            EXPECT_EQ(run.errors, 1);
            continue;
        }
        EXPECT_EQ(run.errors, 0);
        ASSERT_TRUE(run.has_image);
        EXPECT_EQ(run.start, c.start);
        EXPECT_EQ(run.end, c.end);
    }
}

TEST(RobustImage, SixteenMebibytesHoldBothEndsAndFillBetween)
{
    AssembleRun run = assemble_text("\torg 0\n\tdb 1\n\torg 0FFFFFFh\n\tdb 2\n");
    ASSERT_EQ(run.image.size(), 0x1000000u);
    EXPECT_EQ(run.image.front(), 1);
    EXPECT_EQ(run.image.back(), 2);
    EXPECT_EQ(run.image[0x800000], 0xFF);
}

TEST(RobustImage, IncbinOutOfReachIsReportedOnceNotAsUnreadable)
{
    AssembleRun run = assemble_files(
        {{"main.asm", "\torg 0\n\tdb 1\n\torg 2000000h\n\tincbin \"b.bin\"\n"}, {"b.bin", "abcd"}});
    EXPECT_EQ(run.messages, too_far("main.asm:4", "2000000h"));
    EXPECT_EQ(run.errors, 1);
}

// With ASM_OPT_Z80_ADDRESSES (quarn's assemblies) a byte placed or
// reserved above FFFFh is an error, reported once, at its line, with a note
// at the `org` that set the counter; the counter may reach 10000h, and
// addresses below 0 are allowed.
TEST(RobustImage, Z80AddressesEndAtFFFFh)
{
    struct Z80Case {
        std::map<std::string, std::string> files;
        uint32_t flags;
        std::string messages;  // exact standard error
        int32_t start, end;    // the image when there is no error (none when equal)
    };
    constexpr uint32_t Z80 = ASM_OPT_Z80_ADDRESSES;
    constexpr const char *PAST =
        ": error: Address 10000h is past FFFFh, the last address of the Z80\n";
    const std::string past2 = std::string("main.asm:2") + PAST;
    const std::string past3 = std::string("main.asm:3") + PAST;
    const std::string fff0 =
        past2 + "main.asm:1: note: the location counter was set to FFF0h here\n";
    const Z80Case cases[] = {
        // The last byte at FFFFh; then $ is 10000h, and an org there places nothing.
        {{{"main.asm", "\torg 0FFFDh\n\tdb 1,2,3\n\tds 0\n\torg 10000h\n"}},
         Z80,
         "",
         0xFFFD,
         0x10000},
        {{{"main.asm", "\torg 0FFF0h\n\tds 16\n"}}, Z80, "", 0, 0},
        // A line whose bytes cross FFFFh; the bytes after it are not reported again.
        {{{"main.asm", "\torg 0FFFEh\n\tdb 1,2,3\n\tdb 4\n"}},
         Z80,
         past2 + "main.asm:1: note: the location counter was set to FFFEh here\n",
         0,
         0},
        {{{"main.asm", "\torg 0FFF0h\n\tds 20\n\tdb 1\n"}}, Z80, fff0, 0, 0},
        {{{"main.asm", "\torg 0FFF0h\n\tds.w 9\n"}}, Z80, fff0, 0, 0},
        {{{"main.asm", "\torg 0FFF0h\n\talign 20000h\n"}}, Z80, fff0, 0, 0},
        // An incbin'd file that would cross FFFFh is not reported as unreadable.
        {{{"main.asm", "\torg 0FFF0h\n\tincbin \"b.bin\"\n"}, {"b.bin", std::string(20, 'x')}},
         Z80,
         fff0,
         0,
         0},
        // Addresses below 0 are no error: the image grows downward to them.
        {{{"main.asm", "\torg -2\n\tdb 1\n"}}, Z80, "", -2, -1},
        {{{"main.asm", "\tdb 1\n\tds.w -1\n\tdb 9\n"}}, Z80, "", -1, 1},
        {{{"main.asm", "\torg -3\n\tdb 1\n\talign 4\n"}}, Z80, "", -3, -2},
        // Without an org there is no note; an org in an included file is named.
        {{{"main.asm", "\tds 0FFFFh\n\tdb 1,2\n"}}, Z80, past2, 0, 0},
        {{{"main.asm", "\tinclude \"org.inc\"\n\tnop\n\tdb 1,2\n"}, {"org.inc", "\torg 0FFFEh\n"}},
         Z80,
         past3 + "org.inc:1: note: the location counter was set to FFFEh here\n",
         0,
         0},
        // A banked image keeps its banks above the 16 bits.
        {{{"main.asm", "\torg 14000h\n\tdb 1\n"}}, Z80 | ASM_OPT_BANKED, "", 0x4000, 0x4001},
    };
    for (const Z80Case &c : cases) {
        SCOPED_TRACE(c.files.at("main.asm"));
        spine::TempDir dir;
        spine::Options options;
        options.flags = c.flags;
        AssembleRun run = spine::assemble(c.files, options);
        EXPECT_EQ(run.messages, c.messages);
        EXPECT_EQ(run.errors, c.messages.empty() ? 0 : 1);
        if (!c.messages.empty() || c.start == c.end)
            continue;
        ASSERT_TRUE(run.has_image);
        EXPECT_EQ(run.start, c.start);
        EXPECT_EQ(run.end, c.end);
    }
}

// A chain main.asm -> n1.inc -> ... -> n<depth>.inc, each file one byte.
std::map<std::string, std::string> include_chain(int depth)
{
    std::map<std::string, std::string> files;
    files["main.asm"] = "\tdb 0\n\tinclude \"n1.inc\"\n";
    for (int i = 1; i <= depth; ++i) {
        std::string text = "\tdb " + std::to_string(i) + "\n";
        if (i < depth)
            text += "\tinclude \"n" + std::to_string(i + 1) + ".inc\"\n";
        files["n" + std::to_string(i) + ".inc"] = text;
    }
    return files;
}

TEST(RobustInclude, SixtyFourNestedFilesAreAllowed)
{
    AssembleRun run = assemble_files(include_chain(63));
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(run.image.size(), 64u);
    EXPECT_EQ(run.image.back(), 63);
}

TEST(RobustInclude, TheSixtyFifthNestedFileIsRefused)
{
    AssembleRun run = assemble_files(include_chain(64));
    EXPECT_EQ(run.messages, "n63.inc:2: error: Include nesting too deep (more than 64 files)\n");
    EXPECT_EQ(run.errors, 1);
}

TEST(RobustInclude, AFileThatIncludesItselfEndsWithOneError)
{
    AssembleRun run = assemble_text("\tdb 1\n\tinclude \"main.asm\"\n");
    EXPECT_EQ(run.messages, "main.asm:2: error: Include nesting too deep (more than 64 files)\n");
    EXPECT_EQ(run.errors, 1);
    EXPECT_EQ(run.passes, 1);
}

TEST(RobustInclude, IncludesPerPassAreCounted)
{
    std::string main;
    for (int i = 0; i < ASM_MAX_PASS_INCLUDES + 10; ++i)
        main += "\tinclude \"e.inc\"\n";
    AssembleRun run = assemble_files({{"main.asm", main}, {"e.inc", ""}});
    EXPECT_EQ(run.messages, "main.asm:" + std::to_string(ASM_MAX_PASS_INCLUDES + 1) +
                                ": error: Maximum number of includes per pass exceeded (65536)\n");
    EXPECT_EQ(run.errors, 1);
}

TEST(RobustInclude, AFileThatIncludesItselfTwiceAtEveryLevelStops)
{
    AssembleRun run = assemble_text(
        "d .set d+1\n\tif d < 60\n\tinclude \"main.asm\"\n\tinclude \"main.asm\"\n\tendif\nd .set d-1\n");
    const std::string message = ": error: Maximum number of includes per pass exceeded (65536)\n";
    EXPECT_TRUE(run.messages == "main.asm:3" + message || run.messages == "main.asm:4" + message)
        << run.messages;
    EXPECT_EQ(run.errors, 1);
}

constexpr const char *PASS_TOO_LARGE =
    "error: Maximum source size per pass exceeded (16777216 lines or 256 MiB of text)\n";

TEST(RobustPass, MacrosThatDoubleAtEveryLevelStopAtTheLineLimit)
{
    std::string source = "m0 macro\n\tnop\n\tendm\n";
    for (int i = 1; i <= 30; ++i)
        source += "m" + std::to_string(i) + " macro\n\tm" + std::to_string(i - 1) + "\n\tm" +
                  std::to_string(i - 1) + "\n\tendm\n";
    source += "\tm30\n\tnop\n";
    int call_line = 3 + 30 * 4 + 1;
    AssembleRun run = assemble_text(source);
    EXPECT_EQ(run.messages, "main.asm:" + std::to_string(call_line) + ": " + PASS_TOO_LARGE);
    EXPECT_EQ(run.errors, 1);
    EXPECT_EQ(run.passes, 1);
}

TEST(RobustPass, AnArgumentThatDoublesAtEveryLevelStopsAtTheTextLimit)
{
    AssembleRun run = assemble_text("m macro x\n\tm x x\n\tendm\n\tm a\n");
    EXPECT_EQ(run.messages, std::string("main.asm:4: ") + PASS_TOO_LARGE);
    EXPECT_EQ(run.errors, 1);
}

// Counts the lines of a text.
size_t lines_of(const std::string &text)
{
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// Every error of a pass is reported and counted, however many there are:
// the limits on lines and text per pass bound them.
TEST(RobustPass, EveryErrorOfAPassIsReported)
{
    std::string source;
    for (int i = 0; i < 1100; ++i)
        source += "\tbad\n";
    AssembleRun run = assemble_text(source);
    EXPECT_EQ(run.errors, 1100);
    EXPECT_EQ(lines_of(run.messages), 1100u);
    const std::string last = "main.asm:1100: error: Unknown instruction 'bad'\n";
    ASSERT_GE(run.messages.size(), last.size());
    EXPECT_EQ(run.messages.substr(run.messages.size() - last.size()), last);
    const std::string first = "main.asm:1: error: Unknown instruction 'bad'\n";
    EXPECT_EQ(run.messages.substr(0, first.size()), first);
}

TEST(RobustPass, AnExpansionThatFailsOnEveryLineReportsEveryLine)
{
    std::string source = "m macro\n";
    for (int i = 0; i < 2000; ++i)
        source += "\tbad\n";
    source += "\tendm\n\tm\n\tm\n";
    AssembleRun run = assemble_text(source);
    EXPECT_EQ(run.errors, 4000);
    EXPECT_EQ(lines_of(run.messages), 4000u);
    const std::string last = "main.asm:2004: error: Unknown instruction 'bad'\n";
    ASSERT_GE(run.messages.size(), last.size());
    EXPECT_EQ(run.messages.substr(run.messages.size() - last.size()), last);
    const std::string first = "main.asm:2003: error: Unknown instruction 'bad'\n";
    EXPECT_EQ(run.messages.substr(0, first.size()), first);
}

TEST(RobustSource, DirectoriesAreFilesThatCannotBeRead)
{
    AssembleRun run = assemble_files(
        {{"main.asm", "\tinclude \"sub\"\n\tincbin \"sub\"\n\tinclude <sub>\n"}, {"sub/keep", ""}});
    EXPECT_EQ(run.messages, "main.asm:1: error: Cannot read file 'sub'\n"
                            "main.asm:2: error: Cannot read file 'sub'\n"
                            "main.asm:3: error: Cannot read file 'sub'\n");
    EXPECT_EQ(run.errors, 3);

    AssembleRun main = assemble_files({{"sub/keep", ""}}, {}, "sub");
    EXPECT_EQ(main.messages, "Error: Cannot read file 'sub'\n");
    EXPECT_EQ(main.errors, 1);
    EXPECT_EQ(main.passes, 0);
}

// The bytes of an incbin'd file are read once: a file that shrinks after it
// was sized still gives the bytes it had.
TEST(RobustSource, AFileThatShrinksAfterSizingGivesTheBytesItHad)
{
    namespace fs = std::filesystem;
    fs::path dir = test_temp_dir("quarn-shrink");
    std::string path = (dir / "b.bin").string();
    std::ofstream(path, std::ios::binary) << std::string(100, 'x');
    long size = 0;
    spine::TestRun run;
    ASSERT_EQ(src_file_size(run.sources(), path.c_str(), nullptr, 1, &size), 0);
    EXPECT_EQ(size, 100);
    fs::resize_file(path, 10);
    std::vector<unsigned char> buffer(101, 0);
    EXPECT_EQ(src_read_binary(run.sources(), path.c_str(), nullptr, 1, buffer.data(), size), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 100), std::string(100, 'x'));
    EXPECT_EQ(src_read_binary(run.sources(), path.c_str(), nullptr, 1, buffer.data(), 101), 1)
        << "no byte more than it had";
    run.renew();  // the file is closed, so that it can be removed
    fs::remove_all(dir);
}

// Macros with many parameters find them through an index; the first
// parameter in order that stands at a position still wins.
TEST(RobustMacro, ManyParametersAreReplacedInTheirOrder)
{
    AssembleRun run = assemble_text("m1 macro a, b, c, d, e, f, g, h, i, j, k+1, k\n"
                                    "\tdb a, b, k+1, k, $j, j, a.b\n"
                                    "\tendm\n"
                                    "m2 macro a, b, c, d, e, f, g, h, i, j, k, k+1\n"
                                    "\tdb k+1\n"
                                    "\tendm\n"
                                    "a.b equ 99\n"
                                    "\tm1 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30, 20\n"
                                    "\tm2 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30\n");
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(run.image, bytes({1, 2, 30, 20, 0x10, 10, 99, 21}));
}

// pattern_next_item splits exactly as "*,*" does.
TEST(RobustList, NextItemSplitsAsTheListPattern)
{
    const char *lists[] = {
        "1,2",  " 1 , 2 ", "1",         "",          "   ",          ",",
        "1,",   ",1",      "(1,2),3",   "',',4",     "\",\\\",\",5", "((1,(2)),3) ,4",
        "'a,b", "(1,2",    "a , b , c", "\t1\t,\t2",
    };
    AsmOutputs outputs{};
    AsmContext *ctx = asm_context_new(0, &outputs);
    for (const char *list : lists) {
        SCOPED_TRACE(list);
        char *captures[3];
        int matched = pattern_match(ctx, "*,*", list, captures);
        char *item = nullptr;
        const char *rest = pattern_next_item(ctx, list, &item);
        ASSERT_EQ(matched != 0, rest != nullptr);
        if (matched) {
            EXPECT_STREQ(item, captures[0]);
            EXPECT_STREQ(rest, captures[1]);
        } else {
            EXPECT_EQ(item, nullptr);
        }
        asm_alloc(nullptr, item, 0);
        pattern_free_captures(ctx, captures);
    }
    char *item = reinterpret_cast<char *>(1);
    EXPECT_EQ(pattern_next_item(ctx, nullptr, &item), nullptr);
    EXPECT_EQ(item, nullptr);
    asm_context_free(ctx);
}

}  // namespace

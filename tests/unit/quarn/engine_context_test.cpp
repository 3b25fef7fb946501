// The context and the pass loop: pass counts, the 33-pass limit, errors
// ending the assembly after their pass, the final pass handing back the
// image even with errors, optional result locations, the symbol hand-over
// order, what reaches the listing, and the message buffer of asm_report.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "asm/engine/internal.h"
#include "asm/front/front.h"
#include "capture.h"
#include "common/version.h"
#include "spine_run.h"

namespace {

using spine::assemble;
using spine::assemble_text;
using spine::bytes;
using spine::lst_line;
using spine::Result;
using spine::TempDir;

// A count of passes takes in pass 0 and the final pass, so two is the least a successful assembly
// needs. Without a label nothing asks for another pass in between, and neither an empty source nor
// a lone comment gets by with fewer.
TEST(Passes, WithoutLabelsTwoPasses)
{
    TempDir dir;
    for (const char *source : {"", "; only a comment\n", " nop\n ld a,b\n db 1\n"}) {
        Result run = assemble_text(source);
        EXPECT_EQ(run.passes, 2) << source;
        EXPECT_EQ(run.errors, 0) << run.messages;
    }
}

TEST(Passes, StableLabelsThreePasses)
{
    TempDir dir;
    // The labels are what add the third pass: pass 0 meets later before it is defined, and a
    // further pass has to find every label unmoved before the final one may run.
    Result run = assemble_text("start: nop\n jp later\nlater: jr start\n");
    EXPECT_EQ(run.passes, 3);
    EXPECT_EQ(run.errors, 0) << run.messages;
    // nop takes address 0 and jp addresses 1 to 3, so later is 4 and the jp operand is 04 00, low
    // byte first. jr stands at 4 and counts from the address after itself, 6, so reaching 0 takes
    // -6, which is FA.
    EXPECT_EQ(run.image, bytes({0x00, 0xC3, 0x04, 0x00, 0x18, 0xFA}));
}

TEST(Passes, ValuesThatSettleLateTakeMorePasses)
{
    TempDir dir;
    spine::Options options;
    options.symbols = {"x", "y"};
    // Pass 0: x reads y as 0. Pass 1: x moves to 1. Pass 2: nothing moves.
    Result run = assemble_text("x equ y\ny equ 1\n db x\n", options);
    // The three passes described above settle the values, and the final pass that follows them is
    // the fourth.
    EXPECT_EQ(run.passes, 4);
    EXPECT_EQ(run.values["x"], 1);
    EXPECT_EQ(run.image, bytes({1}));
}

TEST(Passes, ValueThatNeverSettlesHitsTheLimit)
{
    TempDir dir;
    // x grows by one in each pass, so no two passes agree and only the limit ends the loop.
    Result run = assemble_text("x equ x+1\n nop\n");
    EXPECT_EQ(run.passes, 33);
    EXPECT_EQ(run.errors, 1);
    // The return value matches the error count, here and in the tests below that check both. The
    // message carries no file and line, since it belongs to the assembly as a whole.
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.messages, "Error: Maximum number of passes exceeded\n");
    EXPECT_FALSE(run.has_image);
    EXPECT_EQ(run.start, 0);
    EXPECT_EQ(run.end, 0);
}

TEST(Passes, ErrorBeforeTheFinalPassEndsTheAssemblyAfterThatPass)
{
    TempDir dir;
    Result run = assemble_text(" nop\n error \"boom\"\nx=1\n");
    EXPECT_EQ(run.messages, "main.asm:2: error: boom\nmain.asm:3: error: Syntax error\n");
    EXPECT_EQ(run.result, 2);
    EXPECT_EQ(run.errors, 2);
    EXPECT_EQ(run.passes, 1);
    EXPECT_FALSE(run.has_image);
    // With a label the pass also asks for another one: still stops.
    run = assemble_text("a: nop\n error \"boom\"\n");
    EXPECT_EQ(run.passes, 1);
    EXPECT_EQ(run.errors, 1);
}

TEST(Passes, FinalPassErrorsStillHandBackTheImage)
{
    TempDir dir;
    // 300 does not fit in a byte, but this is reported only in the final pass. Had pass 0 reported
    // it, the assembly would have ended with one pass and no image, as in the test above.
    Result run = assemble_text(" nop\n db 300\n nop\n");
    EXPECT_EQ(run.errors, 1) << run.messages;
    EXPECT_EQ(run.passes, 2);
    EXPECT_TRUE(run.has_image);
    EXPECT_EQ(run.start, 0);
    // The rejected db still takes its one byte, so the second nop keeps address 2. The end is
    // exclusive: the image covers addresses 0 to 2.
    EXPECT_EQ(run.end, 3);
}

TEST(Passes, MissingMainSource)
{
    TempDir dir;
    spine::Options options;
    options.main_name = "nope.asm";
    options.listing = true;
    Result run = assemble({}, options);
    EXPECT_EQ(run.messages, "Error: Cannot read file 'nope.asm'\n");
    EXPECT_EQ(run.errors, 1);
    EXPECT_EQ(run.passes, 0);
    EXPECT_FALSE(run.has_image);
    EXPECT_EQ(run.listing, "") << "no pass ran, so no listing was opened";
}

TEST(Passes, ResultLocationsAreOptional)
{
    TempDir dir;
    spine::write_file("main.asm", " nop\n db 300\n");
    AsmOutputs out{};
    // Both output flags are set while the outputs are left empty, so the run also covers having
    // nowhere to send a listing or symbols.
    AsmContext *ctx = asm_context_new(ASM_OPT_LISTING | ASM_OPT_SYMBOLS, &out);
    capture_begin(stderr);
    // With all six result locations null, the return value is the one way left to learn of the
    // error from db 300.
    EXPECT_EQ(asm_assemble(ctx, "main.asm", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              1);
    capture_end(stderr);
    asm_context_free(ctx);
}

TEST(Passes, ResultLocationsAreClearedFirst)
{
    TempDir dir;
    spine::write_file("main.asm", " error \"x\"\n");
    AsmOutputs out{};
    AsmContext *ctx = asm_context_new(0, &out);
    unsigned char dummy = 0;
    // Each result starts at a value the checks below reject, such as an image pointer to a local
    // byte or a count of -1. A location that asm_assemble left untouched on this failing run would
    // therefore show up.
    unsigned char *image = &dummy;
    int32_t start = 5, end = 6;
    int passes = -1, errors = -1, warnings = -1;
    capture_begin(stderr);
    asm_assemble(ctx, "main.asm", &image, &start, &end, &passes, &errors, &warnings);
    capture_end(stderr);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(warnings, 0);
    asm_context_free(ctx);
}

TEST(Passes, CountsAddUpOverAllPasses)
{
    TempDir dir;
    // The warning counts once although a source without labels goes through two passes. The two
    // range errors both count, because the first does not end the final pass.
    Result run = assemble_text(" warning \"w\"\n db 300\n db 400\n");
    EXPECT_EQ(run.warnings, 1);
    EXPECT_EQ(run.errors, 2);
}

TEST(PassListing, FinalPassListingWithSymbolsInBucketOrder)
{
    TempDir dir;
    spine::Options options;
    options.flags = ASM_OPT_LISTING | ASM_OPT_SYMBOLS;
    options.listing = true;
    // The two bytes of ld put the macro call at 8002h. Its single nop is listed on the calling
    // line, not on the line of the body. The included file numbers its own lines from 1, and
    // main.asm then resumes at 11. The twelve db bytes start at 8004h and are listed five to a
    // row, so the next line stands at 8010h.
    Result run = assemble({{"main.asm", " org 8000h\n"
                                        "start: ld a,1\n"
                                        " if 0\n"
                                        " nop\n"
                                        " endif\n"
                                        "m macro\n"
                                        " nop\n"
                                        " endm\n"
                                        " m\n"
                                        " include \"inc.asm\"\n"
                                        " db 1,2,3,4,5,6,7,8,9,10,11,12\n"
                                        "v .set 3\n"
                                        " export start, _Z80\n"},
                           {"inc.asm", "inner: ret\r\n"}},
                          options);
    EXPECT_EQ(run.errors, 0) << run.messages;
    EXPECT_EQ(run.passes, 3);
    // A line is listed with the address in force before it acts, so org 8000h itself shows 0.
    // Skipped lines and macro definitions are listed too, with no bytes.
    std::string expected =
        std::string("Quarn version ") + TOOLCHAIN_VERSION +
        "\nSource File: main.asm\nAssembling for ROM version: T\n\n" +
        lst_line(1, 0, {}, " org 8000h") + lst_line(2, 0x8000, {0x3E, 0x01}, "start: ld a,1") +
        lst_line(3, 0x8002, {}, " if 0") + lst_line(4, 0x8002, {}, " nop") +
        lst_line(5, 0x8002, {}, " endif") + lst_line(6, 0x8002, {}, "m macro") +
        lst_line(7, 0x8002, {}, " nop") + lst_line(8, 0x8002, {}, " endm") +
        lst_line(9, 0x8002, {0x00}, " m") + lst_line(10, 0x8003, {}, " include \"inc.asm\"") +
        lst_line(1, 0x8003, {0xC9}, "inner: ret") +
        "11    00008004 01 02 03 04 05    db 1,2,3,4,5,6,7,8,9,10,11,12\n"
        "               06 07 08 09 0A\n"
        "               0B 0C\n" +
        lst_line(12, 0x8010, {}, "v .set 3") + lst_line(13, 0x8010, {}, " export start, _Z80") +
        // Buckets in rising order: _Z80 242, start 513, _VOLMARK 12137,
        // inner 13737; the set variable v is not handed over.
        "\n"
        "00000001  _Z80\n"
        "00008000  start\n"
        "00000002  _VOLMARK\n"
        "00008003  inner\n";
    EXPECT_EQ(run.listing, expected);
    // The export file follows the bucket order as well, not the order of the export line: _Z80
    // (242) comes before start (513). Values are in hex without padding, after one leading 0.
    EXPECT_EQ(run.exported, "_Z80                     .equ 01h\n"
                            "start                    .equ 08000h\n");
}

TEST(PassListing, SymbolsOfOneBucketAreHandedOverNewestFirst)
{
    TempDir dir;
    spine::Options options;
    options.flags = ASM_OPT_SYMBOLS;
    options.listing = true;
    // "aav" and "abA" share a bucket; "abA" is met first.
    Result run = assemble_text("abA nop\naav nop\n", options);
    // abA is at 0 and aav one byte later at 1, so rising addresses would give the opposite order.
    EXPECT_NE(run.listing.find("00000001  aav\n00000000  abA\n"), std::string::npos) << run.listing;
}

TEST(PassListing, SymbolsAreHandedOverInBucketOrderAcrossTheWholeTable)
{
    TempDir dir;
    spine::Options options;
    options.flags = ASM_OPT_SYMBOLS;
    options.listing = true;
    // Buckets: aoy 0, aoxt 63, aoxu 64, bcpf 127, bcpg 128, anq 16320 and
    // aox 16380 (the last), defined out of order; the predefined _Z80 (242)
    // and _VOLMARK (12137) fall between them.
    ASSERT_EQ(asm_hash("aoy"), 0u);
    ASSERT_EQ(asm_hash("aoxt"), 63u);
    ASSERT_EQ(asm_hash("aoxu"), 64u);
    ASSERT_EQ(asm_hash("bcpf"), 127u);
    ASSERT_EQ(asm_hash("bcpg"), 128u);
    ASSERT_EQ(asm_hash("anq"), 16320u);
    ASSERT_EQ(asm_hash("aox"), 16380u);
    Result run = assemble_text(
        "aox nop\nbcpg nop\naoy nop\naoxu nop\nanq nop\naoxt nop\nbcpf nop\n", options);
    // Each nop takes one byte, so a value tells the place of definition: aox came first with 0 and
    // bcpf last with 6. The listing order follows the buckets alone.
    const std::string symbols = "\n\n"
                                "00000002  aoy\n"
                                "00000005  aoxt\n"
                                "00000003  aoxu\n"
                                "00000006  bcpf\n"
                                "00000001  bcpg\n"
                                "00000001  _Z80\n"
                                "00000002  _VOLMARK\n"
                                "00000004  anq\n"
                                "00000000  aox\n";
    // Without this check a listing shorter than the expected text would make the subtraction below
    // wrap round, and substr would throw.
    ASSERT_GE(run.listing.size(), symbols.size()) << run.listing;
    EXPECT_EQ(run.listing.substr(run.listing.size() - symbols.size()), symbols) << run.listing;
}

TEST(PassListing, WithoutTheFlagsNothingIsListed)
{
    TempDir dir;
    spine::Options options;
    options.listing = true;
    Result run = assemble_text("a: nop\n", options);
    EXPECT_EQ(run.listing, std::string("Quarn version ") + TOOLCHAIN_VERSION +
                               "\nSource File: main.asm\nAssembling for ROM version: T\n\n");
}

TEST(PassListing, FailingPassIsLeftWithItsMessagesAndNoSymbols)
{
    TempDir dir;
    spine::Options options;
    options.flags = ASM_OPT_LISTING | ASM_OPT_SYMBOLS;
    options.listing = true;
    Result run = assemble_text("a: db 1,2,3\n 5\n", options);
    EXPECT_EQ(run.listing, std::string("Quarn version ") + TOOLCHAIN_VERSION +
                               "\nSource File: main.asm\nAssembling for ROM version: T\n\n" +
                               lst_line(1, 0, {}, "a: db 1,2,3") +
                               "*** main.asm:2: error: Syntax error\n" + lst_line(2, 3, {}, " 5"));
}

TEST(PassListing, ALineWhoseBytesAreNotContiguousShowsItsLastRun)
{
    TempDir dir;
    spine::Options options;
    options.flags = ASM_OPT_LISTING;
    options.listing = true;
    Result run = assemble_text("m macro\n db 1\n org 10h\n db 2, 3\n endm\n m\n", options);
    EXPECT_EQ(run.errors, 0) << run.messages;
    EXPECT_NE(run.listing.find(lst_line(6, 0x10, {2, 3}, " m")), std::string::npos) << run.listing;
    ASSERT_EQ(run.image.size(), 0x12u);
    EXPECT_EQ(run.image[0], 1);
    EXPECT_EQ(run.image[0x10], 2);
}

TEST(PassImage, SpaceReservedAfterTheLastByteIsNotPartOfTheImage)
{
    TempDir dir;
    Result run = assemble_text(" nop\n ds 10\n");
    EXPECT_EQ(run.start, 0);
    EXPECT_EQ(run.end, 1);
    // The start follows the first byte written, not the first address used, so space reserved
    // ahead of the nop is left out too.
    run = assemble_text(" ds 2\n nop\n");
    EXPECT_EQ(run.start, 2);
    EXPECT_EQ(run.end, 3);
    run = assemble_text("; nothing\n");
    EXPECT_FALSE(run.has_image);
    EXPECT_EQ(run.start, 0);
    EXPECT_EQ(run.end, 0);
}

class Report : public testing::Test {
  protected:
    AsmOutputs out{};
    AsmContext *ctx = nullptr;
    SourceFrame frame{};
    char name[8] = "inc.asm";
    void SetUp() override
    {
        ctx = asm_context_new(0, &out);
        frame.name = name;
        frame.line = 12;
    }
    void TearDown() override
    {
        // The frame is a member of the fixture and not the context's to release, so it is unlinked
        // before the context is freed.
        ctx->sources = nullptr;
        asm_context_free(ctx);
    }
};

TEST_F(Report, KindsPrefixesAndCounts)
{
    capture_begin(stderr);
    // Reported while ctx->sources is still unset, since this kind of message needs no source line.
    asm_report(ctx, ASM_REPORT_ERROR, "Cannot read file '%s'", "x.asm");
    ctx->sources = &frame;
    asm_report(ctx, ASM_REPORT_LINE_ERROR, "Undefined label '%s'", "foo");
    asm_report(ctx, ASM_REPORT_LINE_WARNING, "%s", "careful");
    EXPECT_EQ(capture_end(stderr), "Error: Cannot read file 'x.asm'\n"
                                   "inc.asm:12: error: Undefined label 'foo'\n"
                                   "inc.asm:12: warning: careful\n");
    EXPECT_EQ(ctx->errors, 2);
    EXPECT_EQ(ctx->warnings, 1);
}

TEST_F(Report, MessagesOfAnyLengthArriveWholeAndCountOnce)
{
    ctx->sources = &frame;
    const std::string prefix = "inc.asm:12: error: ";
    // The prefix has 19 characters and the newline adds one, so a text of 236 makes a line of
    // exactly 256 bytes and one of 492 a line of 512. The lengths crowd around these two sizes,
    // where a fixed buffer would first run out.
    for (size_t n : {1u, 230u, 233u, 234u, 235u, 236u, 237u, 240u, 254u, 255u, 256u, 490u, 491u,
                     492u, 493u, 1000u, 5000u}) {
        std::string text(n, 'm');
        // A different last character shows that the tail arrived and not merely the right number
        // of bytes.
        text.back() = 'z';
        int before = ctx->errors;
        capture_begin(stderr);
        asm_report(ctx, ASM_REPORT_LINE_ERROR, "%s", text.c_str());
        EXPECT_EQ(capture_end(stderr), prefix + text + "\n") << n;
        EXPECT_EQ(ctx->errors, before + 1) << n;
    }
}

TEST_F(Report, LongSourceNameInThePrefix)
{
    std::string long_name(600, 'n');
    // The frame keeps only a pointer, and long_name is gone by the time TearDown runs. That works
    // because TearDown unlinks the frame without reading its name.
    frame.name = long_name.data();
    ctx->sources = &frame;
    capture_begin(stderr);
    asm_report(ctx, ASM_REPORT_LINE_WARNING, "w");
    EXPECT_EQ(capture_end(stderr), long_name + ":12: warning: w\n");
    EXPECT_EQ(ctx->warnings, 1);
}

TEST(Alloc, AllocatesResizesAndReleases)
{
    char *p = static_cast<char *>(asm_alloc(nullptr, nullptr, 4));
    std::memcpy(p, "abc", 4);
    // One function does all the work: a null pointer allocates, a non-null one resizes and keeps
    // the contents, and size 0 releases and returns null. The result must replace p, since the
    // block may move.
    p = static_cast<char *>(asm_alloc(nullptr, p, 4096));
    EXPECT_STREQ(p, "abc");
    EXPECT_EQ(asm_alloc(nullptr, p, 0), nullptr);
    EXPECT_EQ(asm_alloc(nullptr, nullptr, 0), nullptr);
    char *copy = asm_strndup(nullptr, "abcdef", 3);
    EXPECT_STREQ(copy, "abc");
    asm_alloc(nullptr, copy, 0);
}

#if !defined(__SANITIZE_ADDRESS__)
// The engine's allocation ends as every program's does: xmalloc's message
// on standard error, and nothing through the message sink into a listing
// (which, a temporary file, would never reach the user).
TEST(AllocDeathTest, OutOfMemoryEndsWithTheAllocatorMessage)
{
    const size_t huge = SIZE_MAX / 2;
    // EXPECT_DEATH takes a regular expression, hence the escaped parentheses. The closing $ makes
    // the test fail if anything is printed after the message.
    std::string expected = "Out of memory \\(need " + std::to_string(huge) + " bytes\\)\n$";
    EXPECT_DEATH(asm_alloc(nullptr, nullptr, huge), expected);
}
#endif

}  // namespace

// The listing and export callbacks and the message sink: header, line
// layout for 0, 3 and 12 bytes, the symbol section, the export file created
// at the first exported symbol, a listing on standard output showing only
// the final pass, and "*** " copies of messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "asm/engine/engine.h"
#include "asm/front/front.h"
#include "capture.h"
#include "common/version.h"
#include "common/xalloc.h"
#include "spine_run.h"

namespace {

namespace fs = std::filesystem;

// Text that opens a listing, up to and including the blank line before the first listed line. The
// tests compare whole files against it, so its source name and version must stay equal to the ones
// SetUp puts into out.
const std::string HEADER = std::string("Quarn version ") + TOOLCHAIN_VERSION +
                           "\nSource File: game.asm\nAssembling for ROM version: 1.1K\n\n";

// Fixture that calls the listing callbacks directly, without running an assembly. One AsmOutputs
// record is passed to each call and carries the state between them: open stream, paths, failure
// flags and whether the symbol section has begun.
class Listing : public testing::Test {
  protected:
    fs::path dir;
    spine::TestRun run;
    AsmOutputs out{};

    void SetUp() override
    {
        dir = test_temp_dir("quarn-listing");
        out.run = &run.run;
        out.source = "game.asm";
        out.version = "1.1K";
        // Both paths are heap copies because some tests release one with xmalloc(p, 0) and put
        // another in its place; TearDown then releases whichever copy is there.
        out.lst_path = xstrdup((dir / "game-1.1K.lst").string().c_str());
        out.exp_path = xstrdup((dir / "game-1.1K.exp").string().c_str());
    }
    void TearDown() override
    {
        // This is often the second call, since listing() has already closed the streams. Both
        // functions it uses therefore have to accept being called again with nothing left to do.
        close_streams();
        xmalloc(out.lst_path, 0);
        xmalloc(out.exp_path, 0);
        fs::remove_all(dir);
    }
    // Ends the version and puts its files into place, as a run does.
    void close_streams()
    {
        // The stream has to be ended before finish_outputs, which moves the finished text to its
        // path.
        listing_end(&out);
        finish_outputs(&run.run);
    }
    // Ends the version and returns the listing's text. Call it after the last line, symbol or
    // message of a test. It also puts the export file into place, so that file is read only
    // afterwards.
    std::string listing()
    {
        close_streams();
        return test_read_text(out.lst_path);
    }
};

TEST_F(Listing, HeaderThenLinesWithZeroThreeAndTwelveBytes)
{
    listing_begin_pass(2, 1, &out);
    ASSERT_NE(out.listing_file, nullptr);
    const unsigned char bytes[12] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                     0x06, 0x07, 0x08, 0x09, 0xAB, 0xCD};
    // The four calls end their text in four ways: "\r\n", "\n", a lone "\r" and nothing. Each has
    // to come out with exactly one "\n".
    listing_line(7, "start:\r\n", 0xE34F, 0, nullptr, ASM_LINE_OTHER, "", &out);
    listing_line(8, " ld a,1\n", 0xE34F, 3, bytes, ASM_LINE_INSTRUCTION, "", &out);
    listing_line(123456, " db 0,1,2,3,4,5,6,7,8,9,0abh,0cdh\r", 0x8000, 12, bytes,
                 ASM_LINE_DIRECTIVE, "", &out);
    listing_line(10, " db 1,2,3,4,5", 0x800C, 5, bytes, ASM_LINE_DIRECTIVE, "", &out);
    // Prefix (14 columns), five byte columns of 3, a 3-space separator, the text.
    const std::string no_bytes(18, ' ');
    EXPECT_EQ(listing(), HEADER + "7     0000E34F" + no_bytes + "start:\n" + "8     0000E34F" +
                             " 00 01 02" + "      " + "   " + " ld a,1\n" + "123456 00008000" +
                             " 00 01 02 03 04" + "   " + " db 0,1,2,3,4,5,6,7,8,9,0abh,0cdh" +
                             "\n" + std::string(14, ' ') + " 05 06 07 08 09" + "\n" +
                             std::string(14, ' ') + " AB CD\n" + "10    0000800C" +
                             " 00 01 02 03 04" + "   " + " db 1,2,3,4,5\n");
}

TEST_F(Listing, LineNumbersAreLeftAlignedInFiveColumnsLikePrintf)
{
    // Values on both sides of each change in digit count that matters to a five-column field, and
    // both ends of int. The lowest is written as a subtraction because 2147483648 does not fit an
    // int.
    const int numbers[] = {0,     1,      9,          10,   42,   99,    100,
                           101,   999,    1000,       1009, 9999, 10000, 10203,
                           99999, 100000, 2147483647, -1,   -10,  -9999, -2147483647 - 1};
    listing_begin_pass(0, 1, &out);
    std::string expected = HEADER;
    for (int number : numbers) {
        listing_line(number, "x\n", 0, 0, nullptr, ASM_LINE_OTHER, "", &out);
        char prefix[16];
        // The C library's own formatting gives the expected prefix: 42 becomes "42" and three
        // spaces, while 100000 keeps its six digits and is not cut.
        std::snprintf(prefix, sizeof prefix, "%-5d", number);
        expected += prefix + std::string(" 00000000") + std::string(18, ' ') + "x\n";
    }
    EXPECT_EQ(listing(), expected);
}

TEST_F(Listing, BytesNotYetKnownShowAsXX)
{
    listing_begin_pass(0, 1, &out);
    // A null byte pointer with a count of 6 still reserves the room: five XX on the first row and
    // one on the next, the same layout as known bytes.
    listing_line(1, " dw 1,2,3\n", 0, 6, nullptr, ASM_LINE_DIRECTIVE, "", &out);
    EXPECT_EQ(listing(), HEADER + "1     00000000 XX XX XX XX XX   " + " dw 1,2,3" + "\n" +
                             std::string(14, ' ') + " XX\n");
}

TEST_F(Listing, AddressesAndValuesAreThirtyTwoBitTwosComplement)
{
    listing_begin_pass(0, 1, &out);
    listing_line(1, "x\n", -1, 0, nullptr, ASM_LINE_OTHER, "", &out);
    listing_symbol("minus", -1, ASM_SYMBOL_EXPORTED, &out);
    listing_symbol("low", INT32_MIN, ASM_SYMBOL_EXPORTED, &out);
    EXPECT_EQ(listing(), HEADER + "1     FFFFFFFF" + std::string(18, ' ') +
                             "x\n"
                             "\n"
                             "FFFFFFFF  minus\n"
                             "80000000  low\n");
    // The export file holds a "0", the value in hex without padding, and "h". The leading 0 keeps
    // a value such as FFFFFFFFh from starting with a letter, where an assembler would take it for
    // a name.
    EXPECT_EQ(test_read_text(out.exp_path), "minus                    .equ 0FFFFFFFFh\n"
                                            "low                      .equ 080000000h\n");
}

TEST_F(Listing, SymbolSectionAndExportFile)
{
    listing_begin_pass(0, 1, &out);
    // Flags of 0 mean not exported: the symbol goes into the listing but not into the export file.
    // The first symbol of either sort also writes the blank line that opens the section.
    listing_symbol("_Z80", 1, 0, &out);
    EXPECT_FALSE(fs::exists(out.exp_path)) << "created before an exported symbol";
    listing_symbol("entry", 0xC000, ASM_SYMBOL_EXPORTED, &out);
    listing_symbol("zero", 0, ASM_SYMBOL_EXPORTED, &out);
    listing_symbol("a_name_longer_than_twenty_four", 0x1F, ASM_SYMBOL_EXPORTED, &out);
    listing_symbol("local", 5, 0, &out);
    EXPECT_EQ(listing(), HEADER + "\n"
                                  "00000001  _Z80\n"
                                  "0000C000  entry\n"
                                  "00000000  zero\n"
                                  "0000001F  a_name_longer_than_twenty_four\n"
                                  "00000005  local\n");
    // Names are padded to 24 columns and followed by one space. The 30-character name is written
    // whole and still gets its space. Zero comes out as "00h": the fixed 0, then the digit 0.
    EXPECT_EQ(test_read_text(out.exp_path), "entry                    .equ 0C000h\n"
                                            "zero                     .equ 00h\n"
                                            "a_name_longer_than_twenty_four .equ 01Fh\n");
}

TEST_F(Listing, NoExportedSymbolNoExportFile)
{
    listing_begin_pass(0, 1, &out);
    listing_symbol("a", 1, 0, &out);
    // The outputs are finished before the check, because a file reaches its path only then.
    close_streams();
    EXPECT_FALSE(fs::exists(out.exp_path));
}

TEST_F(Listing, EachPassRewritesTheFileAndAHeaderRestartsTheSymbolSection)
{
    listing_begin_pass(0, 0, &out);
    listing_line(1, "first pass\n", 0, 0, nullptr, ASM_LINE_OTHER, "", &out);
    // The first pass is made longer than the final one so that text left over from it would show
    // at the end of the file.
    listing_line(2, "a first pass is longer than the final one\n", 0, 0, nullptr, ASM_LINE_OTHER,
                 "", &out);
    listing_symbol("early", 1, 0, &out);
    listing_begin_pass(1, 1, &out);
    // The flag has to be cleared with each new header. Otherwise the symbols of the final pass
    // would follow its lines without the blank line between them.
    EXPECT_FALSE(out.symbols_started);
    listing_line(1, "final pass\n", 0, 0, nullptr, ASM_LINE_OTHER, "", &out);
    listing_symbol("s", 2, 0, &out);
    EXPECT_EQ(listing(),
              HEADER + "1     00000000" + std::string(18, ' ') + "final pass\n\n00000002  s\n");
}

TEST_F(Listing, WithoutAnOpenListingLinesAndSymbolsWriteNothing)
{
    // No pass has begun, so listing_file is still null and both calls must return without opening
    // anything.
    listing_line(1, "x\n", 0, 0, nullptr, ASM_LINE_OTHER, "", &out);
    listing_symbol("a", 1, 0, &out);
    EXPECT_FALSE(fs::exists(out.lst_path));
}

TEST_F(Listing, ListingOnStandardOutputShowsOnlyTheFinalPass)
{
    xmalloc(out.lst_path, 0);
    out.lst_path = xstrdup("-");
    // Capturing starts before the first pass so that a header printed too early would be caught as
    // well.
    capture_begin(stdout);
    listing_begin_pass(0, 0, &out);
    // Standard output cannot be rewound, so a pass that is not final gets no stream at all, and
    // its lines are dropped like those of a listing that was never opened.
    EXPECT_EQ(out.listing_file, nullptr);
    listing_line(1, "not shown\n", 0, 0, nullptr, ASM_LINE_OTHER, "", &out);
    listing_begin_pass(1, 0, &out);
    listing_line(1, "not shown\n", 0, 0, nullptr, ASM_LINE_OTHER, "", &out);
    listing_begin_pass(2, 1, &out);
    EXPECT_EQ(out.listing_file, stdout);
    listing_line(1, "shown\n", 0, 0, nullptr, ASM_LINE_OTHER, "", &out);
    listing_symbol("s", 3, 0, &out);
    // Text still in the stdio buffer has to be flushed before the capture ends, or it would be
    // missing from it.
    std::fflush(stdout);
    std::string text = test_as_text(capture_end(stdout));
    // Clears the stream so that TearDown's listing_end does not find stdout there.
    out.listing_file = nullptr;
    EXPECT_EQ(text, HEADER + "1     00000000" + std::string(18, ' ') + "shown\n\n00000003  s\n");
}

TEST_F(Listing, AListingThatCannotBeOpenedIsReportedOnceAndNotRetried)
{
    xmalloc(out.lst_path, 0);
    // The directory "missing" is never created, so opening the file fails on any system.
    out.lst_path = xstrdup((dir / "missing" / "x.lst").string().c_str());
    capture_begin(stderr);
    listing_begin_pass(0, 0, &out);
    listing_begin_pass(1, 1, &out);
    std::string err = capture_end(stderr);
    EXPECT_TRUE(out.listing_failed);
    EXPECT_EQ(out.listing_file, nullptr);
    // Two passes were begun but the text holds one message: the first failure sets listing_failed,
    // and the second pass sees it and stays quiet.
    EXPECT_EQ(err, std::string(out.lst_path) + ": No such file or directory\n");
}

TEST_F(Listing, AnExportFileThatCannotBeOpenedIsReportedOnce)
{
    xmalloc(out.exp_path, 0);
    out.exp_path = xstrdup((dir / "missing" / "x.exp").string().c_str());
    capture_begin(stderr);
    // No listing is open here. The export file depends on exported symbols alone, and
    // export_failed keeps the second symbol from trying again.
    listing_symbol("a", 1, ASM_SYMBOL_EXPORTED, &out);
    listing_symbol("b", 2, ASM_SYMBOL_EXPORTED, &out);
    std::string err = capture_end(stderr);
    EXPECT_TRUE(out.export_failed);
    EXPECT_EQ(err, std::string(out.exp_path) + ": No such file or directory\n");
}

// The listing file of a version whose assembly ends with the given pass
// (final or not), after an earlier pass that the given one replaces.
template <typename Lines>
std::string listing_ending_with(const fs::path &dir, int final, Lines lines)
{
    // Each call has a run and a record of its own. A run remembers the messages it has shown, so a
    // shared one would hold back the second call's messages and the two texts would differ.
    spine::TestRun run;
    AsmOutputs out{};
    out.run = &run.run;
    out.source = "game.asm";
    out.version = "1.1K";
    std::string path = (dir / ("ended-" + std::to_string(final) + ".lst")).string();
    out.lst_path = xstrdup(path.c_str());
    // The buffer lives on this function's stack while the record points to it, so listing_end must
    // be called before returning. At 4096 bytes it is far smaller than the long pass written by
    // the test below.
    char buffer[4096];
    out.listing_buffer = buffer;
    out.listing_buffer_size = sizeof buffer;
    capture_begin(stderr);
    listing_begin_pass(0, 0, &out);
    // This line and the message after it belong to the replaced pass, so neither may appear in the
    // returned text.
    listing_line(1, "replaced by the next pass\n", 0, 0, nullptr, ASM_LINE_OTHER, "", &out);
    asm_message_sink("replaced too", &out);
    listing_begin_pass(1, final, &out);
    lines(&out);
    capture_end(stderr);
    listing_end(&out);
    finish_outputs(&run.run);
    xmalloc(out.lst_path, 0);
    return test_read_text(path);
}

TEST_F(Listing, AnAssemblyEndedByAnEarlierPassLeavesThatPassAsAFinalOneWould)
{
    const unsigned char bytes[7] = {1, 2, 3, 4, 5, 6, 7};
    // One pass with the cases that could differ between held and directly written text: a "\r"
    // inside a line, a missing line end, bytes on two rows, address -1, and messages both between
    // lines and at the end.
    auto pass = [&](AsmOutputs *o) {
        listing_line(1, "start:\r\n", 0xC000, 0, nullptr, ASM_LINE_OTHER, "", o);
        asm_message_sink("game.asm:1: error: Syntax error", o);
        listing_line(2, " a line\rwith a break\n", 0xC000, 0, nullptr, ASM_LINE_OTHER, "", o);
        listing_line(3, " db 1,2,3,4,5,6,7", 0xC000, 7, bytes, ASM_LINE_DIRECTIVE, "", o);
        listing_line(4, " last", -1, 0, nullptr, ASM_LINE_OTHER, "", o);
        asm_message_sink("Maximum number of passes exceeded", o);
    };
    std::string final_text = listing_ending_with(dir, 1, pass);
    EXPECT_EQ(final_text.substr(0, HEADER.size() + 6), HEADER + "1     ");
    EXPECT_NE(final_text.find("*** Maximum number of passes exceeded\n"), std::string::npos);
    EXPECT_EQ(listing_ending_with(dir, 0, pass), final_text);

    // A long pass is held whole, its text and messages as they came.
    auto long_pass = [](bool held) {
        // The argument is what listing_holding should be once the pass is written but not yet
        // ended: false for a final pass, true for an earlier one.
        return [held](AsmOutputs *o) {
            std::string text(60, 'x');
            for (int i = 1; i <= 30000; ++i) {
                listing_line(i, (text + "\n").c_str(), i, 0, nullptr, ASM_LINE_OTHER, "", o);
                if (i % 1000 == 0)
                    asm_message_sink(("message " + std::to_string(i)).c_str(), o);
            }
            EXPECT_EQ(o->listing_holding, held) << "a pass before the final one is held whole";
        };
    };
    std::string long_final = listing_ending_with(dir, 1, long_pass(false));
    // Each line takes 14 + 18 + 60 + 1 = 93 bytes, so 30000 lines make 2790000, above the 2097152
    // checked here. This keeps the test large if the loop is changed.
    EXPECT_GT(long_final.size(), size_t{2} << 20);
    EXPECT_EQ(listing_ending_with(dir, 0, long_pass(true)), long_final);
}

TEST_F(Listing, MessageSinkWritesStandardErrorAndTheOpenListing)
{
    capture_begin(stderr);
    // No listing is open yet, so this goes to standard error alone. The null record below is
    // accepted in the same way, and neither message appears in the listing.
    asm_message_sink("before any listing", &out);
    listing_begin_pass(0, 1, &out);
    asm_message_sink("main.asm:3: error: Syntax error", &out);
    asm_message_sink("no record", nullptr);
    std::string err = capture_end(stderr);
    EXPECT_EQ(err, "before any listing\nmain.asm:3: error: Syntax error\nno record\n");
    EXPECT_EQ(listing(), HEADER + "*** main.asm:3: error: Syntax error\n");
}

// A message shown by one version is not shown again by the next, and is
// remembered once.
TEST_F(Listing, AMessageIsShownByTheFirstVersionAlone)
{
    capture_begin(stderr);
    for (int version = 0; version < 2; ++version) {
        // Only the version number changes between the rounds. The run and its messages_shown stay,
        // and that is how the second version recognises the text.
        run.run.version_number = version;
        asm_message_sink("game.asm:1: error: Syntax error", &out);
    }
    std::string err = capture_end(stderr);
    EXPECT_EQ(err, "game.asm:1: error: Syntax error\n");
    EXPECT_EQ(run.run.messages_shown.size(), 1u);
}

}  // namespace

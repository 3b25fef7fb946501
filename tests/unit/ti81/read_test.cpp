// Reading program records: the record fields, the 0 after the tokens, the
// validity flag, and the ends of an input (exhausted, cut short, bytes that
// are no program); and a run whose listing cannot be written to standard
// output.
#include "capture.h"
#include "common/xalloc.h"
#include "ti81/prg.h"
#include "ti81/read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_system.h"

namespace {

// The tokens go to prg_write as its prefix, with an empty body, so a record is 22 bytes plus the
// tokens: a 20-byte header, the tokens, then a two-byte checksum. Three tokens give 25 bytes.
std::vector<unsigned char> record(const char *name, const std::vector<unsigned char> &tokens)
{
    std::string bytes = capture_written([&](FILE *stream) {
        EXPECT_EQ(prg_write(stream, name, tokens.data(), tokens.size(), nullptr, 0), 0);
    });
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The caller closes the stream.
FILE *input_of(const std::vector<unsigned char> &bytes)
{
    FILE *stream = plat_scratch_stream();
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    // Writing leaves the position at the end, and C wants a reposition between writing and reading
    // one stream. Without this the first read would find no record.
    std::rewind(stream);
    return stream;
}

TEST(ReadNextProgram, RecordsInTurnThenExhausted)
{
    std::vector<unsigned char> bytes = record("AB", {0xB7, 0x59, 0xEC});
    std::vector<unsigned char> second = record("Z9", {0xA2, 0x11});
    // Nothing separates the two records, so the first read must stop right after its checksum, at
    // byte 25, for the second to be found.
    bytes.insert(bytes.end(), second.begin(), second.end());
    FILE *input = input_of(bytes);

    capture_begin(stderr);
    ListedProgram program;
    ASSERT_EQ(read_next_program(input, "x.prg", &program), READ_PROGRAM);
    EXPECT_EQ(std::vector<unsigned char>(program.name, program.name + 8),
              (std::vector<unsigned char>{0x59, 0x5A, 0x56, 0x56, 0x56, 0x56, 0x56, 0x56}));
    ASSERT_EQ(program.length, 3u);
    EXPECT_EQ(program.tokens[0], 0xB7);
    EXPECT_EQ(program.tokens[2], 0xEC);
    // One past length: the block holds at least length + 1 bytes, and the closing 0 is not
    // counted.
    EXPECT_EQ(program.tokens[3], 0);
    EXPECT_TRUE(program.valid);
    // The caller owns the tokens and releases them with size 0. This comes before program is
    // filled again, which would lose the pointer.
    xmalloc(program.tokens, 0);

    // The last argument is how many programs were read before this one; the first call leaves it
    // out.
    ASSERT_EQ(read_next_program(input, "x.prg", &program, 1), READ_PROGRAM);
    EXPECT_EQ(program.name[0], 0x72);
    EXPECT_EQ(program.name[1], 0x19);
    ASSERT_EQ(program.length, 2u);
    EXPECT_EQ(program.tokens[2], 0);
    // The flag is separate from the result: a program that is not valid still reads as
    // READ_PROGRAM.
    EXPECT_FALSE(program.valid);
    xmalloc(program.tokens, 0);

    EXPECT_EQ(read_next_program(input, "x.prg", &program, 2), READ_EXHAUSTED);
    // Asking again at the end gives the same answer.
    EXPECT_EQ(read_next_program(input, "x.prg", &program, 2), READ_EXHAUSTED);
    EXPECT_EQ(capture_end(stderr), "");
    std::fclose(input);
}

TEST(ReadNextProgram, CutShortNoProgramAndChecksum)
{
    std::vector<unsigned char> good = record("AB", {0xB7, 0x59, 0xEC});
    struct Case {
        std::vector<unsigned char> bytes;
        ReadResult result;
        const char *message;
        // Programs already read from the input. Messages number the next one, so 2 here gives
        // "program 3".
        size_t before = 0;
    };
    std::vector<unsigned char> no_checksum(good.begin(), good.end() - 1);
    std::vector<unsigned char> bad_low = good;
    // One bit is changed in each checksum byte in turn, so a reader that compared only one half
    // would miss one of the two cases. The record is still returned, with a warning.
    bad_low[good.size() - 2] ^= 1;
    std::vector<unsigned char> bad_high = good;
    bad_high[good.size() - 1] ^= 0x80;
    std::vector<unsigned char> other = good;
    other[5] = '2';
    // The full size is known once the 20 header bytes are there. Twenty bytes of 0x2A give a
    // length of 0x2A2A, or 10794, and 22 more make 10816. Below 20 bytes the outcome depends on
    // the start and on before: three bytes that agree with the signature are a program cut short,
    // five that do not are an error at the start of the input, and 19 that do not are ignored
    // after a program.
    const Case cases[] = {
        {no_checksum, READ_IO_ERROR,
         "x.prg: I/O error\n"
         "x.prg: note: program 1 is cut short: the file ends after 24 of its 25 bytes\n"},
        {std::vector<unsigned char>(good.begin(), good.begin() + 20), READ_IO_ERROR,
         "x.prg: I/O error\n"
         "x.prg: note: program 1 is cut short: the file ends after 20 of its 25 bytes\n"},
        {std::vector<unsigned char>(good.begin(), good.begin() + 3), READ_IO_ERROR,
         "x.prg: I/O error\n"
         "x.prg: note: program 3 is cut short: the file ends 3 bytes into its 20-byte header\n",
         2},
        // The signature is not examined: a sound record is read without it,
        // and it explains a record cut short.
        {other, READ_PROGRAM, ""},
        {std::vector<unsigned char>(other.begin(), other.end() - 1), READ_IO_ERROR,
         "x.prg: I/O error\n"
         "x.prg: note: program 1 is cut short: the file ends after 24 of its 25 bytes\n"
         "x.prg: note: not a TI-81 program file (it does not begin with \"**TI81**\")\n"},
        {std::vector<unsigned char>(20, 0x2A), READ_IO_ERROR,
         "x.prg: I/O error\n"
         "x.prg: note: program 2 is cut short: the file ends after 20 of its 10816 bytes\n"
         "x.prg: note: the bytes after program 1 are no TI-81 program (they do not begin with "
         "\"**TI81**\")\n",
         1},
        {std::vector<unsigned char>(5, 'x'), READ_IO_ERROR,
         "x.prg: I/O error\n"
         "x.prg: note: program 1 is cut short: the file ends 5 bytes into its 20-byte header\n"
         "x.prg: note: not a TI-81 program file (it does not begin with \"**TI81**\")\n"},
        // A shorter piece there is padding, and ignored.
        {std::vector<unsigned char>(19, 0x2A), READ_EXHAUSTED, "", 1},
        {bad_low, READ_PROGRAM, "x.prg: warning: checksum incorrect\n"},
        {bad_high, READ_PROGRAM, "x.prg: warning: checksum incorrect\n"},
        {record("", {}), READ_PROGRAM, ""},
    };
    for (const Case &c : cases) {
        FILE *input = input_of(c.bytes);
        ListedProgram program;
        capture_begin(stderr);
        ReadResult result = read_next_program(input, "x.prg", &program, c.before);
        // The whole text is compared, so an extra message fails the case too.
        EXPECT_EQ(capture_end(stderr), c.message);
        EXPECT_EQ(result, c.result);
        // Only a program that was read has tokens to check and release.
        if (result == READ_PROGRAM) {
            EXPECT_EQ(program.tokens[program.length], 0);
            xmalloc(program.tokens, 0);
        }
        std::fclose(input);
    }
}

// A listing to standard output that cannot be written fails the run with
// a message, instead of exiting 0 with the listing lost.
TEST(ListerRun, FullStandardOutputFails)
{
    if (test_on_windows())
        GTEST_SKIP() << "no full device (/dev/full) on Windows";
    std::string dir = test_temp_dir("lister-test").string();
    std::vector<unsigned char> bytes = record("AB", {0xB7, 0x59, 0xEC});
    {
        // The inner block closes the stream, which flushes ab.prg to disk before the shell starts
        // the lister.
        std::ofstream file(dir + "/ab.prg", std::ios::binary);
        file.write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // The shell writes the exit status down (no POSIX header is needed to read it).
    std::string command = "cd " + dir +
                          " && { " TEST_BIN_DIR
                          "/lister ab.prg >/dev/full 2>err.txt; echo $? >status.txt; }";
    // The group ends with echo, so 0 here means that the shell commands worked, even though the
    // lister itself failed. Its own status is in status.txt.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream status(dir + "/status.txt", std::ios::binary);
    std::string code((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
    EXPECT_EQ(code, "1\n");
    std::ifstream err(dir + "/err.txt", std::ios::binary);
    std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    // The system's text for a full device, which /dev/full reports on every write.
    EXPECT_EQ(message, "standard output: No space left on device\n");
    std::filesystem::remove_all(dir);
}

}  // namespace

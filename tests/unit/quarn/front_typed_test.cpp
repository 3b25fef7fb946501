// The typed encoding and the typing-text blocks. The encoder is checked
// against the worked examples and, over many random images, against a
// decoder written here from the encoding rules alone (it reverses the
// running state and the bit packing and verifies every check byte). The
// text blocks are compared byte for byte.
#include "asm/front/front.h"
#include "capture.h"
#include "common/xalloc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "test_system.h"

namespace {

// The set of the versions named, as a merge of a -v list gives it.
VersionSet set_of(std::vector<std::string> versions)
{
    // The false keeps even a list of all four default versions under their own names. ANY appears
    // in these tests only where it is passed as the version itself.
    return versions_set_of(std::move(versions), false);
}

// ---- the decoder ----------------------------------------------------------

// Token code of each 5-bit symbol: A..Z, theta, quote, pi, space, comma, '?'.
int symbol_of_token(unsigned char token)
{
    // The 26 letter codes are contiguous, so 0x59 gives 0 and 0x72 gives 25. The other six codes
    // follow no order and are matched one by one; a code outside all of these gives -1, which
    // decode reports as damage.
    if (token >= 0x59 && token <= 0x72)
        return token - 0x59;
    switch (token) {
    case 0x73: return 26;
    case 0x2C: return 27;
    case 0x99: return 28;
    case 0x56: return 29;
    case 0x1E: return 30;
    case 0x45: return 31;
    default: return -1;
    }
}

// ok becomes true only after the last check has passed. On failure, problem says why, and origin
// and bytes may already be partly filled, so they count only when ok is set.
struct Decoded {
    bool ok = false;
    std::string problem;
    int32_t origin = 0;
    std::vector<unsigned char> bytes;
};

// Bytes from a run of 5-bit values, most significant bit first.
std::vector<int> bits_of(const std::vector<unsigned> &values)
{
    // Gives one int per bit, not packed bytes: the value 25 becomes 1, 1, 0, 0, 1. Keeping all
    // five bits, leading zeros included, is what lets byte_at cut the run at multiples of eight.
    std::vector<int> bits;
    for (unsigned v : values)
        for (int b = 4; b >= 0; b--)
            bits.push_back((v >> b) & 1);
    return bits;
}

// The caller must make sure that bits holds at least 8 * (index + 1) entries, as there is no range
// check. A block has 80 bits, so indexes 0 to 9 are valid there.
unsigned byte_at(const std::vector<int> &bits, size_t index)
{
    unsigned byte = 0;
    for (size_t b = 0; b < 8; b++)
        byte = byte * 2 + static_cast<unsigned>(bits[index * 8 + b]);
    return byte;
}

// Expected layout after unchaining: three header values with the origin, blocks of 16 values, a
// shorter tail, and one closing 0. A block is 80 bits, nine data bytes and a check byte; the tail
// carries the remaining 0 to 8 bytes without a check byte. Decoding stops at the first rule that
// is broken.
Decoded decode(const unsigned char *tokens, size_t count)
{
    Decoded out;
    // Undo the chaining: each symbol is the value mixed with the state
    // that the values before it left behind.
    std::vector<unsigned> values;
    unsigned state = 0;
    for (size_t i = 0; i < count; i++) {
        int symbol = symbol_of_token(tokens[i]);
        if (symbol < 0) {
            out.problem = "token outside the alphabet at " + std::to_string(i);
            return out;
        }
        // Only the low five bits of the state mask a symbol. In R#@MLG, R is 17 with state 0, so
        // the value is 17 and the state becomes 0x88; '#' is 28, and 28 ^ 8 gives 20.
        unsigned value = (static_cast<unsigned>(symbol) ^ state) & 31;
        values.push_back(value);
        state = ((state & 0xE0) | value);
        // Rotates the 8-bit state left by three, so the top three bits come back at the bottom and
        // help mask the next symbol. A wrong value therefore also disturbs the values after it.
        state = ((state << 3) | (state >> 5)) & 0xFF;
    }
    // This must come before values[2] is read and before 4 is subtracted from the size below,
    // which would wrap around for a shorter list.
    if (values.size() < 4) {
        out.problem = "too short";
        return out;
    }
    if (values.back() != 0) {
        out.problem = "closing value is not 0";
        return out;
    }
    // The origin's low 14 bits fill 15 bits of header, which leaves the lowest bit of the third
    // value over. For 0xE34F the values are 17, 20 and 30, and 30 >> 1 gives the final hex digit
    // F.
    if (values[2] & 1) {
        out.problem = "header padding bit set";
        return out;
    }
    // Bits 15 and 14 are those of every RAM address.
    out.origin =
        static_cast<int32_t>(0xC000 | (values[0] << 9) | (values[1] << 4) | (values[2] >> 1));

    // The 4 stands for the three header values and the closing one.
    size_t body = values.size() - 4;
    size_t blocks = body / 16;
    size_t tail_values = body % 16;
    // r bytes need 8 * r bits, rounded up to whole 5-bit values: 0 to 8 bytes take 0, 2, 4, 5, 7,
    // 8, 10, 12 or 13 values. A remainder of 1, 3, 6, 9, 11, 14 or 15 fits no byte count and
    // leaves tail_bytes at -1.
    int tail_bytes = -1;
    for (int r = 0; r <= 8; r++)
        if ((8 * r + 4) / 5 == static_cast<int>(tail_values))
            tail_bytes = r;
    if (tail_bytes < 0) {
        out.problem = "impossible token count " + std::to_string(count);
        return out;
    }
    size_t at = 3;
    for (size_t k = 0; k < blocks; k++) {
        std::vector<unsigned> group(values.begin() + static_cast<long>(at),
                                    values.begin() + static_cast<long>(at + 16));
        at += 16;
        std::vector<int> bits = bits_of(group);
        for (size_t i = 0; i < 9; i++)
            out.bytes.push_back(static_cast<unsigned char>(byte_at(bits, i)));
        unsigned check = byte_at(bits, 9);
        // The check byte is the low byte of the address just past the block's nine bytes. With
        // origin 0xE34F the first block expects 0x4F + 9 = 0x58. It depends on the address alone,
        // not on the data bytes.
        unsigned expected = (static_cast<unsigned>(out.origin) + 9 * (k + 1)) & 0xFF;
        if (check != expected) {
            out.problem = "check byte of block " + std::to_string(k) + " is wrong";
            return out;
        }
    }
    std::vector<unsigned> group(values.begin() + static_cast<long>(at),
                                values.begin() + static_cast<long>(at + tail_values));
    std::vector<int> bits = bits_of(group);
    for (int i = 0; i < tail_bytes; i++)
        out.bytes.push_back(static_cast<unsigned char>(byte_at(bits, static_cast<size_t>(i))));
    // Up to four bits can be left after the last whole byte, and they must be 0. One byte takes
    // two values, ten bits, so two bits are checked: 0xC9 is sent as 25 and 4, with 00 at the end.
    for (size_t b = static_cast<size_t>(tail_bytes) * 8; b < bits.size(); b++)
        if (bits[b]) {
            out.problem = "tail padding bit set";
            return out;
        }
    out.ok = true;
    return out;
}

// ---- helpers --------------------------------------------------------------

std::vector<unsigned char> encode(int32_t origin, const std::vector<unsigned char> &bytes)
{
    size_t count = 0;
    unsigned char *tokens = typed_encode(origin, bytes.data(), bytes.size(), &count);
    std::vector<unsigned char> result(tokens, tokens + count);
    // result already holds its own copy, so tokens is not read again after this call.
    xmalloc(tokens, 0);
    return result;
}

std::string text_of(const std::vector<unsigned char> &tokens)
{
    std::string text;
    for (unsigned char token : tokens) {
        int symbol = symbol_of_token(token);
        // Symbols 26 to 31 index the string in alphabet order, so 28, the pi token, prints as '#'
        // and 29, the space, as '_'.
        text += symbol < 26 ? static_cast<char>('A' + symbol) : "@\"#_,?"[symbol - 26];
    }
    return text;
}

// ---- encoding -------------------------------------------------------------

TEST(TypedEncode, OneByteExample)
{
    auto tokens = encode(0xE34F, {0xC9});
    EXPECT_EQ(tokens, (std::vector<unsigned char>{0x6A, 0x99, 0x73, 0x65, 0x64, 0x5F}));
    EXPECT_EQ(text_of(tokens), "R#@MLG");
}

// The shortest kind of input with both a block and a tail: 3 header tokens, 16 for the first nine
// bytes and their check byte, 2 for the tenth byte, and 1 to close, 22 in all.
TEST(TypedEncode, TenByteExample)
{
    auto tokens = encode(0xE34F, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A});
    EXPECT_EQ(text_of(tokens), "R#@VDBJGRJFIZDOQG,IDGA");
}

TEST(TypedEncode, TokenCounts)
{
    struct Case {
        size_t length;
        size_t tokens;
    };
    // Lengths 8 and 9 straddle the block boundary: 8 bytes are a 13-value tail, 4 + 13 = 17, while
    // 9 bytes are one block with no tail, 4 + 16 = 20. 100 bytes make 11 blocks and a tail of one
    // byte.
    const Case cases[] = {{0, 4},   {1, 6},   {7, 16},
                          {8, 17},  {9, 20},  {10, 22},
                          {17, 33}, {18, 36}, {100, 3 + 16 * 11 + 2 + 1}};
    for (const Case &c : cases) {
        std::vector<unsigned char> bytes(c.length, 0xA5);
        EXPECT_EQ(encode(0xC123, bytes).size(), c.tokens) << c.length << " bytes";
    }
}

TEST(TypedEncode, EveryTokenIsInTheAlphabet)
{
    for (const TypedAlphabetEntry &entry : TYPED_ALPHABET)
        EXPECT_GE(symbol_of_token(entry.token), 0);
    std::string letters;
    for (const TypedAlphabetEntry &entry : TYPED_ALPHABET)
        letters += entry.text;
    EXPECT_EQ(letters, "ABCDEFGHIJKLMNOPQRSTUVWXYZ@\"#_,?");
    // An entry's position in the table must equal its symbol value. The same letters in another
    // order would still be valid tokens but decode to other values.
    for (int v = 0; v < 32; v++)
        EXPECT_EQ(symbol_of_token(TYPED_ALPHABET[v].token), v);
}

TEST(TypedEncode, RandomImagesDecodeBack)
{
    // The fixed seed gives the same images on every run, so a failing round can be repeated.
    std::mt19937 random(81);
    for (int round = 0; round < 400; round++) {
        size_t length = random() % 300;
        if (round < 40)
            length = static_cast<size_t>(round);  // every tail length, small blocks
        // Origins stay within 0xC000 to 0xFFFF because the header carries only 14 bits and the
        // decoder sets the top two itself.
        int32_t origin = static_cast<int32_t>(0xC000 + random() % 0x4000);
        std::vector<unsigned char> bytes(length);
        for (unsigned char &b : bytes)
            b = static_cast<unsigned char>(random());
        auto tokens = encode(origin, bytes);
        Decoded back = decode(tokens.data(), tokens.size());
        ASSERT_TRUE(back.ok) << back.problem << " (origin " << origin << ", " << length
                             << " bytes)";
        EXPECT_EQ(back.origin, origin);
        EXPECT_EQ(back.bytes, bytes) << "origin " << origin << ", " << length << " bytes";
    }
}

TEST(TypedEncode, DecoderNoticesDamage)
{
    std::vector<unsigned char> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    auto tokens = encode(0xD000, bytes);
    ASSERT_TRUE(decode(tokens.data(), tokens.size()).ok);
    // A changed token in the block breaks its check byte or a later value.
    auto damaged = tokens;
    // Index 5 is past the three header tokens, inside the only block. The choice between two
    // letters guarantees a real change even if the token is already an A.
    damaged[5] = damaged[5] == 0x59 ? 0x5A : 0x59;
    Decoded back = decode(damaged.data(), damaged.size());
    // A decode that succeeds with different bytes is accepted too; what must not happen is that
    // the original bytes come back as valid.
    EXPECT_FALSE(back.ok && back.bytes == bytes);
}

// ---- typing-text blocks ---------------------------------------------------

const std::string INTRODUCTION =
    "This is an assembly program.  To run this program, you will need to\r\n"
    "have the Tamro kernel installed.\r\n"
    "\r\n"
    "Note that '_' represents a space (ALPHA + 0), '@' represents theta\r\n"
    "(ALPHA + 3), and '#' represents pi (2nd + ^).\r\n"
    "\r\n"
    "Line breaks below are only shown for clarity; the entire block of code\r\n"
    "following '++' should be typed on one line.\r\n";
const std::string VERSION_WARNING =
    "\r\n"
    "This program will ONLY work on calculators with the ROM version(s)\r\n"
    "indicated below.  Running an assembly program on an incorrect ROM\r\n"
    "version will most likely crash your calculator.  To find your ROM\r\n"
    "version, press 2nd + MATH (\"TEST\"), then press ALPHA + LN (\"S\").\r\n"
    "Press CLEAR to exit this screen.\r\n";

// The tokens of the one-byte example, R#@MLG, written out so that the text tests do not depend on
// the encoder.
const std::vector<unsigned char> ONE_BYTE_TOKENS = {0x6A, 0x99, 0x73, 0x65, 0x64, 0x5F};

// A scratch directory and a run whose outputs are written there.
struct TempDir {
    std::string path;
    QuarnRun run;
    TempDir() : path(test_temp_dir("typed-test").string()) { quarn_run_begin(&run); }
    ~TempDir()
    {
        // The run ends before its directory is removed, because its outputs lie in there and
        // Windows refuses to delete a file that is still open.
        quarn_run_end(&run);
        std::filesystem::remove_all(path);
    }
};

// The blocks written so far reach their file when the run's outputs are
// finished.
std::string read_file(TempDir &dir, const std::string &path)
{
    finish_outputs(&dir.run);
    // Binary mode keeps each \r\n as written, on Windows too. A file that cannot be opened reads
    // as an empty string, so the caller's comparison fails.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

TEST(TypedText, FixedTextsHaveTheirLengths)
{
    EXPECT_EQ(INTRODUCTION.size(), 339u);
    EXPECT_EQ(VERSION_WARNING.size(), 304u);
}

// A null output path puts the block beside the source with the ending .81, a null name prints as
// "program", and fresh replaces the earlier content. For ANY the ROM version warning is left out.
TEST(TypedText, FreshAnyBlock)
{
    TempDir dir;
    std::string source = dir.path + "/game.asm";
    write_file(dir.path + "/game.81", "left from an earlier run\r\n");
    ASSERT_TRUE(typed_write_block(&dir.run, source.c_str(), nullptr, set_of({"ANY"}), nullptr, true,
                                  ONE_BYTE_TOKENS.data(), ONE_BYTE_TOKENS.size()));
    EXPECT_EQ(read_file(dir, dir.path + "/game.81"),
              INTRODUCTION + "\r\n--- Start of program (for any ROM version) ---\r\n"
                             ":Pause\r\n:++R#@MLG\r\n"
                             "--- End of program (for any ROM version) ---\r\n");
}

// Both blocks go to one file within one run. Only the fresh one brings the introduction and the
// warning. With two versions the start line reads "versions" and the end line "version", and both
// are compared exactly.
TEST(TypedText, FreshVersionBlockThenMergedBlockAppended)
{
    TempDir dir;
    std::string source = dir.path + "/game.asm";
    ASSERT_TRUE(typed_write_block(&dir.run, source.c_str(), nullptr, set_of({"2.0V"}), "GAME", true,
                                  ONE_BYTE_TOKENS.data(), ONE_BYTE_TOKENS.size()));
    ASSERT_TRUE(typed_write_block(&dir.run, source.c_str(), nullptr, set_of({"1.1K", "1.6K"}),
                                  "GAME", false, ONE_BYTE_TOKENS.data(), ONE_BYTE_TOKENS.size()));
    EXPECT_EQ(read_file(dir, dir.path + "/game.81"),
              INTRODUCTION + VERSION_WARNING +
                  "\r\n--- Start of GAME (for ROM version 2.0V only) ---\r\n"
                  ":Pause\r\n:++R#@MLG\r\n"
                  "--- End of GAME (for ROM version 2.0V only) ---\r\n"
                  "\r\n--- Start of GAME (for ROM versions 1.1K, 1.6K only) ---\r\n"
                  ":Pause\r\n:++R#@MLG\r\n"
                  "--- End of GAME (for ROM version 1.1K, 1.6K only) ---\r\n");
}

// An empty name is not treated like a null one: it prints as nothing, which leaves two spaces
// after "of". HEAD has no line end, so the break after it belongs to the block.
TEST(TypedText, AppendedBlockKeepsWhatIsThere)
{
    TempDir dir;
    std::string source = dir.path + "/game.asm";
    write_file(dir.path + "/game.81", "HEAD");
    ASSERT_TRUE(typed_write_block(&dir.run, source.c_str(), nullptr, set_of({"ANY"}), "", false,
                                  ONE_BYTE_TOKENS.data(), ONE_BYTE_TOKENS.size()));
    EXPECT_EQ(read_file(dir, dir.path + "/game.81"),
              "HEAD\r\n--- Start of  (for any ROM version) ---\r\n"
              ":Pause\r\n:++R#@MLG\r\n"
              "--- End of  (for any ROM version) ---\r\n");
}

TEST(TypedText, LinesWrapAfterThirteenThenSixteen)
{
    struct Case {
        size_t count;
        std::string lines;
    };
    // Tokens cycle through the alphabet so every position is visible.
    const Case cases[] = {
        {0, ":++\r\n"},
        {12, ":++ABCDEFGHIJKL\r\n"},
        {13, ":++ABCDEFGHIJKLM\r\n\r\n"},
        {14, ":++ABCDEFGHIJKLM\r\nN\r\n"},
        {36, ":++ABCDEFGHIJKLM\r\nNOPQRSTUVWXYZ@\"#\r\n_,?ABCD\r\n"},
        {45, ":++ABCDEFGHIJKLM\r\nNOPQRSTUVWXYZ@\"#\r\n_,?ABCDEFGHIJKLM\r\n\r\n"},
    };
    for (const Case &c : cases) {
        // A new directory for each case means the file does not exist yet, so appending creates
        // it, without an introduction.
        TempDir dir;
        std::string source = dir.path + "/w.asm";
        std::vector<unsigned char> tokens;
        for (size_t i = 0; i < c.count; i++)
            tokens.push_back(TYPED_ALPHABET[i % 32].token);
        ASSERT_TRUE(typed_write_block(&dir.run, source.c_str(), nullptr, set_of({"1.8K"}), "W",
                                      false, tokens.data(), tokens.size()));
        EXPECT_EQ(read_file(dir, dir.path + "/w.81"),
                  "\r\n--- Start of W (for ROM version 1.8K only) ---\r\n:Pause\r\n" + c.lines +
                      "--- End of W (for ROM version 1.8K only) ---\r\n")
            << c.count << " tokens";
    }
}

TEST(TypedText, ExplicitPathHasNoVersionSuffix)
{
    TempDir dir;
    std::string source = dir.path + "/game.asm";
    std::string output = dir.path + "/typed.txt";
    ASSERT_TRUE(typed_write_block(&dir.run, source.c_str(), output.c_str(), set_of({"1.1K"}),
                                  nullptr, false, ONE_BYTE_TOKENS.data(), ONE_BYTE_TOKENS.size()));
    EXPECT_EQ(read_file(dir, output), "\r\n--- Start of program (for ROM version 1.1K only) ---\r\n"
                                      ":Pause\r\n:++R#@MLG\r\n"
                                      "--- End of program (for ROM version 1.1K only) ---\r\n");
}

TEST(TypedText, OpenFailureIsReported)
{
    TempDir dir;
    // The directory "missing" is never created, so opening the output fails. The message names the
    // derived .81 path, not the source.
    std::string source = dir.path + "/missing/game.asm";
    capture_begin(stderr);
    bool written = typed_write_block(&dir.run, source.c_str(), nullptr, set_of({"ANY"}), nullptr,
                                     true, ONE_BYTE_TOKENS.data(), ONE_BYTE_TOKENS.size());
    std::string printed = capture_end(stderr);
    EXPECT_FALSE(written);
    EXPECT_EQ(printed, dir.path + "/missing/game.81: No such file or directory\n");
}

TEST(TypedText, FullDeviceIsAFailure)
{
    if (test_on_windows())
        GTEST_SKIP() << "no full device (/dev/full) on Windows";
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    std::string source = dir.path + "/game.asm";
    std::string link = dir.path + "/game.81";
    // Opening the link succeeds and writing through it fails for lack of space, so this reaches
    // the write errors that the test above does not. The result must be false without
    // finish_outputs being called. Cleaning up removes the link, not the device.
    std::filesystem::create_symlink("/dev/full", link);
    for (bool fresh : {true, false})
        EXPECT_FALSE(typed_write_block(&dir.run, source.c_str(), nullptr, set_of({"ANY"}), nullptr,
                                       fresh, ONE_BYTE_TOKENS.data(), ONE_BYTE_TOKENS.size()));
}

}  // namespace

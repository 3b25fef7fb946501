// The program-file writer against the worked record and the name rules;
// the allocation helpers, also behind the standard containers (this test
// program replaces operator new as the programs do).
#include "common/xalloc.h"
#include "common/xnew.h"
#include "ti81/prg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "test_system.h"

namespace {

std::vector<unsigned char> write_record(const char *name, const std::vector<unsigned char> &prefix,
                                        const std::vector<unsigned char> &body, int *result)
{
    std::string bytes = capture_written([&](FILE *stream) {
        *result = prg_write(stream, name, prefix.data(), prefix.size(), body.data(), body.size());
    });
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

TEST(PrgWrite, WorkedExampleRecord)
{
    int result = -1;
    auto bytes = write_record("prog", {0xB9, 0xEC, 0x26, 0x26},
                              {0x6A, 0x99, 0x73, 0x65, 0x64, 0x5F}, &result);
    const std::vector<unsigned char> expected = {0x2A, 0x2A, 0x54, 0x49, 0x38, 0x31, 0x2A, 0x2A,
                                                 0x00, 0x6E, 0x0A, 0x00, 0x68, 0x6A, 0x67, 0x5F,
                                                 0x56, 0x56, 0x56, 0x56, 0xB9, 0xEC, 0x26, 0x26,
                                                 0x6A, 0x99, 0x73, 0x65, 0x64, 0x5F, 0x7F, 0x07};
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bytes, expected);
}

TEST(PrgWrite, EmptyRecordHasNameSumAsChecksum)
{
    int result = -1;
    auto bytes = write_record(nullptr, {}, {}, &result);
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes[10], 0);
    EXPECT_EQ(bytes[11], 0);
    for (int i = 12; i < 20; i++)
        EXPECT_EQ(bytes[i], 0x56);
    EXPECT_EQ(bytes[20], (8 * 0x56) & 0xFF);
    EXPECT_EQ(bytes[21], (8 * 0x56) >> 8);
}

TEST(PrgWrite, ChecksumWrapsModulo65536)
{
    int result = -1;
    std::vector<unsigned char> body(300, 0xE4);  // 300 * 0xE4 + names > 65535
    auto bytes = write_record("", {}, body, &result);
    unsigned sum = (8 * 0x56 + 300 * 0xE4) & 0xFFFF;
    ASSERT_EQ(bytes.size(), 22u + 300);
    EXPECT_EQ(bytes[10], 300 & 0xFF);
    EXPECT_EQ(bytes[11], 300 >> 8);
    EXPECT_EQ(bytes[320], sum & 0xFF);
    EXPECT_EQ(bytes[321], sum >> 8);
}

TEST(PrgWrite, ShortWriteFails)
{
    if (test_on_windows())
        GTEST_SKIP() << "/dev/full, a device that is always full, is Linux's alone";
    FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    const unsigned char body[1] = {0x10};
    EXPECT_EQ(prg_write(full, "x", nullptr, 0, body, 1), 1);
    std::fclose(full);
}

TEST(PrgNameToken, Table)
{
    struct Row {
        const char *name;
        unsigned char tokens[8];
    };
    const Row rows[] = {
        {"ASM.PRGM", {0x59, 0x6B, 0x65, 0x1A, 0x68, 0x6A, 0x5F, 0x65}},
        {"asm.prgm", {0x59, 0x6B, 0x65, 0x1A, 0x68, 0x6A, 0x5F, 0x65}},
        {"LONGERNAME", {0x64, 0x67, 0x66, 0x5F, 0x5D, 0x6A, 0x66, 0x59}},
        {"A@0", {0x59, 0x73, 0x10, 0x56, 0x56, 0x56, 0x56, 0x56}},
        {"9-_/ z", {0x19, 0x1A, 0x1A, 0x1A, 0x1A, 0x72, 0x56, 0x56}},
        {"", {0x56, 0x56, 0x56, 0x56, 0x56, 0x56, 0x56, 0x56}},
    };
    for (const Row &row : rows) {
        unsigned char out[8];
        prg_name_tokens(row.name, out);
        EXPECT_EQ(std::memcmp(out, row.tokens, 8), 0) << row.name;
    }
}

TEST(XAlloc, ConcatAndDup)
{
    char *s = xconcat("1.1K", ", ", "1.6K", nullptr);
    EXPECT_STREQ(s, "1.1K, 1.6K");
    char *d = xstrndup("abcdef", 3);
    EXPECT_STREQ(d, "abc");
    char *e = xstrdup("");
    EXPECT_STREQ(e, "");
    EXPECT_EQ(xmalloc(s, 0), nullptr);
    xmalloc(d, 0);
    xmalloc(e, 0);
    EXPECT_EQ(xmalloc(nullptr, 0), nullptr);
}

// The out-of-memory text, with the whole size asked for.
TEST(XAlloc, OutOfMemoryTextGivesTheSize)
{
    char text[128];
    std::snprintf(text, sizeof text, XALLOC_MSG_OUT_OF_MEMORY, size_t{4096});
    EXPECT_STREQ(text, "Out of memory (need 4096 bytes)\n");
}

// A container that cannot get its memory ends the program with the
// allocator's message, not with an uncaught std::bad_alloc. (A sanitizer
// build may print its own warning first.)
TEST(XnewDeathTest, ContainerOutOfMemoryEndsWithTheAllocatorMessage)
{
    const size_t huge = SIZE_MAX / 2;
    std::string expected = "Out of memory \\(need " + std::to_string(huge) + " bytes\\)\n$";
    EXPECT_DEATH(
        {
            std::vector<char> v;
            v.reserve(huge);
        },
        expected);
}

// The nothrow forms keep their promise, null when the memory cannot be had,
// and what every form hands out goes back through its delete (a mismatch
// fails the sanitizer builds).
TEST(Xnew, NothrowFormsGiveNullAndEveryFormPairsWithItsDelete)
{
    const size_t huge = SIZE_MAX / 2;
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::nothrow), nullptr);
    int *one = new (std::nothrow) int(7);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(*one, 7);
    delete one;
    char *many = new (std::nothrow) char[64]();
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many[63], 0);
    delete[] many;
    std::vector<int> *list = new std::vector<int>(100, 1);
    EXPECT_EQ(list->size(), 100u);
    delete list;
    char *plain = new char[16];
    delete[] plain;
}

}  // namespace

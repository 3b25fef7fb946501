// The RAM check: origin and size limits, the overflow warnings and the
// table each version name selects, with the messages and their notes
// compared exactly.
#include "asm/front/front.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Row {
    int32_t address;
    int32_t size;
    std::string name;
};

const std::vector<Row> OLD_ROWS = {
    {0xE315, 50, "OP1-OP5"},         {0xE34F, 768, "plotSScreen"},
    {0xE6E1, 216, "real variables"}, {0xE7B9, 870, "matrix variables"},
    {0xEB1F, 290, "tempMatrix"},     {0xEC3F, 288, "scratchMem"},
    {0xEC44, 283, "scratchMem+5"},   {0xF021, 138, "cmdShadow"},
    {0xF0C4, 131, "textShadow"},     {0xFCC7, 360, "equMem"},
};
const std::vector<Row> NEW_ROWS = {
    {0xE315, 50, "OP1-OP5"},           {0xE34F, 290, "tempMatrix"},
    {0xE46F, 288, "scratchMem"},       {0xE474, 283, "scratchMem+5"},
    {0xE69D, 138, "cmdShadow"},        {0xE732, 131, "textShadow"},
    {0xE7C3, 768, "plotSScreen"},      {0xEB55, 216, "real variables"},
    {0xEC2D, 870, "matrix variables"}, {0xFCC7, 360, "equMem"},
};
const std::vector<Row> ANY_ROWS = {
    {0xE315, 50, "OP1-OP5"},
    {0xE34F, 290, "new tempMatrix (old plotSScreen)"},
    {0xE46F, 288, "new scratchMem (old plotSScreen)"},
    {0xE474, 283, "new scratchMem+5 (old plotSScreen)"},
    {0xE7C3, 768, "new plotSScreen (old matrix vars)"},
    {0xEB55, 216, "new real vars (old tempMatrix)"},
    {0xEC3F, 288, "old scratchMem (new matrix vars)"},
    {0xEC44, 283, "old scratchMem+5 (new matrix vars)"},
    {0xFCC7, 360, "equMem"},
};

std::vector<Row> rows_for(const char *version)
{
    int count = -1;
    const RamArea *areas = ram_areas_for(version, &count);
    std::vector<Row> rows;
    for (int i = 0; i < count; i++)
        rows.push_back({areas[i].address, areas[i].size, areas[i].name});
    return rows;
}

bool operator==(const Row &a, const Row &b)
{
    return a.address == b.address && a.size == b.size && a.name == b.name;
}

// Runs the check and returns what it printed.
std::string check(const char *version, int32_t start, int32_t end, bool report, bool *passed)
{
    VersionImage image = {nullptr, start, end};
    capture_begin(stderr);
    *passed = ram_check("prog.asm", version, image, report);
    return capture_end(stderr);
}

std::string hex(long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04lXh", static_cast<unsigned long>(value) & 0xFFFFFFFFul);
    return text;
}

std::string bytes_too_many(long count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes") + " too many\n";
}

// The warning of an image from `start` whose program, with its checksum,
// is `program` bytes, in an area of `safe` bytes there, and its note.
std::string overflow(const char *version, const std::string &area, long program, long safe,
                     long start)
{
    std::string head = std::string("prog.asm <") + version + ">: ";
    return head + "WARNING: program overflows " + area +
           " area\n  (program = " + std::to_string(program) +
           " bytes including checksum; safe RAM area = " + std::to_string(safe) + " bytes)\n" +
           head + "note: the program runs from " + hex(start) + " to " + hex(start + program - 1) +
           " including checksum; the " + area + " area ends at " + hex(start + safe - 1) + ": " +
           bytes_too_many(program - safe);
}

std::string origin_error(const char *version, long start)
{
    std::string head = std::string("prog.asm <") + version + ">: ";
    return head + "ERROR: program origin is not in RAM\n" + head + "note: the program starts at " +
           hex(start) + "; RAM runs from C000h to FFFFh\n";
}

std::string size_error(const char *version, long start, long end)
{
    std::string head = std::string("prog.asm <") + version + ">: ";
    long program = end - start + 2;
    return head + "ERROR: program is larger than available RAM\n" + head + "note: the program is " +
           std::to_string(program) + " bytes including checksum, " + hex(start) + " to " +
           hex(start + program - 1) + "; RAM ends at FFFFh: " + bytes_too_many(end - 0xFFFE);
}

TEST(RamAreas, VersionNameSelectsTable)
{
    struct Case {
        const char *version;
        const std::vector<Row> *rows;
    };
    const Case cases[] = {
        {"1.1K", &OLD_ROWS}, {"1.0X", &OLD_ROWS},       {"1.1K, 1.6K", &OLD_ROWS},
        {"1.16", &OLD_ROWS}, {"1.6K", &NEW_ROWS},       {"1.8K", &NEW_ROWS},
        {"2.0V", &NEW_ROWS}, {"1.6K, 1.8K", &NEW_ROWS}, {"3.0X", &NEW_ROWS},
        {"1.", &NEW_ROWS},   {"1", &NEW_ROWS},          {"", &NEW_ROWS},
        {"11.1", &NEW_ROWS}, {"ANY", &ANY_ROWS},        {"ANY, 1.1K", &NEW_ROWS},
        {"any", &NEW_ROWS},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rows_for(c.version), *c.rows) << "version \"" << c.version << "\"";
}

TEST(RamCheck, LimitsAndWarnings)
{
    struct Case {
        const char *version;
        int32_t start;
        int32_t end;
        bool passes;
        std::string message;
    };
    const Case cases[] = {
        // The origin must lie in C000h..FFFFh.
        {"1.1K", 0xC000, 0xC001, true, ""},
        {"1.1K", 0xBFFF, 0xC000, false, origin_error("1.1K", 0xBFFF)},
        {"2.0V", 0x0000, 0x0010, false, origin_error("2.0V", 0)},
        {"ANY", 0x10000, 0x10001, false, origin_error("ANY", 0x10000)},
        {"ANY", -1, 0x0001, false, origin_error("ANY", -1)},
        // FFFFh passes the origin test; one byte there ends beyond FFFEh.
        {"1.1K", 0xFFFF, 0x10000, false, size_error("1.1K", 0xFFFF, 0x10000)},
        // The image may end at FFFEh (the checksum takes FFFEh and FFFFh).
        {"1.1K", 0xF000, 0xFFFE, true, ""},
        {"1.1K", 0xF000, 0xFFFF, false, size_error("1.1K", 0xF000, 0xFFFF)},
        {"ANY", 0xFFFE, 0xFFFE, true, ""},
        // Overflow of the area starting exactly at the origin.
        {"1.1K", 0xE34F, 0xE34F + 767, true, overflow("1.1K", "plotSScreen", 769, 768, 0xE34F)},
        {"1.1K", 0xE34F, 0xE34F + 766, true, ""},
        {"2.0V", 0xE34F, 0xE34F + 289, true, overflow("2.0V", "tempMatrix", 291, 290, 0xE34F)},
        {"2.0V", 0xE34F, 0xE34F + 288, true, ""},
        {"ANY", 0xE7C3, 0xE7C3 + 767, true,
         overflow("ANY", "new plotSScreen (old matrix vars)", 769, 768, 0xE7C3)},
        {"ANY", 0xEC3F, 0xEC3F + 300, true,
         overflow("ANY", "old scratchMem (new matrix vars)", 302, 288, 0xEC3F)},
        {"1.1K, 1.6K", 0xE34F, 0xE34F + 767, true,
         overflow("1.1K, 1.6K", "plotSScreen", 769, 768, 0xE34F)},
        {"1.6K, 1.8K", 0xE34F, 0xE34F + 289, true,
         overflow("1.6K, 1.8K", "tempMatrix", 291, 290, 0xE34F)},
        {"3.0X", 0xE7C3, 0xE7C3 + 800, true, overflow("3.0X", "plotSScreen", 802, 768, 0xE7C3)},
        // The old table has no area at E7C3h, the new one none at E7B9h.
        {"1.1K", 0xE7C3, 0xE7C3 + 2000, true, ""},
        {"1.8K", 0xE7B9, 0xE7B9 + 2000, true, ""},
        // Starting inside an area, or at no area, warns of nothing.
        {"1.1K", 0xE350, 0xE350 + 5000, true, ""},
        {"2.0V", 0xC000, 0xFFFE, true, ""},
        // An empty image at an area fits it.
        {"1.1K", 0xE315, 0xE315, true, ""},
    };
    for (const Case &c : cases) {
        bool passed = false;
        std::string printed = check(c.version, c.start, c.end, true, &passed);
        EXPECT_EQ(passed, c.passes) << c.version << " " << std::hex << c.start << ".." << c.end;
        EXPECT_EQ(printed, c.message) << c.version << " " << std::hex << c.start << ".." << c.end;
        // Without report nothing is printed and the result stays the same.
        bool quiet_passed = !c.passes;
        std::string quiet = check(c.version, c.start, c.end, false, &quiet_passed);
        EXPECT_EQ(quiet_passed, c.passes);
        EXPECT_EQ(quiet, "");
    }
}

// Every row warns at the first size beyond it and not at its size.
TEST(RamCheck, EveryAreaWarnsJustBeyondItsSize)
{
    struct Table {
        const char *version;
        const std::vector<Row> *rows;
    };
    const Table tables[] = {{"1.1K", &OLD_ROWS}, {"1.8K", &NEW_ROWS}, {"ANY", &ANY_ROWS}};
    for (const Table &t : tables) {
        for (const Row &row : *t.rows) {
            bool passed = false;
            // size - 2 bytes of code fill the area exactly with the checksum.
            EXPECT_EQ(check(t.version, row.address, row.address + row.size - 2, true, &passed), "");
            EXPECT_TRUE(passed);
            EXPECT_EQ(check(t.version, row.address, row.address + row.size - 1, true, &passed),
                      overflow(t.version, row.name, row.size + 1, row.size, row.address));
            EXPECT_TRUE(passed);
        }
    }
}

}  // namespace

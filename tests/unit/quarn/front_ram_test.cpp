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
// The set a case's version text names: its versions as the case's table
// writes them, joined by ", ".
VersionSet set_named(const char *text)
{
    std::vector<std::string> versions;
    std::string rest = text;
    for (size_t at; (at = rest.find(", ")) != std::string::npos; rest.erase(0, at + 2))
        versions.push_back(rest.substr(0, at));
    versions.push_back(rest);
    return versions_set_of(versions, false);
}

std::string check(const char *version, int32_t start, int32_t end, bool report, bool *passed)
{
    VersionImage image = {nullptr, start, end};
    capture_begin(stderr);
    *passed = ram_check("prog.asm", set_named(version), image, report);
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
// is `program` bytes, in an area of `safe` bytes from there on, and its
// notes; `into` bytes into the area, which begins at `area_start`.
std::string overflow(const char *version, const std::string &area, long program, long safe,
                     long start, long into = 0, long area_start = 0)
{
    std::string head = std::string("prog.asm <") + version + ">: ";
    std::string inside;
    if (into > 0)
        inside = head + "note: the program starts " + std::to_string(into) +
                 (into == 1 ? " byte" : " bytes") + " into the " + area +
                 " area, which runs from " + hex(area_start) + " to " + hex(start + safe - 1) +
                 "\n";
    return head + "WARNING: program overflows " + area +
           " area\n  (program = " + std::to_string(program) +
           " bytes including checksum; safe RAM area = " + std::to_string(safe) + " bytes)\n" +
           inside + head + "note: the program runs from " + hex(start) + " to " +
           hex(start + program - 1) + " including checksum; the " + area + " area ends at " +
           hex(start + safe - 1) + ": " + bytes_too_many(program - safe);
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
        {"1.1K", 0xFF00, 0xFFFE, true, ""},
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
        // The old table has no area that begins at E7C3h: it lies 10 bytes
        // into matrix variables. The new one has none that holds E7B9h.
        {"1.1K", 0xE7C3, 0xE7C3 + 858, true, ""},
        {"1.1K", 0xE7C3, 0xE7C3 + 1000, true,
         overflow("1.1K", "matrix variables", 1002, 860, 0xE7C3, 10, 0xE7B9)},
        {"1.8K", 0xE7B9, 0xE7B9 + 1000, true, ""},
        // Starting at no area warns of nothing.
        {"2.0V", 0xC000, 0xC000 + 1000, true, ""},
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

// Runs the check on an image with space reserved past its last byte.
std::string check_room(const char *version, int32_t start, int32_t end, int32_t reserved,
                       bool *passed)
{
    VersionImage image = {nullptr, start, end};
    image.reserved = reserved;
    capture_begin(stderr);
    *passed = ram_check("prog.asm", set_named(version), image, true);
    std::string printed = capture_end(stderr);
    // The summary judges the room by the same rule.
    RamRoom room = ram_room(set_named(version), image);
    EXPECT_EQ(room.kind == RAM_ROOM_NOT_IN_RAM || room.kind == RAM_ROOM_PAST_END, !*passed);
    return printed;
}

// The room a program takes runs to the end of the space it reserves past
// its last byte; an origin inside an area is checked against the rest of
// it, one in no area is not checked against any.
TEST(RamCheck, ReservedSpaceAndOriginInsideAnArea)
{
    struct Case {
        const char *version;
        int32_t start, end, reserved;
        bool passes;
        std::string message;
    };
    const Case cases[] = {
        // 6 bytes and 42 reserved fill OP1-OP5 with the checksum; one more is over.
        {"2.0V", 0xE315, 0xE31B, 42, true, ""},
        {"2.0V", 0xE315, 0xE31B, 43, true,
         "prog.asm <2.0V>: WARNING: program overflows OP1-OP5 area\n"
         "  (program = 51 bytes including checksum and 43 reserved; safe RAM area = 50 bytes)\n"
         "prog.asm <2.0V>: note: the program runs from E315h to E347h including checksum and "
         "reserved space; the OP1-OP5 area ends at E346h: 1 byte too many\n"},
        // Reserved space that runs past FFFDh leaves no room for the checksum.
        {"1.1K", 0xF000, 0xF010, 0xFFFE - 0xF010, true, ""},
        {"1.1K", 0xF000, 0xF010, 0xFFFF - 0xF010, false,
         "prog.asm <1.1K>: ERROR: program is larger than available RAM\n"
         "prog.asm <1.1K>: note: the program is 4097 bytes including checksum and 4079 reserved, "
         "F000h to 10000h; RAM ends at FFFFh: 1 byte too many\n"},
        // One byte into OP1-OP5: 49 bytes left there.
        {"2.0V", 0xE316, 0xE316 + 47, 0, true, ""},
        {"2.0V", 0xE316, 0xE316 + 48, 0, true,
         "prog.asm <2.0V>: WARNING: program overflows OP1-OP5 area\n"
         "  (program = 50 bytes including checksum; safe RAM area = 49 bytes)\n"
         "prog.asm <2.0V>: note: the program starts 1 byte into the OP1-OP5 area, which runs "
         "from E315h to E346h\n"
         "prog.asm <2.0V>: note: the program runs from E316h to E347h including checksum; the "
         "OP1-OP5 area ends at E346h: 1 byte too many\n"},
        // The last byte of an area leaves nothing for a program and its checksum.
        {"1.1K", 0xE64E, 0xE64F, 0, true,
         "prog.asm <1.1K>: WARNING: program overflows plotSScreen area\n"
         "  (program = 3 bytes including checksum; safe RAM area = 1 bytes)\n"
         "prog.asm <1.1K>: note: the program starts 767 bytes into the plotSScreen area, which "
         "runs from E34Fh to E64Eh\n"
         "prog.asm <1.1K>: note: the program runs from E64Eh to E650h including checksum; the "
         "plotSScreen area ends at E64Eh: 2 bytes too many\n"},
        // Inside two areas that overlap, the one that reaches further holds
        // it: EC40h lies in the last two bytes of tempMatrix and in scratchMem.
        {"1.1K", 0xEC40, 0xEC40 + 285, 0, true, ""},
        {"1.1K", 0xEC40, 0xEC40 + 286, 0, true,
         "prog.asm <1.1K>: WARNING: program overflows scratchMem area\n"
         "  (program = 288 bytes including checksum; safe RAM area = 287 bytes)\n"
         "prog.asm <1.1K>: note: the program starts 1 byte into the scratchMem area, which runs "
         "from EC3Fh to ED5Eh\n"
         "prog.asm <1.1K>: note: the program runs from EC40h to ED5Fh including checksum; the "
         "scratchMem area ends at ED5Eh: 1 byte too many\n"},
        // Past the end of an area, in no other: not checked.
        {"2.0V", 0xE347, 0xE347 + 1000, 0, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + hex(c.start) + " " + hex(c.end) + " +" +
                     std::to_string(c.reserved));
        bool passed = !c.passes;
        EXPECT_EQ(check_room(c.version, c.start, c.end, c.reserved, &passed), c.message);
        EXPECT_EQ(passed, c.passes);
    }
}

// The summary's room agrees: bytes left from the origin on after the code,
// the reserved space and the checksum.
TEST(RamRoom, CountsReservedSpaceFromTheOrigin)
{
    VersionImage image = {nullptr, 0xE316, 0xE31C};
    image.reserved = 100;
    RamRoom room = ram_room(versions_set_of({"2.0V"}, false), image);
    ASSERT_EQ(room.kind, RAM_ROOM_IN_AREA);
    EXPECT_STREQ(room.area->name, "OP1-OP5");
    EXPECT_EQ(room.into, 1);
    EXPECT_EQ(room.bytes, 49 - 6 - 100 - 2);
}

// A typed program longer than the calculator's 2400 bytes of memory for
// programs draws a warning; the check still passes.
TEST(RamCheck, TypedProgramLargerThanTheCalculatorsMemory)
{
    // 1346 bytes type as 2399 characters, 1347 as 2401: the prefix's 3,
    // 4 for the address and the closing token, 16 for every 9 bytes, 5 bits
    // each for the rest.
    EXPECT_EQ(typed_program_characters(1346), 2399u);
    EXPECT_EQ(typed_program_characters(1347), 2401u);
    bool passed = false;
    EXPECT_EQ(check("2.0V", 0xC000, 0xC000 + 1346, true, &passed), "");
    EXPECT_TRUE(passed);
    EXPECT_EQ(check("2.0V", 0xC000, 0xC000 + 1347, true, &passed),
              "prog.asm <2.0V>: WARNING: program is larger than the calculator's memory for "
              "programs\n"
              "  (typed program = 2401 characters; memory for programs = 2400 bytes)\n"
              "prog.asm <2.0V>: note: 1 character too many; every 9 bytes of code take 16 "
              "characters\n");
    EXPECT_TRUE(passed);
    EXPECT_EQ(check("2.0V", 0xC000, 0xC000 + 1347, false, &passed), "");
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

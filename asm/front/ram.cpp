// RAM check of an assembled image against the calculator it is meant for.
// The origin must lie in RAM (C000h..FFFFh) and the image with its two
// checksum bytes must end inside the address space; a program that starts
// exactly at one of the ROM version's known scratch areas but is longer than
// that area gets a warning. Each message is followed by a note that gives
// the program's place and size and the limit it passes. Older ROMs (1.0x,
// 1.1x) place the areas differently from newer ones; "ANY" has its own table
// of addresses that are usable on both. The check and the summary's room
// (ram_room) judge an image by one rule.
#include "asm/front/front.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t RAM_LOW = 0xC000;
constexpr int32_t RAM_HIGH = 0xFFFF;
// One past the last byte may be at most this, leaving room for the checksum.
constexpr int32_t IMAGE_END_LIMIT = 0xFFFE;
constexpr int32_t CHECKSUM_BYTES = 2;

// Message formats of this module.
constexpr const char *MSG_ORIGIN = "%s <%s>: ERROR: program origin is not in RAM\n";
constexpr const char *MSG_SIZE = "%s <%s>: ERROR: program is larger than available RAM\n";
constexpr const char *MSG_OVERFLOW = "%s <%s>: WARNING: program overflows %s area\n";
constexpr const char *MSG_OVERFLOW_DETAIL =
    "  (program = %ld bytes including checksum; safe RAM area = %ld bytes)\n";
// The notes after them: where the program lies and what it exceeds.
constexpr const char *NOTE_ORIGIN =
    "%s <%s>: note: the program starts at %04lXh; RAM runs from %04lXh to %04lXh\n";
constexpr const char *NOTE_PAST_RAM = "%s <%s>: note: the program is %ld bytes including checksum, "
                                      "%04lXh to %04lXh; RAM ends at %04lXh: %ld byte%s too many\n";
// The detail line gives the sizes already.
constexpr const char *NOTE_PAST_AREA =
    "%s <%s>: note: the program runs from %04lXh to %04lXh including checksum; the %s area ends "
    "at %04lXh: %ld byte%s too many\n";

// One area a row.
// clang-format off
constexpr RamArea ram_areas_old[] = {
    {0xE315, 50, "OP1-OP5"},
    {0xE34F, 768, "plotSScreen"},
    {0xE6E1, 216, "real variables"},
    {0xE7B9, 870, "matrix variables"},
    {0xEB1F, 290, "tempMatrix"},
    {0xEC3F, 288, "scratchMem"},
    {0xEC44, 283, "scratchMem+5"},
    {0xF021, 138, "cmdShadow"},
    {0xF0C4, 131, "textShadow"},
    {0xFCC7, 360, "equMem"},
};

constexpr RamArea ram_areas_new[] = {
    {0xE315, 50, "OP1-OP5"},
    {0xE34F, 290, "tempMatrix"},
    {0xE46F, 288, "scratchMem"},
    {0xE474, 283, "scratchMem+5"},
    {0xE69D, 138, "cmdShadow"},
    {0xE732, 131, "textShadow"},
    {0xE7C3, 768, "plotSScreen"},
    {0xEB55, 216, "real variables"},
    {0xEC2D, 870, "matrix variables"},
    {0xFCC7, 360, "equMem"},
};

// Each row names what lies at that address on the newer ROMs and on the older ones.
constexpr RamArea ram_areas_any[] = {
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
// clang-format on

template <size_t N>
const RamArea *table(const RamArea (&rows)[N], int *count)
{
    *count = static_cast<int>(N);
    return rows;
}

}  // namespace

const RamArea *ram_areas_for(const char *version, int *count)
{
    if (std::strcmp(version, SHARED_VERSION) == 0)
        return table(ram_areas_any, count);
    // A merged name such as "1.1K, 1.6K" is judged by its first version.
    if (version[0] == '1' && version[1] == '.' && (version[2] == '0' || version[2] == '1'))
        return table(ram_areas_old, count);
    return table(ram_areas_new, count);
}

RamRoom ram_room(const char *version, const VersionImage &image)
{
    RamRoom room{RAM_ROOM_NO_AREA, nullptr, 0};
    if (image.start < RAM_LOW || image.start > RAM_HIGH) {
        room.kind = RAM_ROOM_NOT_IN_RAM;
        return room;
    }
    if (image.end > IMAGE_END_LIMIT) {
        room.kind = RAM_ROOM_PAST_END;
        room.bytes = static_cast<long>(image.end) - IMAGE_END_LIMIT;
        return room;
    }
    int count = 0;
    const RamArea *rows = ram_areas_for(version, &count);
    // The area that begins at the origin, else the first that holds it.
    for (int pass = 0; pass < 2 && !room.area; pass++)
        for (int i = 0; i < count && !room.area; i++)
            if (rows[i].address == image.start || (pass == 1 && image.start > rows[i].address &&
                                                   image.start < rows[i].address + rows[i].size))
                room.area = &rows[i];
    if (room.area) {
        room.kind = RAM_ROOM_IN_AREA;
        room.bytes =
            static_cast<long>(room.area->address) + room.area->size - image.end - CHECKSUM_BYTES;
    }
    return room;
}

bool ram_check(const char *source, const char *version, const VersionImage &image, bool report)
{
    RamRoom room = ram_room(version, image);
    long program_size = static_cast<long>(image.end) - image.start + CHECKSUM_BYTES;
    unsigned long first = static_cast<uint32_t>(image.start);
    unsigned long last = static_cast<unsigned long>(first + program_size - 1);
    if (room.kind == RAM_ROOM_NOT_IN_RAM) {
        if (report) {
            std::fprintf(stderr, MSG_ORIGIN, source, version);
            std::fprintf(stderr, NOTE_ORIGIN, source, version, first,
                         static_cast<unsigned long>(RAM_LOW), static_cast<unsigned long>(RAM_HIGH));
        }
        return false;
    }
    if (room.kind == RAM_ROOM_PAST_END) {
        if (report) {
            std::fprintf(stderr, MSG_SIZE, source, version);
            std::fprintf(stderr, NOTE_PAST_RAM, source, version, program_size, first, last,
                         static_cast<unsigned long>(RAM_HIGH), room.bytes,
                         plural(static_cast<unsigned long>(room.bytes)));
        }
        return false;
    }
    // A program that starts exactly at an area and, with its checksum, is
    // longer than it.
    if (report && room.kind == RAM_ROOM_IN_AREA && room.area->address == image.start &&
        room.bytes < 0) {
        const RamArea &area = *room.area;
        std::fprintf(stderr, MSG_OVERFLOW, source, version, area.name);
        std::fprintf(stderr, MSG_OVERFLOW_DETAIL, program_size, static_cast<long>(area.size));
        std::fprintf(stderr, NOTE_PAST_AREA, source, version, first, last, area.name,
                     static_cast<unsigned long>(area.address + area.size - 1), -room.bytes,
                     plural(static_cast<unsigned long>(-room.bytes)));
    }
    return true;
}

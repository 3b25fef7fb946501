// RAM check of an assembled image against the calculator it is meant for.
// The room a program takes runs from its first byte to the end of the space
// it reserves past its last byte (`ds`, `align`: a work area after the
// code), with its two checksum bytes after that. The origin must lie in RAM
// (C000h..FFFFh) and the room must end inside the address space; a program
// that starts at or inside one of the ROM version's known scratch areas but
// takes more room than the area has from the origin on gets a warning, and
// so does a typed program longer than the calculator's memory for
// programs. Each message is followed by a note that gives the program's
// place and size and the limit it passes. Older ROMs (1.0x, 1.1x) place the
// areas differently from newer ones; "ANY" has its own table of addresses
// that are usable on both (ti81/ram_map.h). The check and the summary's
// room (ram_room) judge an image by one rule.
#include "asm/front/front.h"

#include <cstdio>
#include <cstring>

namespace {

// One past the last byte may be at most this, leaving room for the checksum.
constexpr int32_t IMAGE_END_LIMIT = 0xFFFE;
constexpr int32_t CHECKSUM_BYTES = 2;
// A typed program takes a character for each token: so many for every
// block of code.
constexpr int CODE_BYTES_PER_BLOCK = static_cast<int>(TYPED_BLOCK_BYTES);
constexpr int CHARACTERS_PER_BLOCK = static_cast<int>(TYPED_BLOCK_TOKENS);

// Message formats of this module.
constexpr const char *MSG_ORIGIN = "%s <%s>: ERROR: program origin is not in RAM\n";
constexpr const char *MSG_SIZE = "%s <%s>: ERROR: program is larger than available RAM\n";
constexpr const char *MSG_OVERFLOW = "%s <%s>: WARNING: program overflows %s area\n";
constexpr const char *MSG_OVERFLOW_DETAIL =
    "  (program = %ld bytes including checksum; safe RAM area = %ld bytes)\n";
constexpr const char *MSG_OVERFLOW_DETAIL_RESERVED =
    "  (program = %ld bytes including checksum and %ld reserved; safe RAM area = %ld bytes)\n";
constexpr const char *MSG_MEMORY = "%s <%s>: WARNING: program is larger than the calculator's "
                                   "memory for programs\n";
constexpr const char *MSG_MEMORY_DETAIL =
    "  (typed program = %zu characters; memory for programs = %ld bytes)\n";
// The notes after them: where the program lies and what it exceeds.
constexpr const char *NOTE_ORIGIN =
    "%s <%s>: note: the program starts at %04lXh; RAM runs from %04lXh to %04lXh\n";
constexpr const char *NOTE_PAST_RAM = "%s <%s>: note: the program is %ld bytes including checksum, "
                                      "%04lXh to %04lXh; RAM ends at %04lXh: %ld byte%s too many\n";
constexpr const char *NOTE_PAST_RAM_RESERVED =
    "%s <%s>: note: the program is %ld bytes including checksum and %ld reserved, %04lXh to "
    "%04lXh; RAM ends at %04lXh: %ld byte%s too many\n";
// The detail line gives the sizes already.
constexpr const char *NOTE_INTO_AREA =
    "%s <%s>: note: the program starts %ld byte%s into the %s area, which runs from %04lXh to "
    "%04lXh\n";
constexpr const char *NOTE_PAST_AREA =
    "%s <%s>: note: the program runs from %04lXh to %04lXh including checksum; the %s area ends "
    "at %04lXh: %ld byte%s too many\n";
constexpr const char *NOTE_PAST_AREA_RESERVED =
    "%s <%s>: note: the program runs from %04lXh to %04lXh including checksum and reserved "
    "space; the %s area ends at %04lXh: %ld byte%s too many\n";
constexpr const char *NOTE_MEMORY =
    "%s <%s>: note: %ld character%s too many; every %d bytes of code take %d characters\n";

}  // namespace

RamRoom ram_room(const VersionSet &set, const VersionImage &image)
{
    RamRoom room{RAM_ROOM_NO_AREA, nullptr, 0, 0};
    int64_t room_end = image.end + image.reserved;
    if (image.start < RAM_START || image.start > RAM_END) {
        room.kind = RAM_ROOM_NOT_IN_RAM;
        return room;
    }
    if (room_end > IMAGE_END_LIMIT) {
        room.kind = RAM_ROOM_PAST_END;
        room.bytes = static_cast<long>(room_end - IMAGE_END_LIMIT);
        return room;
    }
    int count = 0;
    const RamArea *rows = ram_areas_for(versions_set_ram_version(set), &count);
    // The area that begins at the origin, else of those that hold it the
    // one that reaches furthest (the first of them on a tie): areas overlap.
    for (int i = 0; i < count; i++) {
        const RamArea &row = rows[i];
        if (row.address == image.start) {
            room.area = &row;
            break;
        }
        bool holds = image.start > row.address && image.start < row.address + row.size;
        if (holds && (!room.area || row.address + row.size > room.area->address + room.area->size))
            room.area = &row;
    }
    if (room.area) {
        room.kind = RAM_ROOM_IN_AREA;
        room.into = static_cast<long>(image.start) - room.area->address;
        room.bytes = static_cast<long>(static_cast<int64_t>(room.area->address) + room.area->size -
                                       room_end - CHECKSUM_BYTES);
    }
    return room;
}

namespace {

// The warning on a program that takes more room than its area has from
// the origin on, with its note (and one on how far into the area the
// origin lies, when it does not lie at the area's start).
void report_overflow(const char *source, const char *version, const VersionImage &image,
                     const RamRoom &room)
{
    const RamArea &area = *room.area;
    long program = static_cast<long>(image.end + image.reserved - image.start + CHECKSUM_BYTES);
    long safe = static_cast<long>(area.size) - room.into;
    unsigned long first = static_cast<uint32_t>(image.start);
    unsigned long last = first + static_cast<unsigned long>(program) - 1;
    unsigned long area_last = static_cast<unsigned long>(area.address) + area.size - 1;
    unsigned long over = static_cast<unsigned long>(-room.bytes);
    std::fprintf(stderr, MSG_OVERFLOW, source, version, area.name);
    if (image.reserved > 0)
        std::fprintf(stderr, MSG_OVERFLOW_DETAIL_RESERVED, program,
                     static_cast<long>(image.reserved), safe);
    else
        std::fprintf(stderr, MSG_OVERFLOW_DETAIL, program, safe);
    if (room.into > 0)
        std::fprintf(stderr, NOTE_INTO_AREA, source, version, room.into,
                     plural(static_cast<unsigned long>(room.into)), area.name,
                     static_cast<unsigned long>(area.address), area_last);
    if (image.reserved > 0)
        std::fprintf(stderr, NOTE_PAST_AREA_RESERVED, source, version, first, last, area.name,
                     area_last, -room.bytes, plural(over));
    else
        std::fprintf(stderr, NOTE_PAST_AREA, source, version, first, last, area.name, area_last,
                     -room.bytes, plural(over));
}

// The warning on a typed program that the calculator cannot hold.
void report_memory(const char *source, const char *version, size_t characters)
{
    long over = static_cast<long>(characters) - RAM_PROGRAM_MEMORY;
    std::fprintf(stderr, MSG_MEMORY, source, version);
    std::fprintf(stderr, MSG_MEMORY_DETAIL, characters, RAM_PROGRAM_MEMORY);
    std::fprintf(stderr, NOTE_MEMORY, source, version, over,
                 plural(static_cast<unsigned long>(over)), CODE_BYTES_PER_BLOCK,
                 CHARACTERS_PER_BLOCK);
}

}  // namespace

bool ram_check(const char *source, const VersionSet &set, const VersionImage &image, bool report)
{
    const char *version = set.name.c_str();
    RamRoom room = ram_room(set, image);
    // Printed only for an origin in RAM, where it is small.
    long program_size =
        static_cast<long>(image.end + image.reserved - image.start + CHECKSUM_BYTES);
    unsigned long first = static_cast<uint32_t>(image.start);
    unsigned long last = static_cast<unsigned long>(first + program_size - 1);
    if (room.kind == RAM_ROOM_NOT_IN_RAM) {
        if (report) {
            std::fprintf(stderr, MSG_ORIGIN, source, version);
            std::fprintf(stderr, NOTE_ORIGIN, source, version, first,
                         static_cast<unsigned long>(RAM_START),
                         static_cast<unsigned long>(RAM_END));
        }
        return false;
    }
    if (room.kind == RAM_ROOM_PAST_END) {
        if (report) {
            std::fprintf(stderr, MSG_SIZE, source, version);
            unsigned long top = static_cast<unsigned long>(RAM_END);
            unsigned long over = static_cast<unsigned long>(room.bytes);
            if (image.reserved > 0)
                std::fprintf(stderr, NOTE_PAST_RAM_RESERVED, source, version, program_size,
                             static_cast<long>(image.reserved), first, last, top, room.bytes,
                             plural(over));
            else
                std::fprintf(stderr, NOTE_PAST_RAM, source, version, program_size, first, last, top,
                             room.bytes, plural(over));
        }
        return false;
    }
    if (!report)
        return true;
    if (room.kind == RAM_ROOM_IN_AREA && room.bytes < 0)
        report_overflow(source, version, image, room);
    size_t characters = typed_program_characters(
        static_cast<size_t>(static_cast<int64_t>(image.end) - image.start));
    if (static_cast<long>(characters) > RAM_PROGRAM_MEMORY)
        report_memory(source, version, characters);
    return true;
}

// The TI-81's RAM map: where RAM lies, the memory for programs, and the
// scratch areas of each ROM version's RAM that a program may be placed in.
// Older ROMs (1.0x, 1.1x) place the areas differently from newer ones;
// "ANY" has its own table of addresses that are usable on both.
#pragma once
#include <cstdint>

// RAM, first and last address.
constexpr int32_t RAM_START = 0xC000;
constexpr int32_t RAM_END = 0xFFFF;
// The TI-81's memory for programs: 2400 bytes (the "about 2.4 KB of RAM"
// of the README), where a typed program takes a byte for each character.
constexpr long RAM_PROGRAM_MEMORY = 2400;

struct RamArea {
    int32_t address;
    int32_t size;
    const char *name;
};
// The table of one ROM version name: "ANY", old ROMs (1.0x, 1.1x) or new.
const RamArea *ram_areas_for(const char *version, int *count);

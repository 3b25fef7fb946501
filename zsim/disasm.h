// The disassembler of zsim's trace and debugger: machine code back to the
// assembler's own spellings, decoded from the same instruction table that
// quarn encodes with (asm/z80/forms.cpp), so that every line it prints
// assembles back to the same bytes at the same address. Addresses the
// program's symbols know are shown as a label or label+offset.
#pragma once
#include <cstdint>
#include <string>

#include "zsim/load.h"

struct DisasmLine {
    int length;        // bytes of the instruction (a byte no form holds: 1, or 2 after ED)
    std::string text;  // "ld a,(ix+5)", "jr nz,loop", "db 0EDh,0FFh"
};

// The instruction at address in the 64 KiB memory; program (may be null)
// gives the names of addresses.
DisasmLine disasm_at(const uint8_t *memory, uint16_t address, const LoadedProgram *program);
// The same for the bytes of one instruction (at most 4 are looked at; the
// rest read as 0).
DisasmLine disasm_bytes(const uint8_t *bytes, size_t count, uint16_t address,
                        const LoadedProgram *program);
// The bytes the Z80 runs as one instruction from bytes[0] (count given, at
// least 4 plus one for each DD or FD before it): a DD or FD before an
// instruction that uses neither IX nor IY runs with it.
int disasm_length(const uint8_t *bytes, size_t count);
// An address as the disassembly writes it: the name of a label there, or
// label+offset within the program's image, or a number (0C000h).
std::string disasm_address(uint16_t address, const LoadedProgram *program);
// A number as the disassembly writes it: decimal below 10, else hexadecimal
// with the h suffix and a leading 0 before a letter (0FFh, 1234h).
std::string disasm_number(uint32_t value, int digits);

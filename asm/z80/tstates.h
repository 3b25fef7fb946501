// Z80 instruction timing: the T-states of every opcode by prefix group, as
// constexpr tables, and the T-states of one instruction's bytes. The
// simulator's core counts its cycles from these tables, and a listing can
// show them: one table serves both.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// T-states of each opcode of a group. For a conditional instruction the
// table gives the path not taken (a block instruction: the last turn), and
// the *_TAKEN table the taken path (0 for an opcode without two paths).
// The prefixed groups give the whole instruction, prefixes included: DD and
// FD share Z80_T_INDEX, DD CB d and FD CB d share Z80_T_INDEX_CB.
using Z80Table = std::array<uint8_t, 256>;
extern const Z80Table Z80_T_MAIN;
extern const Z80Table Z80_T_MAIN_TAKEN;
extern const Z80Table Z80_T_CB;
extern const Z80Table Z80_T_ED;
extern const Z80Table Z80_T_ED_TAKEN;
extern const Z80Table Z80_T_INDEX;
extern const Z80Table Z80_T_INDEX_TAKEN;
extern const Z80Table Z80_T_INDEX_CB;

struct Z80Timing {
    int length;   // bytes of the instruction's opcode and prefixes read (0: none given)
    int tstates;  // the path not taken, or the only one
    int taken;    // the taken path; equal to tstates for an instruction with one path
};

// The timing of the instruction that starts at bytes[0] (length bytes
// given). A DD or FD prefix followed by DD, FD or ED counts as a 4
// T-state instruction of its own. When the bytes end before the opcode,
// length is 0.
Z80Timing z80_timing(const unsigned char *bytes, size_t length);

// The Z80 core's tricky cases, by hand: undocumented flag bits, MEMPTR as
// bit n,(hl) shows it, both paths of conditional instructions, prefixes
// that fall through, HALT, the ED FE trap, refused writes.
// The instruction-by-instruction agreement with libz80ex is zsim_oracle.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "asm/z80/tstates.h"
#include "param_name.h"
#include "zsim/cpu.h"

namespace {

// One row is a start state, a number of cpu_step calls and the state expected after them. The
// T-states are the sum over all steps: bit_hl_memptr takes 13 for the load and 12 for the bit
// test, 25 in all.
struct CoreCase {
    const char *name;
    std::vector<uint8_t> code;  // at 0100h
    int steps;
    uint8_t a, f;
    uint16_t bc, hl;
    // expected after the steps
    uint16_t pc;
    int tstates;
    int a_after, f_after;  // -1: not checked
};

// clang-format off
const CoreCase CORE_CASES[] = {
    {"add_copies_bits_3_5", {0x3E, 0x28, 0xC6, 0x00}, 2, 0, 0, 0, 0, 0x104, 14, 0x28, 0x28},
    {"bit_hl_memptr", {0x3A, 0xFF, 0x27, 0xCB, 0x46}, 2, 0, 0, 0, 0x0200, 0x105, 25, -1, 0x7C},
    {"bit_r_takes_register", {0xCB, 0x40}, 1, 0, 0, 0x2800, 0, 0x102, 8, -1, 0x7C},
    {"djnz_taken", {0x10, 0xFE}, 1, 0, 0, 0x0200, 0, 0x100, 13, -1, -1},
    {"djnz_not_taken", {0x10, 0xFE}, 1, 0, 0, 0x0100, 0, 0x102, 8, -1, -1},
    {"jr_nz_taken", {0x20, 0x10}, 1, 0, 0x00, 0, 0, 0x112, 12, -1, -1},
    {"jr_nz_not_taken", {0x20, 0x10}, 1, 0, 0x40, 0, 0, 0x102, 7, -1, -1},
    {"call_c_taken", {0xDC, 0x00, 0x80}, 1, 0, 0x01, 0, 0, 0x8000, 17, -1, -1},
    {"call_c_not_taken", {0xDC, 0x00, 0x80}, 1, 0, 0x00, 0, 0, 0x103, 10, -1, -1},
    {"ret_z_not_taken", {0xC8}, 1, 0, 0x00, 0, 0, 0x101, 5, -1, -1},
    {"ld_ix_nn", {0xDD, 0x21, 0x34, 0x12}, 1, 0, 0, 0, 0, 0x104, 14, -1, -1},
    {"ld_ixh_n", {0xDD, 0x26, 0x34}, 1, 0, 0, 0, 0, 0x103, 11, -1, -1},
    {"dd_falls_through", {0xDD, 0x00}, 1, 0, 0, 0, 0, 0x102, 8, -1, -1},
    {"dd_chain", {0xDD, 0xFD, 0xDD, 0x21, 0, 0}, 1, 0, 0, 0, 0, 0x106, 22, -1, -1},
    {"ed_undefined_nop", {0xED, 0x00}, 1, 0, 0, 0, 0, 0x102, 8, -1, -1},
    {"ldir_repeats", {0xED, 0xB0}, 1, 0, 0, 0x0002, 0x8000, 0x100, 21, -1, -1},
    {"ldir_last_turn", {0xED, 0xB0}, 1, 0, 0, 0x0001, 0x8000, 0x102, 16, -1, -1},
    {"scf_takes_xy_from_a", {0x37}, 1, 0x28, 0x00, 0, 0, 0x101, 4, 0x28, 0x29},
    {"daa_after_add", {0xC6, 0x15, 0x27}, 2, 0x27, 0, 0, 0, 0x103, 11, 0x42, 0x14},
    {"neg", {0xED, 0x44}, 1, 0x01, 0, 0, 0, 0x102, 8, 0xFF, 0xBB},
    {"ddcb_bit_takes_address", {0xDD, 0xCB, 0x00, 0x46}, 1, 0, 0, 0, 0, 0x104, 20, -1, 0x7C},
};
// clang-format on

class CoreCases : public ::testing::TestWithParam<CoreCase> {};

TEST_P(CoreCases, RunsAsTheZ80Does)
{
    const CoreCase &k = GetParam();
    std::vector<uint8_t> mem(65536, 0);
    std::memcpy(&mem[0x100], k.code.data(), k.code.size());
    // bit_hl_memptr loads from here, which leaves MEMPTR at 2800h. The bit test then takes flag
    // bits 3 and 5 from the high byte 28h, and with Z, H and P/V set F becomes 7Ch.
    mem[0x27FF] = 0x00;
    Cpu cpu;
    cpu_init(&cpu, mem.data());
    cpu.reg.pc = 0x100;
    // Far from the code at 0100h, so the return address that a taken call pushes does not
    // overwrite it.
    cpu.reg.sp = 0xF000;
    cpu.reg.a = k.a;
    cpu.reg.f = k.f;
    cpu.reg.bc = k.bc;
    cpu.reg.hl = k.hl;
    // The destination for the ldir cases, whose source and count come from hl and bc in the row.
    cpu.reg.de = 0x9000;
    // The high byte is 28h again, so bit 0,(ix+0) must show bits 3 and 5 of the address in F,
    // although the byte read there is 0.
    cpu.reg.ix = 0x2800;
    // A step takes an instruction with all its prefixes but only one turn of a repeating one.
    // dd_chain is a single step of 22 states, and ldir with bc at 2 copies one byte and goes back
    // to 0100h.
    for (int i = 0; i < k.steps; ++i)
        cpu_step(&cpu);
    EXPECT_EQ(cpu.reg.pc, k.pc);
    EXPECT_EQ(cpu.tstates, static_cast<uint64_t>(k.tstates));
    // The expected values are ints, so -1 stays apart from FFh, which is a valid result for neg.
    if (k.a_after >= 0) {
        EXPECT_EQ(cpu.reg.a, k.a_after);
    }
    if (k.f_after >= 0) {
        EXPECT_EQ(cpu.reg.f, k.f_after);
    }
}
INSTANTIATE_TEST_SUITE_P(Cpu, CoreCases, ::testing::ValuesIn(CORE_CASES),
                         [](const auto &info) { return param_name(info.index, info.param.name); });

TEST(Cpu, HaltWaitsOnItsOwnAddress)
{
    std::vector<uint8_t> mem(65536, 0);
    mem[0x100] = 0xFB;  // ei
    mem[0x101] = 0x76;  // halt
    Cpu cpu;
    cpu_init(&cpu, mem.data());
    cpu.reg.pc = 0x100;
    // This step runs the ei, which must set both interrupt flip-flops.
    cpu_step(&cpu);
    EXPECT_TRUE(cpu.reg.iff1 && cpu.reg.iff2);
    EXPECT_EQ(cpu_step(&cpu), 4);
    EXPECT_TRUE(cpu.reg.halted);
    // pc stays on the halt instead of moving past it, and each further step costs four states
    // without getting anywhere.
    EXPECT_EQ(cpu.reg.pc, 0x101);
    EXPECT_EQ(cpu_step(&cpu), 4) << "a wait";
    EXPECT_EQ(cpu.reg.pc, 0x101);
}

TEST(Cpu, EdFeIsAnEightStateTrap)
{
    std::vector<uint8_t> mem(65536, 0);
    mem[0] = 0xED;
    mem[1] = 0xFE;
    Cpu cpu;
    cpu_init(&cpu, mem.data());
    EXPECT_EQ(cpu_step(&cpu), 8);
    EXPECT_TRUE(cpu.trapped);
    // Starting from address 0, pc ends just behind the two trap bytes, where the kind and data of
    // a check follow.
    EXPECT_EQ(cpu.reg.pc, 2);
}

TEST(Cpu, WriteBelowTheFloorIsDroppedAndReported)
{
    // Memory is filled with FFh and a is 0, so a write that got through would change the byte at
    // 1234h.
    std::vector<uint8_t> mem(65536, 0xFF);
    mem[0xC000] = 0x77;  // ld (hl),a
    Cpu cpu;
    cpu_init(&cpu, mem.data());
    // The code sits exactly at the floor; only the target of its write lies below it.
    cpu.write_floor = 0xC000;
    cpu.reg.pc = 0xC000;
    cpu.reg.hl = 0x1234;
    cpu.reg.a = 0;
    cpu_step(&cpu);
    EXPECT_EQ(cpu.fault, CPU_FAULT_WRITE);
    EXPECT_EQ(cpu.fault_address, 0x1234);
    EXPECT_EQ(mem[0x1234], 0xFF);
}

struct TimingCase {
    const char *name;
    std::vector<uint8_t> bytes;
    Z80Timing expected;
};
// The length counts prefixes and opcode but no operands: 1 for a three-byte call, 2 for ld
// (ix+d),n. With DD CB or FD CB the opcode is the fourth byte, hence 4. A prefix before another
// prefix counts alone, and bytes that end too early give zeros.
const TimingCase TIMING_CASES[] = {
    {"nop", {0x00}, {1, 4, 4}},
    {"jr_nz", {0x20, 0x00}, {1, 7, 12}},
    {"call_cc", {0xC4, 0, 0}, {1, 10, 17}},
    {"ret", {0xC9}, {1, 10, 10}},
    {"ldir", {0xED, 0xB0}, {2, 16, 21}},
    {"bit_hl", {0xCB, 0x46}, {2, 12, 12}},
    {"set_hl", {0xCB, 0xC6}, {2, 15, 15}},
    {"ld_ix_d_n", {0xDD, 0x36, 0, 0}, {2, 19, 19}},
    {"inc_ix_d", {0xFD, 0x34, 0}, {2, 23, 23}},
    {"ex_sp_ix", {0xDD, 0xE3}, {2, 23, 23}},
    {"ddcb_bit", {0xDD, 0xCB, 0, 0x46}, {4, 20, 20}},
    {"ddcb_rlc", {0xFD, 0xCB, 0, 0x06}, {4, 23, 23}},
    {"dd_before_ed", {0xDD, 0xED, 0x44}, {1, 4, 4}},
    {"cut_short", {0xDD, 0xCB, 0}, {0, 0, 0}},
};
class Timings : public ::testing::TestWithParam<TimingCase> {};
TEST_P(Timings, GiveBothPaths)
{
    const TimingCase &k = GetParam();
    Z80Timing t = z80_timing(k.bytes.data(), k.bytes.size());
    EXPECT_EQ(t.length, k.expected.length);
    EXPECT_EQ(t.tstates, k.expected.tstates);
    // The time when a condition holds or a repeat goes on, such as 12 against 7 for jr nz.
    // Instructions with a single path give the same number twice.
    EXPECT_EQ(t.taken, k.expected.taken);
}
INSTANTIATE_TEST_SUITE_P(Tstates, Timings, ::testing::ValuesIn(TIMING_CASES),
                         [](const auto &info) { return param_name(info.index, info.param.name); });

}  // namespace

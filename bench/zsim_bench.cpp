// Instructions per second of zsim's core and of libz80ex on the same long
// mixed streams, in one run: routines of the kind a calculator program runs
// (a multiplication, a block copy, an indexed table sum, a bit count,
// stack work, in a loop), and a 64 KiB image of random bytes with frequent
// prefixes (as in the core's oracle test), where neither core can predict a
// branch. Each figure is the best of five runs. Usage: zsim_bench
// [INSTRUCTIONS]; exit status 1 when the cores end in different states.
#include <z80ex/z80ex.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsim/cpu.h"

namespace {

uint8_t image[65536], ours[65536], theirs[65536];

Z80EX_BYTE ex_read(Z80EX_CONTEXT *, Z80EX_WORD a, int, void *) { return theirs[a]; }
void ex_write(Z80EX_CONTEXT *, Z80EX_WORD a, Z80EX_BYTE v, void *) { theirs[a] = v; }
Z80EX_BYTE ex_in(Z80EX_CONTEXT *, Z80EX_WORD, void *) { return 0xFF; }
void ex_out(Z80EX_CONTEXT *, Z80EX_WORD, Z80EX_BYTE, void *) {}
Z80EX_BYTE ex_bus(Z80EX_CONTEXT *, void *) { return 0xFF; }

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The routines' loop, from 0000h; mul8 (HL = H * E) at 0040h.
// clang-format off
constexpr uint8_t ROUTINES[] = {
    0x26, 0xAB, 0x1E, 0x37, 0xCD, 0x40, 0x00,        // ld h,0ABh / ld e,37h / call mul8
    0x21, 0x00, 0x80, 0x11, 0x00, 0x90, 0x01, 0x40, 0x00, 0xED, 0xB0,  // 64 bytes by ldir
    0xDD, 0x21, 0x00, 0x80, 0x06, 0x10, 0xAF,        // ld ix,8000h / ld b,16 / xor a
    0xDD, 0x86, 0x00, 0xDD, 0x23, 0x10, 0xF9,        // add a,(ix+0) / inc ix / djnz
    0x3E, 0xA5, 0x06, 0x08, 0x0E, 0x00,              // ld a,0A5h / ld b,8 / ld c,0
    0x17, 0x30, 0x01, 0x0C, 0x10, 0xFA,              // rla / jr nc / inc c / djnz
    0xF5, 0xC5, 0xC1, 0xF1, 0xCB, 0x7F, 0xCB, 0x21,  // push, pop, bit 7,a / sla c
    0x32, 0x00, 0xA0, 0xC3, 0x00, 0x00,              // ld (0A000h),a / jp 0
};
constexpr uint8_t MUL8[] = {
    0x16, 0x00, 0x6A, 0x06, 0x08, 0x29, 0x30, 0x01, 0x19, 0x10, 0xFA, 0xC9,
};
// clang-format on

// The state both cores are left in, to be sure they ran the same thing.
struct Outcome {
    uint16_t af, bc, de, hl, sp, pc;
    bool operator==(const Outcome &o) const
    {
        return af == o.af && bc == o.bc && de == o.de && hl == o.hl && sp == o.sp && pc == o.pc;
    }
};

// Runs `total` instructions of the image through zsim's core; restart (0:
// never) puts PC back every so many instructions, so that neither core sits
// in a HALT. Returns the seconds taken.
double run_ours(long total, long restart, Outcome *out)
{
    std::memcpy(ours, image, sizeof image);
    Cpu cpu;
    cpu_init(&cpu, ours);
    cpu.reg.sp = 0xF000;
    auto start = std::chrono::steady_clock::now();
    for (long done = 0; done < total; ++done) {
        if (restart && done % restart == 0) {
            cpu.reg = CpuRegs{};  // the state run_theirs sets too
            cpu.reg.sp = 0xF000;
            cpu.reg.pc = static_cast<uint16_t>(done);
        }
        cpu_step(&cpu);
    }
    double seconds = seconds_since(start);
    const CpuRegs &r = cpu.reg;
    *out = Outcome{static_cast<uint16_t>(r.a << 8 | r.f), r.bc, r.de, r.hl, r.sp, r.pc};
    return seconds;
}

double run_theirs(long total, long restart, Outcome *out)
{
    std::memcpy(theirs, image, sizeof image);
    Z80EX_CONTEXT *z = z80ex_create(ex_read, nullptr, ex_write, nullptr, ex_in, nullptr, ex_out,
                                    nullptr, ex_bus, nullptr);
    z80ex_set_reg(z, regSP, 0xF000);
    auto start = std::chrono::steady_clock::now();
    for (long done = 0; done < total; ++done) {
        if (restart && done % restart == 0) {
            z80ex_reset(z);
            for (Z80_REG_T reg : {regAF, regBC, regDE, regHL, regAF_, regBC_, regDE_, regHL_, regIX,
                                  regIY, regI, regR, regR7, regIM, regIFF1, regIFF2})
                z80ex_set_reg(z, reg, 0);
            z80ex_set_reg(z, regSP, 0xF000);
            z80ex_set_reg(z, regPC, static_cast<Z80EX_WORD>(done));
        }
        do
            z80ex_step(z);
        while (z80ex_last_op_type(z) != 0);
    }
    double seconds = seconds_since(start);
    *out = Outcome{z80ex_get_reg(z, regAF), z80ex_get_reg(z, regBC), z80ex_get_reg(z, regDE),
                   z80ex_get_reg(z, regHL), z80ex_get_reg(z, regSP), z80ex_get_reg(z, regPC)};
    z80ex_destroy(z);
    return seconds;
}

// The best of several alternating runs of each, so that a busy machine
// disturbs the figures less.
bool compare(const char *name, long total, long restart)
{
    constexpr int ROUNDS = 5;
    double best_ours = 1e30, best_theirs = 1e30;
    Outcome a{}, b{};
    for (int round = 0; round < ROUNDS; ++round) {
        double t = run_ours(total, restart, &a);
        best_ours = t < best_ours ? t : best_ours;
        t = run_theirs(total, restart, &b);
        best_theirs = t < best_theirs ? t : best_theirs;
    }
    std::printf("%-9s %ld instructions: zsim %.1f, libz80ex %.1f million a second: %.2fx%s\n", name,
                total, total / best_ours / 1e6, total / best_theirs / 1e6, best_theirs / best_ours,
                a == b ? "" : " (the cores ended in different states!)");
    return a == b;
}

}  // namespace

int main(int argc, char **argv)
{
    long total = argc > 1 ? std::atol(argv[1]) : 50000000;
    std::memset(image, 0, sizeof image);
    std::memcpy(image, ROUTINES, sizeof ROUTINES);
    std::memcpy(image + 0x40, MUL8, sizeof MUL8);
    bool same = compare("routines", total, 0);

    uint64_t x = 0x2545F4914F6CDD1Dull;
    constexpr uint8_t PREFIXES[4] = {0xCB, 0xDD, 0xED, 0xFD};
    for (uint8_t &b : image) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b = (x & 0x300) == 0 ? PREFIXES[(x >> 12) & 3] : static_cast<uint8_t>(x);
    }
    same = compare("random", total, 100000) && same;
    return same ? 0 : 1;
}

// Instructions per second of zsim's core and of libz80ex on the same long
// mixed stream: one 64 KiB image of random bytes (prefixes frequent, as in
// the core's oracle test) run from the same state for the same number of
// instructions, in one run. Usage: zsim_bench [INSTRUCTIONS]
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

}  // namespace

int main(int argc, char **argv)
{
    long total = argc > 1 ? std::atol(argv[1]) : 50000000;
    uint64_t x = 0x2545F4914F6CDD1Dull;
    constexpr uint8_t PREFIXES[4] = {0xCB, 0xDD, 0xED, 0xFD};
    for (uint8_t &b : image) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b = (x & 0x300) == 0 ? PREFIXES[(x >> 12) & 3] : static_cast<uint8_t>(x);
    }
    // Restarted every so often so that neither core sits in a HALT.
    constexpr long RESTART = 100000;

    std::memcpy(ours, image, sizeof image);
    Cpu cpu;
    cpu_init(&cpu, ours);
    auto start = std::chrono::steady_clock::now();
    for (long done = 0; done < total; ++done) {
        if (done % RESTART == 0) {
            cpu.reg.pc = static_cast<uint16_t>(done);
            cpu.reg.halted = 0;
        }
        cpu_step(&cpu);
    }
    double ours_time = seconds_since(start);

    std::memcpy(theirs, image, sizeof image);
    Z80EX_CONTEXT *z = z80ex_create(ex_read, nullptr, ex_write, nullptr, ex_in, nullptr, ex_out,
                                    nullptr, ex_bus, nullptr);
    start = std::chrono::steady_clock::now();
    for (long done = 0; done < total; ++done) {
        if (done % RESTART == 0)
            z80ex_reset(z), z80ex_set_reg(z, regPC, static_cast<Z80EX_WORD>(done));
        do
            z80ex_step(z);
        while (z80ex_last_op_type(z) != 0);
    }
    double theirs_time = seconds_since(start);
    z80ex_destroy(z);

    std::printf("instructions: %ld\n", total);
    std::printf("zsim:     %.1f million instructions/s\n", total / ours_time / 1e6);
    std::printf("libz80ex: %.1f million instructions/s\n", total / theirs_time / 1e6);
    std::printf("ratio:    %.2fx\n", theirs_time / ours_time);
    return 0;
}

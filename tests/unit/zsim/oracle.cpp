// zsim's Z80 core against libz80ex: random instruction streams from random
// states, run by both, must agree after every instruction in every
// register, the flags (bits 3 and 5 too), R, IFF1/IFF2, IM, HALT, the
// memory writes, the port accesses and the T-states. The data an
// instruction reads must be what run_reads (the debugger's read watches)
// finds from its bytes and registers. Usage: zsim_oracle [INSTRUCTIONS
// [SEED]]; exit 0 when all agreed, 1 at the first difference (printed with
// the bytes run).
#include <z80ex/z80ex.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zsim/cpu.h"
#include "zsim/disasm.h"
#include "zsim/run.h"

namespace {

// The state must not become zero: the shifts and xors of next_random would then give zero for
// ever. The sequence depends on nothing else, so the same arguments repeat the same run and the
// same difference.
uint64_t rng_state = 0x9E3779B97F4A7C15ull;
uint64_t next_random()
{
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return rng_state;
}

struct Access {
    char kind;  // 'W' memory write, 'I' port read, 'O' port write
    uint16_t address;
    uint8_t value;
    bool operator==(const Access &o) const
    {
        return kind == o.kind && address == o.address && value == o.value;
    }
};

// The value depends on the port number alone, so both cores read the same byte without sharing any
// state. The shift is done before the xor: port 0010h gives 2512 >> 3 = 13Ah, xor 10h = 12Ah, cut
// to 2Ah.
uint8_t port_value(uint16_t port) { return static_cast<uint8_t>((port * 0x9Du) >> 3 ^ port); }

// Each core has its own memory, so a wrong write by one cannot reach the other and hide itself.
// The log holds the accesses of one instruction and is cleared before each step.
struct Side {
    uint8_t mem[65536];
    std::vector<Access> log;
};
Side ours, theirs;

// The addresses libz80ex reads other than for an opcode fetch (operand
// bytes among them: they are told apart by address afterwards).
std::vector<uint16_t> theirs_reads;
Z80EX_BYTE ex_read(Z80EX_CONTEXT *, Z80EX_WORD a, int m1, void *)
{
    // Opcode fetches have m1 set and are left out; what remains is operand bytes and data, and the
    // main loop drops the operand bytes by their distance from the start of the instruction.
    if (!m1)
        theirs_reads.push_back(a);
    return theirs.mem[a];
}
void ex_write(Z80EX_CONTEXT *, Z80EX_WORD a, Z80EX_BYTE v, void *)
{
    theirs.mem[a] = v;
    theirs.log.push_back({'W', a, v});
}
Z80EX_BYTE ex_in(Z80EX_CONTEXT *, Z80EX_WORD p, void *)
{
    theirs.log.push_back({'I', p, port_value(p)});
    return port_value(p);
}
void ex_out(Z80EX_CONTEXT *, Z80EX_WORD p, Z80EX_BYTE v, void *)
{
    theirs.log.push_back({'O', p, v});
}
// The data bus of an interrupt: zsim takes none, so neither side is given one.
Z80EX_BYTE ex_bus(Z80EX_CONTEXT *, void *) { return 0xFF; }

uint8_t our_in(void *, uint16_t p)
{
    ours.log.push_back({'I', p, port_value(p)});
    return port_value(p);
}
void our_out(void *, uint16_t p, uint8_t v) { ours.log.push_back({'O', p, v}); }

// The values stand in the order of NAMES. ours_now and theirs_now must both fill them in that
// order, as they are compared and printed by index.
struct Snapshot {
    unsigned v[18];
};
constexpr const char *NAMES[18] = {"AF", "BC", "DE", "HL", "AF'", "BC'", "DE'",  "HL'",  "IX",
                                   "IY", "PC", "SP", "I",  "R",   "IM",  "IFF1", "IFF2", "HALT"};

Snapshot ours_now(const Cpu &c)
{
    const CpuRegs &r = c.reg;
    return {{static_cast<unsigned>(r.a << 8 | r.f), r.bc, r.de, r.hl, r.af2, r.bc2, r.de2, r.hl2,
             r.ix, r.iy, r.pc, r.sp, r.i, r.r, r.im, r.iff1, r.iff2, r.halted}};
}
Snapshot theirs_now(Z80EX_CONTEXT *x)
{
    Snapshot s{};
    const Z80_REG_T regs[12] = {regAF,  regBC,  regDE, regHL, regAF_, regBC_,
                                regDE_, regHL_, regIX, regIY, regPC,  regSP};
    for (int i = 0; i < 12; ++i)
        s.v[i] = z80ex_get_reg(x, regs[i]);
    s.v[12] = z80ex_get_reg(x, regI);
    // libz80ex keeps bit 7 of R apart in R7, because opcode fetches count only the low seven bits.
    // With R at FFh one fetch gives 80h: 00h from regR and 80h from regR7.
    s.v[13] = (z80ex_get_reg(x, regR) & 0x7F) | (z80ex_get_reg(x, regR7) & 0x80);
    s.v[14] = z80ex_get_reg(x, regIM);
    s.v[15] = z80ex_get_reg(x, regIFF1);
    s.v[16] = z80ex_get_reg(x, regIFF2);
    s.v[17] = z80ex_doing_halt(x) ? 1 : 0;
    return s;
}

// A stream of bytes in which prefixes come often enough that every group
// is run many times.
void fill_memory()
{
    constexpr uint8_t PREFIXES[4] = {0xCB, 0xDD, 0xED, 0xFD};
    for (size_t i = 0; i < sizeof ours.mem; ++i) {
        uint64_t r = next_random();
        // Bits 8 and 9 are both clear for one byte in four, which then becomes a prefix picked by
        // bits 12 and 13. The others take the low eight bits, which can be a prefix by chance too.
        ours.mem[i] = (r & 0x300) == 0 ? PREFIXES[(r >> 12) & 3] : static_cast<uint8_t>(r);
    }
    std::memcpy(theirs.mem, ours.mem, sizeof ours.mem);
}

// Gives both cores the same registers. The order of w must match regs below, with AF first and its
// high byte going to A. A register set on one side only would show as a difference that no
// instruction made.
void set_random_state(Cpu &c, Z80EX_CONTEXT *x)
{
    CpuRegs &r = c.reg;
    uint16_t w[12];
    for (uint16_t &v : w)
        v = static_cast<uint16_t>(next_random());
    r.a = static_cast<uint8_t>(w[0] >> 8);
    r.f = static_cast<uint8_t>(w[0]);
    r.bc = w[1], r.de = w[2], r.hl = w[3], r.af2 = w[4], r.bc2 = w[5], r.de2 = w[6];
    r.hl2 = w[7], r.ix = w[8], r.iy = w[9], r.pc = w[10], r.sp = w[11];
    uint64_t more = next_random();
    r.i = static_cast<uint8_t>(more);
    r.r = static_cast<uint8_t>(more >> 8);
    // The remainder keeps IM to the modes 0, 1 and 2.
    r.im = static_cast<uint8_t>((more >> 16) % 3);
    r.iff1 = r.iff2 = static_cast<uint8_t>((more >> 20) & 1);
    r.halted = 0;
    // MEMPTR is not in the Snapshot and is not set on libz80ex here. It starts at zero beside a
    // newly created context, and can show only through what instructions derive from it, such as
    // flag bits 3 and 5.
    r.memptr = 0;
    const Z80_REG_T regs[12] = {regAF,  regBC,  regDE, regHL, regAF_, regBC_,
                                regDE_, regHL_, regIX, regIY, regPC,  regSP};
    for (int i = 0; i < 12; ++i)
        z80ex_set_reg(x, regs[i], w[i]);
    z80ex_set_reg(x, regI, r.i);
    z80ex_set_reg(x, regR, r.r);
    z80ex_set_reg(x, regR7, r.r & 0x80);
    z80ex_set_reg(x, regIM, r.im);
    z80ex_set_reg(x, regIFF1, r.iff1);
    z80ex_set_reg(x, regIFF2, r.iff2);
}

// mem points to a copy of at least six bytes taken before the instruction ran, not to the live
// memory, which the instruction may have changed. Six bytes are shown whatever the instruction's
// length.
std::string describe(uint16_t pc, const uint8_t *mem, const Snapshot &before)
{
    std::string text;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "instruction at %04X, bytes", pc);
    text += buffer;
    for (int i = 0; i < 6; ++i) {
        std::snprintf(buffer, sizeof buffer, " %02X", mem[i]);
        text += buffer;
    }
    text += "\nbefore:";
    for (int i = 0; i < 18; ++i) {
        std::snprintf(buffer, sizeof buffer, " %s=%04X", NAMES[i], before.v[i]);
        text += buffer;
    }
    return text;
}

}  // namespace

int main(int argc, char **argv)
{
    long total = argc > 1 ? std::atol(argv[1]) : 1000000;
    // Setting bit 0 keeps a seed of 0 from stopping the generator; it also makes seeds 2 and 3
    // give the same run. Base 0 lets the seed be written in hexadecimal with 0x.
    if (argc > 2)
        rng_state = std::strtoull(argv[2], nullptr, 0) | 1;
    // A case ends after this many steps because a core that halts stays halted when no interrupt
    // comes. New memory and registers then get the test moving again.
    constexpr int STEPS_PER_CASE = 2000;
    long done = 0, cases = 0;
    Cpu cpu;
    CpuWrite writes[8];
    constexpr int HISTORY = 8;
    struct Past {
        uint16_t pc;
        uint8_t bytes[6];
        Snapshot before;
    } history[HISTORY];
    while (done < total) {
        fill_memory();
        Z80EX_CONTEXT *x = z80ex_create(ex_read, nullptr, ex_write, nullptr, ex_in, nullptr, ex_out,
                                        nullptr, ex_bus, nullptr);
        cpu_init(&cpu, ours.mem);
        cpu.port_in = our_in;
        cpu.port_out = our_out;
        // cpu_step puts its memory writes here, and write_count says how many to copy into our log
        // after the step.
        cpu.write_log = writes;
        set_random_state(cpu, x);
        ++cases;
        for (int step = 0; step < STEPS_PER_CASE && done < total; ++step, ++done) {
            Snapshot before = ours_now(cpu);
            uint16_t pc = cpu.reg.pc;
            ours.log.clear();
            theirs.log.clear();
            theirs_reads.clear();
            // What run_reads needs is taken before the step, as the instruction may change the
            // registers that held its addresses, or its own bytes. The cast wraps the address:
            // from FFFFh the next byte is at 0000h.
            RunStep run_step{};
            run_step.pc = pc;
            run_step.before = cpu.reg;
            for (int i = 0; i < RUN_STEP_BYTES; ++i)
                run_step.bytes[i] = ours.mem[static_cast<uint16_t>(pc + i)];
            uint8_t saved_code[32];
            for (int i = 0; i < 32; ++i)
                saved_code[i] = ours.mem[static_cast<uint16_t>(pc + i)];
            uint8_t saved[6];
            for (int i = 0; i < 6; ++i)
                saved[i] = ours.mem[static_cast<uint16_t>(pc + i)];
            // One z80ex_step runs an opcode or only a prefix, while cpu_step runs the whole
            // instruction. The loop therefore goes on until the last step was no prefix and adds
            // up the times: ld a,(ix+d) takes 4 for DDh and 15 for the rest, 19 in all.
            int t_ours = cpu_step(&cpu), t_theirs = 0;
            do
                t_theirs += z80ex_step(x);
            while (z80ex_last_op_type(x) != 0);
            for (size_t i = 0; i < cpu.write_count; ++i)
                ours.log.push_back({'W', writes[i].address, writes[i].value});
            // Port reads were logged as they came; writes after them in the
            // order made, as libz80ex interleaves them: compare as sorted.
            auto order = [](const Access &a, const Access &b) {
                return a.kind != b.kind ? a.kind < b.kind : a.address < b.address;
            };
            // Sorting puts port reads first, then port writes, then memory writes, each by
            // address. A push that stores its high byte first thus compares equal to one logged
            // the other way round.
            std::sort(ours.log.begin(), ours.log.end(), order);
            std::sort(theirs.log.begin(), theirs.log.end(), order);
            Snapshot a = ours_now(cpu), b = theirs_now(x);
            std::string problem;
            char buffer[128];
            for (int i = 0; i < 18; ++i)
                if (a.v[i] != b.v[i]) {
                    std::snprintf(buffer, sizeof buffer, "\n  %s: ours %04X, libz80ex %04X",
                                  NAMES[i], a.v[i], b.v[i]);
                    problem += buffer;
                }
            if (t_ours != t_theirs) {
                std::snprintf(buffer, sizeof buffer, "\n  T-states: ours %d, libz80ex %d", t_ours,
                              t_theirs);
                problem += buffer;
            }
            uint8_t code[32];
            for (int i = 0; i < 32; ++i)
                code[i] = saved_code[i];
            int length = disasm_length(code, sizeof code);
            // (A chain of prefixes longer than a step keeps is not looked at.)
            if (!run_step.before.halted && length <= RUN_STEP_BYTES) {
                // The data read: what libz80ex read outside the instruction's
                // own bytes, against what run_reads finds.
                auto outside = [&](uint16_t a) { return static_cast<uint16_t>(a - pc) >= length; };
                // Addresses are measured from pc in 16 bits, so code that wraps still counts as
                // the instruction's own: with pc at FFFFh and length 2, address 0000h is at
                // distance 1 and left out.
                std::vector<uint16_t> want, got;
                for (uint16_t a : theirs_reads)
                    if (outside(a))
                        want.push_back(a);
                uint16_t reads[4];
                // run_reads gets the registers from both sides of the step: those before it in
                // run_step, those after it in cpu.reg.
                int n = run_reads(run_step, cpu.reg, reads);
                for (int i = 0; i < n; ++i)
                    if (outside(reads[i]))
                        got.push_back(reads[i]);
                // The two lists are compared as sets: neither the order of the reads nor how often
                // an address is read counts.
                for (auto *list : {&want, &got}) {
                    std::sort(list->begin(), list->end());
                    list->erase(std::unique(list->begin(), list->end()), list->end());
                }
                if (want != got) {
                    problem += "\n  data read: run_reads";
                    for (uint16_t a : got) {
                        std::snprintf(buffer, sizeof buffer, " %04X", a);
                        problem += buffer;
                    }
                    problem += "; libz80ex";
                    for (uint16_t a : want) {
                        std::snprintf(buffer, sizeof buffer, " %04X", a);
                        problem += buffer;
                    }
                }
            }
            if (!(ours.log == theirs.log)) {
                problem += "\n  accesses: ours";
                for (const Access &e : ours.log) {
                    std::snprintf(buffer, sizeof buffer, " %c%04X=%02X", e.kind, e.address,
                                  e.value);
                    problem += buffer;
                }
                problem += "; libz80ex";
                for (const Access &e : theirs.log) {
                    std::snprintf(buffer, sizeof buffer, " %c%04X=%02X", e.kind, e.address,
                                  e.value);
                    problem += buffer;
                }
            }
            // The slot is filled before the problem is looked at, so the entry of the current step
            // is in the ring too, and the printing below leaves it out by stopping at back = 1.
            Past &past = history[step % HISTORY];
            past.pc = pc;
            std::memcpy(past.bytes, saved, sizeof saved);
            past.before = before;
            if (!problem.empty()) {
                std::printf("the instructions before it:\n");
                // Oldest first, and never from an earlier case, as step starts again at 0. At step
                // 3 this prints steps 0 to 2; at step 20 it prints 13 to 19, beginning with slot
                // 13 % 8 = 5.
                for (int back = std::min(step, HISTORY - 1); back > 0; --back) {
                    const Past &p = history[(step - back) % HISTORY];
                    std::printf("%s\n", describe(p.pc, p.bytes, p.before).c_str());
                }
                // done is not yet raised for this step, so it counts the instructions that agreed,
                // while cases already includes the current one.
                std::printf("difference after %ld instructions (case %ld): %s%s\n", done, cases,
                            describe(pc, saved, before).c_str(), problem.c_str());
                z80ex_destroy(x);
                return 1;
            }
        }
        z80ex_destroy(x);
    }
    std::printf("%ld instructions in %ld cases agree with libz80ex\n", done, cases);
    return 0;
}

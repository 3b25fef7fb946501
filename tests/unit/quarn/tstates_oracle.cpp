// The listing's T-states against an independent Z80 emulator (libz80ex):
// every instruction the assembler encodes from the operand corpus, for every
// mnemonic, is run by libz80ex from states that take each path of a
// conditional one (the flags all clear and all set; B and BC large, one and
// at the end of a block), and the times it counts must be exactly the two
// (or the one) that z80_timing gives for the instruction's bytes.
#include <gtest/gtest.h>
#include <z80ex/z80ex.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "asm/engine/internal.h"
#include "asm/z80/tstates.h"
#include "z80_support.h"

namespace {

unsigned char memory[65536];

Z80EX_BYTE ex_read(Z80EX_CONTEXT *, Z80EX_WORD a, int, void *) { return memory[a]; }
void ex_write(Z80EX_CONTEXT *, Z80EX_WORD a, Z80EX_BYTE v, void *) { memory[a] = v; }
Z80EX_BYTE ex_in(Z80EX_CONTEXT *, Z80EX_WORD, void *) { return 0xFF; }
void ex_out(Z80EX_CONTEXT *, Z80EX_WORD, Z80EX_BYTE, void *) {}
Z80EX_BYTE ex_bus(Z80EX_CONTEXT *, void *) { return 0xFF; }

constexpr Z80EX_WORD CODE = 0x8000;

struct Start {
    Z80EX_WORD af, bc;
};
// Flags clear or set, so that every condition holds in one and fails in the
// other; B and BC so that djnz and the block instructions repeat (0202h),
// end their turns (0101h: B reaches 0) and end a BC count (0001h).
constexpr Start STARTS[] = {{0x5500, 0x0202}, {0x55FF, 0x0202}, {0x5500, 0x0101},
                            {0x55FF, 0x0101}, {0x5500, 0x0001}, {0x55FF, 0x0001}};

// The times libz80ex counts for the instruction from every start.
std::set<int> times_run(Z80EX_CONTEXT *x, const std::vector<unsigned char> &bytes)
{
    std::set<int> times;
    for (const Start &start : STARTS) {
        std::memset(memory, 0, sizeof memory);
        std::memcpy(memory + CODE, bytes.data(), bytes.size());
        z80ex_reset(x);
        z80ex_set_reg(x, regPC, CODE);
        z80ex_set_reg(x, regSP, 0xF000);
        z80ex_set_reg(x, regAF, start.af);
        z80ex_set_reg(x, regBC, start.bc);
        z80ex_set_reg(x, regDE, 0xA000);
        z80ex_set_reg(x, regHL, 0x9000);
        z80ex_set_reg(x, regIX, 0x9000);
        z80ex_set_reg(x, regIY, 0x9000);
        int t = 0;
        do
            t += z80ex_step(x);
        while (z80ex_last_op_type(x) != 0);
        times.insert(t);
    }
    return times;
}

TEST(TStates, EveryEncodedInstructionTakesTheTimesOfTheTable)
{
    Z80EX_CONTEXT *x = z80ex_create(ex_read, nullptr, ex_write, nullptr, ex_in, nullptr, ex_out,
                                    nullptr, ex_bus, nullptr);
    ASSERT_NE(x, nullptr);
    Z80Context z;
    asm_define_symbol(z.ctx, "lab", 0x1234);
    std::vector<std::string> texts = operand_corpus();
    texts.insert(texts.begin(), std::string());
    // Every distinct instruction that assembles without a message, with the
    // text it came from (the messages of the others are dropped).
    std::set<std::vector<unsigned char>> seen;
    std::vector<std::pair<std::vector<unsigned char>, std::string>> instructions;
    z80_capture([&] {
        for (int m = 0; m < MNEMONIC_COUNT; ++m) {
            const MnemonicEntry *entry = &MNEMONICS[m];
            for (const std::string &text : texts) {
                int errors_before = z.ctx->errors;
                asm_alloc(z.ctx, z.ctx->image, 0);
                z.ctx->image = nullptr;
                z.ctx->image_start = z.ctx->image_end = z.ctx->image_limit = 0;
                z.ctx->pc = z.ctx->load_pc = 0;
                z80_assemble_instruction(z.ctx, entry, text.c_str());
                std::vector<unsigned char> bytes = z.image();
                if (z.ctx->errors == errors_before && !bytes.empty() && seen.insert(bytes).second)
                    instructions.emplace_back(bytes, std::string(entry->name) + " " + text);
            }
        }
    });
    for (const auto &[bytes, text] : instructions) {
        Z80Timing timing = z80_timing(bytes.data(), bytes.size());
        std::set<int> want = {timing.tstates, timing.taken};
        EXPECT_EQ(times_run(x, bytes), want) << text;
    }
    EXPECT_GT(instructions.size(), 500u) << "the corpus reaches the instruction set";
    z80ex_destroy(x);
}

}  // namespace

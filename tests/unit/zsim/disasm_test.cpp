// The disassembler against the assembler: every instruction the assembler
// encodes from the operand corpus, for every mnemonic, is disassembled and
// the text assembled again at the same address, which must give the same
// bytes; and the names it gives addresses.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quarn/z80_support.h"
#include "zsim/disasm.h"

namespace {

constexpr uint16_t AT = 0x8000;

// The bytes the assembler makes of one instruction text at AT; empty, with
// the messages dropped, when it makes none or reports an error.
std::vector<unsigned char> assemble(Z80Context &z, const MnemonicEntry *entry, const char *operands)
{
    int errors_before = z.ctx->errors;
    asm_alloc(z.ctx, z.ctx->image, 0);
    z.ctx->image = nullptr;
    z.ctx->image_start = z.ctx->image_end = z.ctx->image_limit = 0;
    z.ctx->pc = z.ctx->load_pc = AT;
    z80_assemble_instruction(z.ctx, entry, operands);
    return z.ctx->errors == errors_before ? z.image() : std::vector<unsigned char>();
}

TEST(Disasm, EveryEncodedInstructionAssemblesBackToItsBytes)
{
    Z80Context z;
    asm_define_symbol(z.ctx, "lab", 0x1234);
    std::vector<std::string> texts = operand_corpus();
    texts.insert(texts.begin(), std::string());
    std::set<std::vector<unsigned char>> seen;
    std::vector<std::pair<std::vector<unsigned char>, std::string>> instructions;
    z80_capture([&] {
        for (int m = 0; m < MNEMONIC_COUNT; ++m)
            for (const std::string &text : texts) {
                std::vector<unsigned char> bytes = assemble(z, &MNEMONICS[m], text.c_str());
                if (!bytes.empty() && seen.insert(bytes).second)
                    instructions.emplace_back(bytes, std::string(MNEMONICS[m].name) + " " + text);
            }
    });
    EXPECT_GT(instructions.size(), 500u) << "the corpus reaches the instruction set";
    for (const auto &[bytes, source] : instructions) {
        DisasmLine line = disasm_bytes(bytes.data(), bytes.size(), AT, nullptr);
        EXPECT_EQ(static_cast<size_t>(line.length), bytes.size()) << source << ": " << line.text;
        std::string text = line.text;
        size_t blank = text.find(' ');
        std::string mnemonic = text.substr(0, blank);
        std::string operands = blank == std::string::npos ? "" : text.substr(blank + 1);
        const MnemonicEntry *entry = z80_find_mnemonic(mnemonic.c_str());
        ASSERT_NE(entry, nullptr) << source << ": " << text;
        std::vector<unsigned char> again;
        std::string messages = z80_capture([&] { again = assemble(z, entry, operands.c_str()); });
        EXPECT_EQ(z80_hex(again), z80_hex(bytes)) << source << " -> " << text << "\n" << messages;
    }
}

struct Shown {
    std::vector<unsigned char> bytes;
    uint16_t address;
    const char *text;
};

TEST(Disasm, SpellingsAndNames)
{
    LoadedProgram program;
    program.origin = 0xC000;
    program.bytes.assign(0x20, 0);
    // In order of address, as the load gives them.
    program.symbols = {{"small", 5, ""},
                       {"start", 0xC000, ""},
                       {"start.loop", 0xC004, ".loop"},
                       {"table", 0xC010, ""},
                       {"plotSScreen", 0xE7C3, ""}};
    const Shown cases[] = {
        {{0x18, 0xFE}, 0xC004, "jr start.loop"},
        {{0x21, 0x12, 0xC0}, 0xC000, "ld hl,table+2"},
        {{0x21, 0xC3, 0xE7}, 0xC000, "ld hl,plotSScreen"},
        {{0x01, 0x05, 0x00}, 0xC000, "ld bc,5"},
        {{0xCD, 0x00, 0xC0}, 0xC008, "call start"},
        {{0x3A, 0x00, 0x90}, 0xC000, "ld a,(9000h)"},
        {{0xDD, 0x7E, 0xFD}, 0xC000, "ld a,(ix-3)"},
        {{0xFD, 0xCB, 0x05, 0xC6}, 0xC000, "set 0,(iy+5)"},
        {{0xFF}, 0xC000, "rst 38h"},
        {{0x3E, 0xFF}, 0xC000, "ld a,0FFh"},
        {{0xED, 0x00}, 0xC000, "db 0EDh,0"},
        {{0xDD, 0x00}, 0xC000, "db 0DDh"},
    };
    for (const Shown &c : cases) {
        DisasmLine line = disasm_bytes(c.bytes.data(), c.bytes.size(), c.address, &program);
        EXPECT_EQ(line.text, c.text);
    }
}

}  // namespace

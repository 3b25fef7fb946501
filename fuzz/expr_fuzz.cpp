// Fuzz target: the expression evaluator, the operand pattern matcher and
// the instruction encoder, called directly on one operand text. The first
// byte chooses the pass state and the evaluation mode, the second a
// mnemonic; the rest is the text. A fresh context per input holds a few
// symbols of every kind (label, negative, extreme, a stale SET value).
#include <cstdint>
#include <cstring>
#include <string>

#include "asm/engine/internal.h"
#include "asm/front/front.h"
#include "asm/z80/z80.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    unsigned state = data[0];
    const MnemonicEntry *entry = &MNEMONICS[data[1] % MNEMONIC_COUNT];
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);

    AsmOutputs record{};
    AsmContext *ctx = asm_context_new(0, &record);
    asm_define_symbol(ctx, "lab", 0x1234);
    asm_define_symbol(ctx, "neg", -1);
    asm_define_symbol(ctx, "big", INT32_MAX);
    asm_define_symbol(ctx, "small", INT32_MIN);
    ctx->pass = 1;
    asm_symbol_set(ctx, asm_symbol_get(ctx, "var"), 7);
    ctx->pass = 2;
    asm_symbol_set(ctx, asm_symbol_get(ctx, "now"), 9);
    ctx->final_pass = state & 1;
    ctx->allow_undefined = (state >> 1) & 1;
    ctx->pc = (state & 4) ? 0x7FFFFFF0 : 0x8000;
    ctx->load_pc = ctx->pc;
    if (state & 8)
        std::memset(ctx->charmap, 0, sizeof ctx->charmap);
    else
        for (int i = 0; i < 256; ++i)
            ctx->charmap[i] = static_cast<unsigned char>(i);
    int mode = EXPR_PLAIN + ((state >> 4) % 3);

    const char *cursor = text.c_str();
    expr_evaluate(ctx, cursor, mode);

    char *captures[3];
    for (const InstructionForm *form = entry->forms; form->pattern; ++form) {
        pattern_match(ctx, form->pattern, cursor, captures);
        pattern_free_captures(ctx, captures);
    }
    // A comma list walked the way the directives walk it.
    char *rest = nullptr;
    const char *p = cursor;
    while (pattern_match(ctx, "*,*", p, captures)) {
        expr_evaluate(ctx, captures[0], EXPR_OPERAND);
        asm_alloc(nullptr, rest, 0);
        rest = captures[1];
        captures[1] = nullptr;
        p = rest;
        pattern_free_captures(ctx, captures);
    }
    pattern_free_captures(ctx, captures);
    asm_alloc(nullptr, rest, 0);

    z80_assemble_instruction(ctx, entry, (state & 64) && text.empty() ? nullptr : cursor);
    z80_encode_field(ctx, 0, cursor, OPK_IMM8 + ((state >> 5) % 7), (state >> 3) & 7);

    asm_context_free(ctx);
    return 0;
}

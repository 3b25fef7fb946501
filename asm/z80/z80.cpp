// The Z80 instruction encoder: finds a mnemonic in the instruction table,
// picks the first operand form whose pattern matches the operand text, and
// either emits the form's bytes with its operand fields filled in (final
// pass) or advances the location counters by the form's length (earlier
// passes). The field encoder evaluates one operand, checks it against its
// kind's range and against the opcode bits it would overlap, and merges it
// in; the byte and word data directives use it too.
#include <cstdint>
#include <cstring>

#include "asm/z80/z80.h"

namespace {

constexpr const char *MSG_UNKNOWN_FORM = "Unknown argument form '%s %s'";
constexpr const char *MSG_OUT_OF_RANGE = "Value %lXh exceeds range of argument";
constexpr const char *MSG_INVALID_VALUE = "Invalid value %lXh";
constexpr const char *MSG_BAD_KIND = "Internal error: bad argument type";

constexpr int KIND_ERROR = 1;

// Per operand kind: the bits taken from the value and the accepted range.
struct KindRule {
    uint32_t mask;
    int32_t min;
    int32_t max;
};
constexpr KindRule KIND_RULES[] = {
    {0, 0, 0},              // OPK_NONE: never a real field
    {0xFF, -128, 255},      // OPK_IMM8
    {0xFF, -128, 127},      // OPK_DISP8
    {0xFF, -128, 127},      // OPK_REL8
    {0xFFFF, -32768, 65535},// OPK_IMM16
    {0x7, 0, 7},            // OPK_BIT
    {0x7, 0, 7},            // OPK_REG
    {0xFF, 0xDD, 0xFD},     // OPK_INDEX
};

// Messages print values as 32-bit two's complement.
unsigned long as_hex(int32_t value) { return static_cast<unsigned long>(static_cast<uint32_t>(value)); }

int32_t advance(int32_t counter, int32_t by)
{
    return static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(by));
}

} // namespace

const MnemonicEntry *z80_find_mnemonic(const char *name)
{
    int low = 0;
    int high = MNEMONIC_COUNT - 1;
    while (low <= high) {
        int mid = low + (high - low) / 2;
        int order = std::strcmp(name, MNEMONICS[mid].name);
        if (order == 0)
            return &MNEMONICS[mid];
        if (order < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return nullptr;
}

void z80_assemble_instruction(AsmContext *ctx, const MnemonicEntry *entry, const char *operands)
{
    char *captures[3];
    for (const InstructionForm *form = entry->forms; form->pattern; form++) {
        if (!pattern_match(ctx, form->pattern, operands, captures)) {
            pattern_free_captures(ctx, captures);
            continue;
        }
        if (ctx->final_pass) {
            uint32_t word = form->opcode;
            for (int i = 0; i < 3; i++) {
                if (captures[i])
                    word = z80_encode_field(ctx, word, captures[i], form->fields[i].kind,
                                            form->fields[i].shift);
            }
            pattern_free_captures(ctx, captures);
            for (int i = 0; i < form->length; i++)
                asm_emit_byte(ctx, static_cast<int>((word >> (8 * i)) & 0xFF));
        } else {
            pattern_free_captures(ctx, captures);
            ctx->pc = advance(ctx->pc, form->length);
            ctx->load_pc = advance(ctx->load_pc, form->length);
        }
        return;
    }
    asm_report(ctx, KIND_ERROR, MSG_UNKNOWN_FORM, entry->name, operands ? operands : "");
}

uint32_t z80_encode_field(AsmContext *ctx, uint32_t word, const char *text, int kind, int shift)
{
    if (!ctx->final_pass)
        return word;
    int32_t value = expr_evaluate(ctx, text, kind == OPK_DISP8 ? EXPR_OPTIONAL : EXPR_OPERAND);
    if (kind == OPK_REL8)
        value = static_cast<int32_t>(static_cast<uint32_t>(value) -
                                     (static_cast<uint32_t>(ctx->pc) + 2u));
    KindRule rule = KIND_RULES[OPK_NONE];
    uint32_t field = 0;
    if (kind <= OPK_NONE || kind > OPK_INDEX) {
        asm_report(ctx, KIND_ERROR, MSG_BAD_KIND);
    } else {
        rule = KIND_RULES[kind];
        if (shift >= 0 && shift < 32)
            field = (static_cast<uint32_t>(value) & rule.mask) << shift;
    }
    if (value > rule.max || value < rule.min)
        asm_report(ctx, KIND_ERROR, MSG_OUT_OF_RANGE, as_hex(value));
    if (field & word)
        asm_report(ctx, KIND_ERROR, MSG_INVALID_VALUE, as_hex(value));
    return word | field;
}

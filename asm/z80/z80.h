// Expressions and Z80 encoding: the expression evaluator (expr.cpp), the
// operand pattern matcher (pattern.cpp), the instruction encoder (z80.cpp)
// and its constant table of 70 mnemonics with 226 operand forms (forms.cpp).
// They run inside the engine: symbols, messages and allocation come from
// asm/engine, and they read the context's counters, pass flags and charmap.
#pragma once
#include <cstddef>
#include <cstdint>

#include "asm/engine/engine.h"

// ---- expr.cpp ------------------------------------------------------------
// Token codes 1 to 23 are the rows of the operator table, in order.
constexpr int TOK_END = 0;
constexpr int TOK_CONSTANT = 24;
constexpr int TOK_INVALID = 25;

constexpr int EXPR_PLAIN = 1;     // directive arguments
constexpr int EXPR_OPERAND = 2;   // instruction operands and data items
constexpr int EXPR_OPTIONAL = 3;  // index displacements: empty text is 0

using ExprUnary = int32_t (*)(int32_t);
using ExprBinary = int32_t (*)(int32_t, int32_t);
struct OperatorEntry {
    const char *lexeme;
    int32_t precedence;
    const char *name;
    ExprUnary unary;
    ExprBinary binary;
};
// The 26-row operator table indexed by token code.
extern const OperatorEntry EXPR_OPERATORS[26];
// The functions, written name(expression) in any case: `high` (bits 8 to
// 15) and `low` (bits 0 to 7).
struct ExprFunction {
    const char *name;  // lower case
    ExprUnary apply;
};
constexpr int EXPR_FUNCTION_COUNT = 2;
extern const ExprFunction EXPR_FUNCTIONS[EXPR_FUNCTION_COUNT];

int32_t expr_evaluate(AsmContext *ctx, const char *text, int mode);
int expr_read_char(AsmContext *ctx, const char **cursor, int *mapped_out, int32_t *raw_out);
int expr_next_token(AsmContext *ctx, const char **cursor, int32_t *value_out);
int expr_convert_number(AsmContext *ctx, const char *text, int length, int32_t *value_out, int base,
                        const char *base_name);

// ---- pattern.cpp ---------------------------------------------------------
// Matches text (may be null) against pattern; captures[0..2] are set to
// owned copies or null, and stay for the caller to free after every call.
int pattern_match(AsmContext *ctx, const char *pattern, const char *text, char *captures[3]);
// Frees the three capture slots and sets them to null.
void pattern_free_captures(AsmContext *ctx, char *captures[3]);
// Splits the first item off a comma list exactly as pattern_match with
// "*,*" does, but without copying the rest, so that walking a long list
// takes time in proportion to its length: returns the rest (the text after
// the comma, its leading blanks skipped) and sets *item to an owned copy of
// the item; returns null with *item null when no comma stands outside
// parentheses and quotes. text may be null.
const char *pattern_next_item(AsmContext *ctx, const char *text, char **item);
// The matcher itself, without copies: each capture is a piece of the text
// (or of a constant register-code text) with its length. *count receives
// the number of captures made, also when the match fails.
struct PatternCapture {
    const char *text;
    size_t length;
};
bool pattern_match_views(const char *pattern, const char *text, PatternCapture captures[3],
                         int *count);
// One step of a comma list walked with "*,*": on a comma outside
// parentheses and quotes gives the item before it and the rest of the text
// after it (leading blanks skipped; the rest runs to the end of the text)
// and returns true; otherwise false, and the whole text is the last item.
bool pattern_split_list(const char *text, PatternCapture *item, const char **rest);

// ---- z80.cpp / forms.cpp -------------------------------------------------
enum OperandKind : uint8_t {
    OPK_NONE = 0,
    OPK_IMM8 = 1,
    OPK_DISP8 = 2,
    OPK_REL8 = 3,
    OPK_IMM16 = 4,
    OPK_BIT = 5,
    OPK_REG = 6,
    OPK_INDEX = 7,
};

struct OperandField {
    uint8_t kind;
    uint8_t shift;
};

struct InstructionForm {
    const char *pattern;
    uint32_t opcode;
    int32_t length;
    OperandField fields[3];
};

struct MnemonicEntry {
    const char *name;
    const InstructionForm *forms;  // ended by an all-zero entry
};

// The mnemonic table, sorted byte-wise by name. The encoder's lookups rely
// on two limits of it, checked while compiling where it is defined: every
// name has at most Z80_MAX_NAME_LENGTH characters (so that it packs into one
// 32-bit key) and no mnemonic has more than Z80_MAX_FORMS forms (so that a
// set of its forms is one 64-bit word).
constexpr size_t Z80_MAX_NAME_LENGTH = 4;
constexpr int Z80_MAX_FORMS = 64;
extern const MnemonicEntry MNEMONICS[];
extern const int MNEMONIC_COUNT;

const MnemonicEntry *z80_find_mnemonic(const char *name);
void z80_assemble_instruction(AsmContext *ctx, const MnemonicEntry *entry, const char *operands);
uint32_t z80_encode_field(AsmContext *ctx, uint32_t word, const char *text, int kind, int shift);
// The note after "Undefined label 'NAME'" in an operand of the instruction
// being encoded (ctx->operand_mnemonic) when NAME is a register: the forms
// the instruction has for the operand it stands in, from the table. False
// (and no note) for any other name or outside an instruction.
bool z80_note_register_operand(AsmContext *ctx, const char *name);

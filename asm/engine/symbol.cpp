// The symbol table: labels, equ constants, set variables and predefined
// symbols, in 16381 hash chains inside the context with the newest entry at
// the head of each chain. Entries live for the whole assembly, which is what
// lets forward references settle over the passes; this module also decides
// whether a value may be used in the current pass and marks the pass as
// changed when a label or constant moves.
#include <cstring>

#include "asm/engine/engine.h"

namespace {

constexpr const char *MSG_ALREADY_DEFINED = "Label '%s' already defined";
constexpr const char *MSG_EQU_AFTER_SET = "Label '%s' redefined with EQU after SET";
constexpr const char *MSG_SET_AFTER_EQU = "Label '%s' redefined with SET after EQU";
constexpr const char *MSG_UNSET_NOT_SET = "Cannot UNSET label which has not been SET";

} // namespace

uint32_t asm_hash(const char *name)
{
    uint32_t h = 0;
    for (const char *p = name; *p; ++p)
        h = h * 53u + (uint32_t)(int32_t)(signed char)*p;
    return h % (uint32_t)ASM_TABLE_SIZE;
}

Symbol *asm_symbol_get(AsmContext *ctx, const char *name)
{
    uint32_t bucket = asm_hash(name);
    for (Symbol *s = ctx->symbols[bucket]; s; s = s->next)
        if (std::strcmp(s->name, name) == 0)
            return s;
    Symbol *s = static_cast<Symbol *>(asm_alloc(ctx, nullptr, sizeof(Symbol)));
    s->name = asm_strndup(ctx, name, std::strlen(name));
    s->value = 0;
    s->defined_pass = -1;
    s->flags = 0;
    s->next = ctx->symbols[bucket];
    ctx->symbols[bucket] = s;
    return s;
}

void asm_define_label(AsmContext *ctx, Symbol *symbol, int32_t value)
{
    if ((symbol->flags & SYM_DEFINED) && !(symbol->flags & SYM_EQU))
        asm_report(ctx, 1, MSG_EQU_AFTER_SET, symbol->name);
    else if (symbol->defined_pass == ctx->pass)
        asm_report(ctx, 1, MSG_ALREADY_DEFINED, symbol->name);
    if (!(symbol->flags & SYM_DEFINED) || symbol->value != value)
        ctx->changed = 1;
    symbol->value = value;
    symbol->flags |= SYM_DEFINED | SYM_EQU;
    symbol->defined_pass = ctx->pass;
}

bool asm_symbol_readable(const AsmContext *ctx, const Symbol *symbol)
{
    return (symbol->flags & SYM_DEFINED) &&
           ((symbol->flags & SYM_EQU) || symbol->defined_pass == ctx->pass);
}

void asm_symbol_set(AsmContext *ctx, Symbol *symbol, int32_t value)
{
    if ((symbol->flags & SYM_DEFINED) && (symbol->flags & SYM_EQU))
        asm_report(ctx, 1, MSG_SET_AFTER_EQU, symbol->name);
    symbol->value = value;
    symbol->flags = (uint8_t)((symbol->flags | SYM_DEFINED) & ~SYM_EQU);
    symbol->defined_pass = ctx->pass;
}

void asm_symbol_unset(AsmContext *ctx, Symbol *symbol)
{
    if (symbol->flags & SYM_EQU) {
        asm_report(ctx, 1, "%s", MSG_UNSET_NOT_SET);
        return;
    }
    symbol->flags = (uint8_t)(symbol->flags & ~SYM_DEFINED);
}

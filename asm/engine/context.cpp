// The assembly context and the pass loop. A context holds all state of one
// assembly: creation flags, the source stack, pass state and counts, the
// location counters, the character map, the image and the two hash
// tables. asm_assemble runs passes until no label or constant moves (at
// most 33 of them), then one final pass that places bytes, lists and hands
// the symbols to the front end.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "asm/engine/internal.h"

namespace {

constexpr const char *MSG_MAX_PASSES = "Maximum number of passes exceeded";
constexpr const char *MSG_PASS_TOO_LARGE =
    "Maximum source size per pass exceeded (%lld lines or %lld MiB of text)";

// Symbol entries and their names live in the arena, released as a whole.
void free_symbols(AsmContext *ctx)
{
    std::memset(ctx->symbol_chains, 0, sizeof ctx->symbol_chains);
    asm_symbol_free_lookups(ctx);
    asm_arena_free(ctx);
}

void free_macros(AsmContext *ctx)
{
    asm_chain_each(ctx->macro_chains, [ctx](uint32_t bucket) {
        Macro *next = ctx->macros[bucket];
        while (Macro *m = next) {
            next = m->next;
            for (char *param : m->params)
                asm_alloc(ctx, param, 0);
            for (char *line : m->lines)
                asm_alloc(ctx, line, 0);
            asm_alloc(ctx, m->name, 0);
            delete m;
        }
    });
    std::memset(ctx->macro_chains, 0, sizeof ctx->macro_chains);
}

// The image, and what the final pass kept about it: whether a byte was
// refused, where the last `org` stands, and where the space reserved ends.
void reset_image(AsmContext *ctx)
{
    if (ctx->image)
        asm_alloc(ctx, ctx->image - ctx->image_room, 0);
    ctx->image = nullptr;
    ctx->image_room = 0;
    ctx->image_start = ctx->image_end = ctx->image_limit = 0;
    ctx->image_refused = 0;
    ctx->org_place = AsmPlace{0, 0};
    ctx->reserved = 0;
    ctx->reserved_end = 0;
}

// The bytes listed for the current line, or null when the image does not
// hold them (no image yet, or nothing placed there).
const unsigned char *listed_bytes(const AsmContext *ctx)
{
    if (!ctx->image)
        return nullptr;
    int64_t address = asm_image_address(ctx, ctx->line_address);
    int64_t length = ctx->final_pass ? ctx->line_bytes : 0;
    if (address < ctx->image_start || address + length > ctx->image_end)
        return nullptr;
    return ctx->image + (address - ctx->image_start);
}

// The bytes the image holds at a load address, or null when it does not
// hold them all.
const unsigned char *bytes_at(const AsmContext *ctx, int32_t load_address, int32_t length)
{
    if (!ctx->image || length <= 0)
        return nullptr;
    int64_t address = asm_image_address(ctx, load_address);
    if (address < ctx->image_start || address + length > ctx->image_end)
        return nullptr;
    return ctx->image + (address - ctx->image_start);
}

// Closes every open source and expansion without the end-of-file checks.
void drop_sources(AsmContext *ctx)
{
    while (SourceFrame *frame = ctx->sources) {
        ctx->sources = frame->parent;
        if (frame->expansion) {
            asm_macro_end(ctx, frame);
            continue;
        }
        if (frame->recording && frame->recording->repeat)
            asm_repeat_free(frame->recording);
        asm_free_file_frame(ctx, frame);
    }
    ctx->file_depth = ctx->macro_depth = ctx->unwinding = 0;
}

void list_line(AsmContext *ctx, int line_number, const char *line, AsmLineKind kind)
{
    if (ctx->listing_on != 1 || !(ctx->flags & ASM_OPT_LISTING))
        return;
    const SourceFrame *file = asm_source_file(ctx);
    listing_line(line_number, line, ctx->line_address, ctx->final_pass ? ctx->line_bytes : 0,
                 listed_bytes(ctx), kind, file && file->name ? file->name : "", ctx->outputs);
}

}  // namespace

void asm_list_repeat(AsmContext *ctx, const Macro *repeat)
{
    list_line(ctx, repeat->listed_from, repeat->rept_line, ASM_LINE_DIRECTIVE);
    int32_t bytes = ctx->line_bytes;
    ctx->line_bytes = 0;
    int32_t count = asm_macro_line_count(repeat);
    for (int32_t i = 0; i < count; ++i)
        list_line(ctx, repeat->listed_from + 1 + i, repeat->lines[static_cast<size_t>(i)],
                  ASM_LINE_OTHER);
    if (repeat->endr_line)
        list_line(ctx, repeat->listed_from + 1 + count, repeat->endr_line, ASM_LINE_DIRECTIVE);
    ctx->line_bytes = bytes;
}

namespace {

// Lists the line that began an expansion read from a file (a macro call, or
// a `rept` with its body), with the bytes the expansion placed.
void list_call(AsmContext *ctx, const SourceFrame *frame)
{
    const Macro *repeat = asm_expansion_macro(frame);
    if (repeat->repeat && repeat->listed_from)
        asm_list_repeat(ctx, repeat);
    else if (frame->call_text)
        list_line(ctx, frame->line, frame->call_text, ASM_LINE_MACRO_CALL);
}

// The end of the top expansion: a call read from a file is listed now, with
// the bytes its expansion placed, then the frame is popped.
void end_expansion(AsmContext *ctx)
{
    list_call(ctx, ctx->sources);
    asm_pop_source(ctx);
}

void hand_over_symbols(AsmContext *ctx)
{
    std::string full;
    asm_chain_each(ctx->symbol_chains, [ctx, &full](uint32_t bucket) {
        for (Symbol *s = ctx->symbols[bucket]; s; s = s->next) {
            int kind = asm_symbol_hand_over_kind(ctx, s);
            if (kind == 0)
                continue;
            const char *name = s->name;
            if (kind == 2) {
                full = name;
                full.erase(full.find(ASM_SCOPE_MARK), 1);
                name = full.c_str();
            }
            unsigned flags = (s->flags & (SYM_EXPORT | SYM_EXPORT_FULL)) ? ASM_SYMBOL_EXPORTED : 0;
            if (kind == 2)
                flags |= ASM_SYMBOL_FULL_NAME;
            if (ctx->errors > 0)
                flags |= ASM_SYMBOL_AFTER_ERRORS;
            listing_symbol(name, s->value, flags, ctx->outputs);
        }
    });
}

void store_counts(const AsmContext *ctx, int *passes, int *errors, int *warnings)
{
    if (passes)
        *passes = ctx->pass;
    if (errors)
        *errors = ctx->errors;
    if (warnings)
        *warnings = ctx->warnings;
}

}  // namespace

AsmContext *asm_context_new_in(SrcRun *run, uint32_t flags, AsmOutputs *outputs)
{
    // Everything but the chain heads starts zeroed (see AsmContext).
    AsmContext *ctx = static_cast<AsmContext *>(asm_alloc(nullptr, nullptr, sizeof(AsmContext)));
    std::memset(ctx, 0, offsetof(AsmContext, symbols));
    ctx->outputs = outputs;
    ctx->run = run;
    ctx->flags = flags;
    ctx->sources = nullptr;
    ctx->pass = ctx->changed = ctx->final_pass = 0;
    ctx->errors = ctx->warnings = 0;
    ctx->load_pc = ctx->pc = 0;
    ctx->image = nullptr;
    ctx->image_start = ctx->image_end = ctx->image_limit = 0;
    ctx->macro_depth = 0;
    asm_define_symbol(ctx, "_VOLMARK", 2);
    asm_define_symbol(ctx, "_Z80", 1);
    return ctx;
}

AsmContext *asm_context_new(uint32_t flags, AsmOutputs *outputs)
{
    AsmContext *ctx = asm_context_new_in(src_run_new(), flags, outputs);
    ctx->owns_run = true;
    return ctx;
}

void asm_define_symbol(AsmContext *ctx, const char *name, int32_t value)
{
    Symbol *symbol = asm_symbol_get(ctx, name);
    symbol->flags |= SYM_DEFINED | SYM_EQU;
    symbol->value = value;
}

void asm_run_pass(AsmContext *ctx)
{
    ctx->pc = ctx->load_pc = 0;
    ctx->changed = 0;
    ctx->listing_on = 1;
    ctx->pass_lines = ctx->pass_text = 0;
    ctx->pass_includes = 0;
    ctx->label_trail_pos = 0;
    ctx->scope = nullptr;
    ctx->expansion_serial = 0;
    for (int i = 0; i < 256; ++i)
        ctx->charmap[i] = static_cast<unsigned char>(i);
    listing_begin_pass(ctx->pass, ctx->final_pass, ctx->outputs);

    // Files and expansions share one stack: the top frame gives the next
    // line, so a file included by an expansion is read in its place.
    while (SourceFrame *frame = ctx->sources) {
        if (ctx->unwinding) {
            if (frame->expansion) {
                end_expansion(ctx);
                continue;
            }
            ctx->unwinding = 0;
        }
        const char *line = asm_fetch_line(ctx, frame);
        if (!line) {
            if (frame->expansion)
                end_expansion(ctx);
            else
                asm_pop_source(ctx);
            continue;
        }
        if (!asm_pass_takes_line(ctx, frame->line_length)) {
            // The calls whose expansions stop here are still listed.
            for (SourceFrame *f = ctx->sources; f; f = f->parent)
                if (f->expansion)
                    list_call(ctx, f);
            drop_sources(ctx);
            break;
        }
        // Expanded lines belong to the call: they add to its listed bytes
        // and are not listed themselves.
        if (frame->expansion) {
            bool listed = ctx->final_pass && ctx->listing_on == 1 && (ctx->flags & ASM_OPT_LISTING);
            int32_t from = ctx->load_pc;
            int32_t rept_line = listed ? asm_expansion_rept_line(frame) : -1;
            ctx->line_kind = ASM_LINE_OTHER;
            asm_dispatch_line(ctx, line);
            if (listed)
                listing_expanded_line(rept_line, ctx->line_kind, ctx->load_pc - from,
                                      bytes_at(ctx, from, ctx->load_pc - from), ctx->outputs);
            continue;
        }
        int line_number = frame->line;
        ctx->line_address = ctx->load_pc;
        ctx->line_bytes = 0;
        ctx->line_kind = ASM_LINE_OTHER;
        asm_dispatch_line(ctx, line);
        SourceFrame *top = ctx->sources;
        if (top != frame && top->expansion && top->parent == frame) {
            top->call_text = line;
            continue;
        }
        // The lines of a `rept` are listed when its turns end.
        if (top == frame && frame->recording && frame->recording->listed_from)
            continue;
        list_line(ctx, line_number, line, ctx->line_kind);
    }
    ctx->label_trail_count = ctx->label_trail_pos;
    ctx->pass++;
}

int asm_assemble(AsmContext *ctx, const char *path, unsigned char **image, int32_t *start,
                 int32_t *end, int *passes, int *errors, int *warnings)
{
    ctx->pass = ctx->errors = ctx->warnings = 0;
    ctx->changed = ctx->final_pass = 0;
    reset_image(ctx);
    ctx->allow_undefined = 1;
    if (image)
        *image = nullptr;
    if (start)
        *start = 0;
    if (end)
        *end = 0;
    store_counts(ctx, passes, errors, warnings);

    for (;;) {
        if (ctx->pass > ASM_MAX_PASS) {
            asm_report(ctx, ASM_REPORT_ERROR, "%s", MSG_MAX_PASSES);
            break;
        }
        if (asm_push_source(ctx, path, 1) != 0) {
            asm_report(ctx, ASM_REPORT_ERROR, ASM_MSG_CANNOT_READ, path);
            break;
        }
        asm_run_pass(ctx);
        if (!ctx->changed)
            break;
        if (ctx->errors) {
            store_counts(ctx, passes, errors, warnings);
            return ctx->errors;
        }
    }
    if (ctx->errors) {
        store_counts(ctx, passes, errors, warnings);
        return ctx->errors;
    }

    ctx->final_pass = 1;
    ctx->allow_undefined = 0;
    if (asm_push_source(ctx, path, 1) != 0)
        asm_report(ctx, ASM_REPORT_ERROR, ASM_MSG_CANNOT_READ, path);
    else
        asm_run_pass(ctx);
    if (ctx->flags & ASM_OPT_SYMBOLS)
        hand_over_symbols(ctx);

    if (image)
        *image = ctx->image;
    if (start)
        *start = ctx->image_start;
    if (end)
        *end = ctx->image_end;
    store_counts(ctx, passes, errors, warnings);
    return ctx->errors;
}

bool asm_pass_takes_line(AsmContext *ctx, size_t length)
{
    bool was_over = ctx->pass_lines > ASM_MAX_PASS_LINES || ctx->pass_text > ASM_MAX_PASS_TEXT;
    ctx->pass_lines++;
    ctx->pass_text += static_cast<int64_t>(length);
    if (ctx->pass_lines <= ASM_MAX_PASS_LINES && ctx->pass_text <= ASM_MAX_PASS_TEXT)
        return true;
    if (!was_over)
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_PASS_TOO_LARGE,
                   static_cast<long long>(ASM_MAX_PASS_LINES),
                   static_cast<long long>(ASM_MAX_PASS_TEXT >> 20));
    return false;
}

int64_t asm_pass_text_left(const AsmContext *ctx) { return ASM_MAX_PASS_TEXT - ctx->pass_text; }

void asm_context_free(AsmContext *ctx)
{
    if (!ctx)
        return;
    // The source stack is empty between passes; release anything left
    // without the end-of-file checks.
    drop_sources(ctx);
    asm_macro_free_spares(ctx);
    free_symbols(ctx);
    free_macros(ctx);
    reset_image(ctx);
    if (ctx->owns_run)
        src_run_free(ctx->run);
    asm_alloc(nullptr, ctx, 0);
}

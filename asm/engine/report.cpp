// Diagnostics and allocation of the engine. Every message of an assembly
// goes through asm_report, which counts it, puts the kind's prefix and the
// location of the top source in front and hands the finished text to the
// front end's message sink. Running out of memory is the one fatal
// condition: asm_alloc ends the process as xmalloc does, with its message.
// A note
// (asm_note_at) follows a message and tells where and what to write
// instead; it is not counted.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "asm/engine/internal.h"
#include "common/suggest.h"
#include "common/xalloc.h"

namespace {

// The prefixes of the message kinds. A located kind reported while no
// source is open (the pass loop never does this; it only happens when a
// caller reports outside a pass) gets the plain prefix of its kind.
// The prefix of each kind of message: without a place ("Error: "), and
// after "FILE:LINE: " ("error: ").
struct Prefix {
    const char *plain;
    const char *located;
};
constexpr Prefix PREFIX_ERROR = {"Error: ", "error: "};
constexpr Prefix PREFIX_WARNING = {"Warning: ", "warning: "};
constexpr Prefix PREFIX_NOTE = {"note: ", "note: "};
// Arena blocks: the usual size, and the size from which a request gets a
// block of its own.
constexpr size_t ARENA_BLOCK = 64 * 1024;
constexpr size_t ARENA_OWN_BLOCK = ARENA_BLOCK / 4;
constexpr size_t ARENA_ALIGN = alignof(std::max_align_t);

// The header of an arena block; the memory handed out follows it.
struct alignas(std::max_align_t) ArenaBlock {
    ArenaBlock *next;
};

}  // namespace

namespace {

// The text of a message: the prefix (after a place when `file` is set),
// then the formatted text, measured first, so that a text of any length
// arrives whole. A zero byte formatted into it (a "%c" of 0) ends it.
__attribute__((format(printf, 4, 0))) std::string format_message(const Prefix &prefix,
                                                                 const char *file, int32_t line,
                                                                 const char *format, va_list args)
{
    std::string text;
    if (file)
        text.append(file).append(":").append(std::to_string(line)).append(": ");
    text += file ? prefix.located : prefix.plain;
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        size_t at = text.size();
        text.resize(at + static_cast<size_t>(length));
        std::vsnprintf(text.data() + at, static_cast<size_t>(length) + 1, format, args);
        text.resize(std::strlen(text.c_str()));
    }
    return text;
}

}  // namespace

void asm_report(AsmContext *ctx, AsmReportKind kind, const char *format, ...)
{
    bool warning = kind == ASM_REPORT_LINE_WARNING;
    if (warning)
        ctx->warnings++;
    else
        ctx->errors++;

    const SourceFrame *top = asm_source_file(ctx);
    bool located = kind != ASM_REPORT_ERROR && top;
    va_list args;
    va_start(args, format);
    std::string text =
        format_message(warning ? PREFIX_WARNING : PREFIX_ERROR, located ? top->name : nullptr,
                       located ? top->line : 0, format, args);
    va_end(args);
    asm_message_sink(text.c_str(), ctx->outputs);
}

namespace {

__attribute__((format(printf, 4, 0))) void note_at(AsmContext *ctx, const char *file, int32_t line,
                                                   const char *format, va_list args)
{
    std::string text = format_message(PREFIX_NOTE, file, line, format, args);
    asm_note_sink(text.c_str(), ctx->outputs);
}

}  // namespace

void asm_note_at(AsmContext *ctx, const char *file, int32_t line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    note_at(ctx, file, line, format, args);
    va_end(args);
}

void asm_note(AsmContext *ctx, const char *format, ...)
{
    const SourceFrame *top = asm_source_file(ctx);
    va_list args;
    va_start(args, format);
    note_at(ctx, top ? top->name : nullptr, top ? top->line : 0, format, args);
    va_end(args);
}

void asm_print(AsmContext *ctx, const char *format, ...)
{
    const SourceFrame *top = asm_source_file(ctx);
    va_list args;
    va_start(args, format);
    std::string text =
        format_message(PREFIX_NOTE, top ? top->name : nullptr, top ? top->line : 0, format, args);
    va_end(args);
    asm_print_sink(text.c_str(), ctx->outputs);
}

void *asm_alloc(AsmContext *, void *block, size_t size) { return xmalloc(block, size); }

char *asm_strndup(AsmContext *, const char *text, size_t n) { return xstrndup(text, n); }

void *asm_arena_alloc(AsmContext *ctx, size_t size)
{
    size = (size + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1);
    if (size > ctx->arena_left) {
        size_t block_size = size >= ARENA_OWN_BLOCK ? size : ARENA_BLOCK;
        ArenaBlock *block =
            static_cast<ArenaBlock *>(asm_alloc(ctx, nullptr, sizeof(ArenaBlock) + block_size));
        block->next = static_cast<ArenaBlock *>(ctx->arena_blocks);
        ctx->arena_blocks = block;
        char *memory = reinterpret_cast<char *>(block + 1);
        if (block_size != ARENA_BLOCK)
            return memory;  // a large request: the current block stays in use
        ctx->arena_next = memory;
        ctx->arena_left = block_size;
    }
    void *result = ctx->arena_next;
    ctx->arena_next += size;
    ctx->arena_left -= size;
    return result;
}

void asm_arena_free(AsmContext *ctx)
{
    ArenaBlock *block = static_cast<ArenaBlock *>(ctx->arena_blocks);
    while (block) {
        ArenaBlock *next = block->next;
        asm_alloc(ctx, block, 0);
        block = next;
    }
    ctx->arena_blocks = nullptr;
    ctx->arena_next = nullptr;
    ctx->arena_left = 0;
}

void asm_name_search_begin(const AsmContext *ctx, SuggestBest *best)
{
    best->step_limit = ctx->name_search_steps < ASM_MAX_NAME_SEARCH_STEPS
                           ? ASM_MAX_NAME_SEARCH_STEPS - ctx->name_search_steps
                           : 0;
}

[[gnu::cold]] void asm_name_search_end(AsmContext *ctx, const SuggestBest &best)
{
    ctx->name_search_steps += best.steps;
    const std::string &name = suggest_answer(best);
    if (!name.empty())
        asm_note(ctx, SUGGEST_NOTE, name.c_str());
}

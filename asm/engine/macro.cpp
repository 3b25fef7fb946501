// Macros: named blocks of source lines with named parameters. The `macro`
// directive defines one and starts recording the following lines of its
// source verbatim; the dispatcher appends each body line here and ends the
// recording at `endm`. A call splits its operand into one argument text per
// parameter and pushes an expansion onto the source stack: a frame that
// hands the pass loop one body line at a time, every parameter that stands
// as a whole identifier replaced by its argument, so that a file the body
// includes is read in its place. Substitution is purely textual; nothing is
// evaluated here.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "asm/engine/internal.h"
#include "asm/z80/z80.h"

namespace {

constexpr const char *MSG_ALREADY_DEFINED = "Macro '%s' already defined";
constexpr const char *MSG_NOT_ENOUGH = "Not enough arguments to macro '%s'";
constexpr const char *MSG_TOO_MANY = "Too many arguments to macro '%s'";
constexpr const char *MSG_NESTED_TOO_DEEPLY = "Macro '%s' nested too deeply";
constexpr const char *MSG_MISSING_ENDR = "Missing ENDR at end of file";

char *copy_text(AsmContext *ctx, const char *text)
{
    return asm_strndup(ctx, text, std::strlen(text));
}

void release_texts(char **texts, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        asm_alloc(nullptr, texts[i], 0);
}

void release_texts(std::vector<char *> &texts)
{
    for (char *text : texts)
        asm_alloc(nullptr, text, 0);
    texts.clear();
}

// The text of an expanded line, built in room that only grows: its first
// `length` bytes (and a zero byte once it is complete).
struct Text {
    std::vector<char> data;
    size_t length = 0;
    // Room for n more bytes after the text.
    void room_for(size_t n)
    {
        if (data.size() < length + n)
            data.resize(length + n);
    }
};

// Appends the n bytes at `piece` to an expanded line, with room kept for
// the `rest` bytes of the body line still to come after it and the zero
// byte.
void put_piece(Text &out, const char *piece, size_t n, size_t rest)
{
    out.room_for(n + rest + 1);
    std::memcpy(out.data.data() + out.length, piece, n);
    out.length += n;
}

void add_param(Macro *macro, char *name) { macro->params.push_back(name); }

// Builds the parameter list of a definition from its operand.
void parse_params(AsmContext *ctx, Macro *macro, const char *list)
{
    char *item;
    const char *p = list;
    while (const char *rest = pattern_next_item(ctx, p, &item)) {
        add_param(macro, trim_right(item));
        p = rest;
    }
    p = asm_skip_blanks(p);
    if (*p != '\0') {
        char *last = trim_right(copy_text(ctx, p));
        size_t n = std::strlen(last);
        if (n > 3 && std::strcmp(last + n - 3, "...") == 0) {
            last[n - 3] = '\0';
            macro->variadic = 1;
        } else {
            macro->variadic = 0;
        }
        add_param(macro, last);
    }
}

// Splits a call's operand into one argument text per parameter. Returns
// false (after the message) when the macro must not be expanded.
bool collect_args(AsmContext *ctx, const Macro *macro, const char *mnemonic, const char *operand,
                  char **args)
{
    int32_t count = asm_macro_param_count(macro);
    if (count == 0) {
        if (operand)
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_TOO_MANY, mnemonic);
        return true;
    }
    if (!operand) {
        if (count >= 2) {
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_NOT_ENOUGH, mnemonic);
            return false;
        }
        // A single parameter without an operand stands for empty text.
        args[0] = copy_text(ctx, "");
        return true;
    }
    const char *p = operand;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const char *rest = pattern_next_item(ctx, p, &args[i]);
        if (!rest) {
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_NOT_ENOUGH, mnemonic);
            return false;
        }
        p = rest;
    }
    if (macro->variadic) {
        args[count - 1] = copy_text(ctx, p);
    } else if (pattern_next_item(ctx, p, &args[count - 1])) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_TOO_MANY, mnemonic);
    } else {
        args[count - 1] = copy_text(ctx, p);
    }
    return true;
}

// Length of the run of identifier characters at text.
size_t ident_run(const char *text)
{
    size_t n = 0;
    while (asm_is_ident_char(static_cast<unsigned char>(text[n])))
        ++n;
    return n;
}

// Macros with more parameters than this find them through an index.
constexpr int32_t PARAM_INDEX_FROM = 8;

// The parameters of a macro by their leading run of identifier characters.
// A parameter can stand only where the text's identifier run equals its
// own leading run (a whole-identifier match ends at a character that is no
// identifier character), so a position need look at those parameters
// alone, still in their order. Rebuilt when the macro is defined anew.
struct ParamIndex {
    int32_t generation = -1;
    int32_t count = -1;
    std::unordered_map<std::string_view, std::vector<int32_t>> by_run;
};

void index_params(ParamIndex &index, const Macro *macro, int32_t count)
{
    if (index.generation == macro->generation && index.count == count)
        return;
    index.by_run.clear();
    for (int32_t j = 0; j < count; ++j) {
        size_t run = ident_run(macro->params[j]);
        if (run > 0)
            index.by_run[std::string_view(macro->params[j], run)].push_back(j);
    }
    index.generation = macro->generation;
    index.count = count;
}

// One body line with every parameter that stands as a whole identifier
// replaced by its argument, and every `\@` outside quotes by `unique`
// (null for a line without `\@`),
// built into `out` (emptied first). Only the first
// `count` parameters take part; `index` (null for few parameters) holds them
// by their leading run. Building stops once the line is longer than the
// text the pass may still handle (the caller's count then stops the pass),
// so arguments that double at every level of nesting never fill the memory.
void substitute(AsmContext *ctx, Text &out, const char *line, char *const *params,
                char *const *args, int32_t count, const ParamIndex *index, const char *unique)
{
    size_t length = std::strlen(line);
    // Room for the line as it stands; a replacement makes more when needed.
    out.length = 0;
    out.room_for(length + 1);
    int64_t room = asm_pass_text_left(ctx);
    // A parameter begins only at an identifier start that does not follow
    // an identifier character of the line.
    bool after_ident = false;
    // `\@` is looked for only in a line that holds one. The quote of the
    // string or character constant the walk is in (0 for none), and whether
    // the last character was a backslash inside it: in a string `\@` is the
    // escape of '@' and stays as it is.
    bool unique_here = unique != nullptr;
    char quote = 0;
    bool escaped = false;
    size_t i = 0;
    while (i < length && static_cast<int64_t>(out.length) <= room) {
        char c = line[i];
        if (unique_here) {
            bool was_escaped = escaped;
            escaped = false;
            if (c == '\\' && line[i + 1] == '@' && !quote) {
                put_piece(out, unique, std::strlen(unique), length - i - 2);
                i += 2;
                after_ident = true;
                continue;
            }
            if (!quote && (c == '"' || c == '\''))
                quote = c;
            else if (quote && c == '\\' && !was_escaped)
                escaped = true;
            else if (quote && c == quote && !was_escaped)
                quote = 0;
        }
        if (!asm_char_is(c, ASM_CHAR_IDENT_START) || after_ident) {
            out.data[out.length++] = c;
            after_ident = asm_char_is(c, ASM_CHAR_IDENT);
            ++i;
            continue;
        }
        bool replaced = false;
        auto try_param = [&](int32_t k) {
            const char *param = params[k];
            if (param[0] != c)
                return;  // also passes over an empty parameter
            size_t n = std::strlen(param);
            if (std::strncmp(line + i, param, n) != 0)
                return;
            if (asm_char_is(line[i + n], ASM_CHAR_IDENT))
                return;
            put_piece(out, args[k], std::strlen(args[k]), length - i - n);
            i += n;
            after_ident = asm_char_is(line[i - 1], ASM_CHAR_IDENT);
            replaced = true;
        };
        if (index) {
            auto found = index->by_run.find(std::string_view(line + i, ident_run(line + i)));
            if (found != index->by_run.end())
                for (size_t k = 0; k < found->second.size() && !replaced; ++k)
                    try_param(found->second[k]);
        } else {
            for (int32_t k = 0; k < count && !replaced; ++k)
                try_param(k);
        }
        if (replaced)
            continue;
        // No parameter stands here: the whole identifier goes over (none can
        // begin inside it).
        do {
            out.data[out.length++] = line[i++];
        } while (i < length && asm_char_is(line[i], ASM_CHAR_IDENT));
        after_ident = true;
    }
    out.data[out.length] = '\0';
}

}  // namespace

// One expansion in progress: the macro, its arguments and the next body line.
struct MacroExpansion {
    Macro *macro;
    char **args;  // owned, one per parameter at the call
    int32_t arg_count;
    int32_t next_line;                  // index of the next body line
    int32_t serial;                     // the expansion's number in the pass, for `\@`
    char unique[16];                    // what `\@` stands for, made when first needed
    int32_t turn;                       // of a `rept`: the turn being handed out, from 0
    int32_t owner_line;                 // the owner's line number at the start
    Text line;                          // the last line handed out
    std::unique_ptr<ParamIndex> index;  // for many parameters, made when first needed
    // The caller's state at the call, given back when a recursion too deep
    // drops the expansion before its end.
    int32_t skip_depth;
    int32_t if_depth;
    int32_t opened_count;
    int32_t chain_done;
    Macro *recording;
    // The frame of the `rept` read from a file that this expansion runs in
    // (itself, or through the expansions that called it), or null.
    const SourceFrame *rept_frame;
};

namespace {

// A new text for `\@` in the expansion: a new expansion or `rept` turn.
void new_unique(AsmContext *ctx, MacroExpansion *e)
{
    e->serial = ++ctx->expansion_serial;
    e->unique[0] = '\0';
}

// What `\@` stands for in a body line of the expansion; null when the line
// holds none.
const char *unique_for(MacroExpansion *e, const char *line)
{
    if (!e->macro->uses_unique || !std::strstr(line, "\\@"))
        return nullptr;
    if (e->unique[0] == '\0')
        std::snprintf(e->unique, sizeof e->unique, "_%ld", static_cast<long>(e->serial));
    return e->unique;
}

}  // namespace

Macro *asm_macro_find(AsmContext *ctx, const char *name)
{
    for (Macro *m = asm_chain_head(ctx->macros, ctx->macro_chains, asm_hash(name)); m; m = m->next)
        if (std::strcmp(m->name, name) == 0)
            return m;
    return nullptr;
}

void asm_macro_define(AsmContext *ctx, const char *name, const char *params)
{
    char *lower = copy_text(ctx, name);
    for (char *p = lower; *p; ++p)
        *p = asm_lower(*p);

    Macro *macro = asm_macro_find(ctx, lower);
    bool again = macro && macro->defined_pass == ctx->pass;
    if (macro) {
        if (again) {
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_ALREADY_DEFINED, lower);
            asm_note_first_definition(ctx, macro->first_defined, lower);
        }
        asm_alloc(nullptr, lower, 0);
    } else {
        macro = new Macro{};
        macro->name = lower;
        asm_chain_push(ctx->macros, ctx->macro_chains, asm_hash(lower), macro);
    }
    if (!again)
        macro->first_defined = asm_place_here(ctx);
    macro->defined_pass = ctx->pass;
    macro->generation++;

    // Every definition records the macro afresh.
    release_texts(macro->params);
    release_texts(macro->lines);
    macro->variadic = 0;
    macro->uses_unique = 0;

    if (params)
        parse_params(ctx, macro, params);
    macro->opened = asm_opener_here(ctx, "macro");
    if (SourceFrame *frame = asm_source_file(ctx))
        frame->recording = macro;
}

void asm_macro_record_line(AsmContext *ctx, Macro *macro, const char *line)
{
    macro->lines.push_back(copy_text(ctx, line));
    if (std::strstr(line, "\\@"))
        macro->uses_unique = 1;
}

namespace {

// Pushes an expansion of the macro or `rept` body as the top frame, with
// the argument texts it takes over. False (nothing pushed, the arguments
// released) when expansions already nest too deeply; the unwinding starts.
bool push_expansion(AsmContext *ctx, Macro *macro, char **args, int32_t arg_count)
{
    if (ctx->macro_depth >= ASM_MAX_MACRO_DEPTH) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_NESTED_TOO_DEEPLY, macro->name);
        ctx->unwinding = 1;
        release_texts(args, arg_count);
        asm_alloc(nullptr, args, 0);
        return false;
    }
    SourceFrame *owner = asm_source_file(ctx);
    // A frame of an ended expansion is taken again, with its line buffer.
    SourceFrame *frame = ctx->spare_expansions;
    MacroExpansion *expansion;
    if (frame) {
        ctx->spare_expansions = frame->parent;
        expansion = frame->expansion;
    } else {
        frame = new SourceFrame{};
        expansion = new MacroExpansion{};
    }
    *frame = SourceFrame{};
    expansion->macro = macro;
    expansion->args = args;
    expansion->arg_count = arg_count;
    expansion->next_line = 0;
    expansion->turn = 0;
    new_unique(ctx, expansion);
    expansion->skip_depth = owner ? owner->skip_depth : 0;
    expansion->if_depth = owner ? owner->if_depth : 0;
    expansion->opened_count = owner ? owner->opened_count : 0;
    expansion->chain_done = owner ? owner->chain_done : 0;
    expansion->recording = owner ? owner->recording : nullptr;
    expansion->owner_line = owner ? owner->line : 0;
    const SourceFrame *caller = ctx->sources;
    if (caller && caller->expansion)
        expansion->rept_frame = caller->expansion->rept_frame;
    else
        expansion->rept_frame = macro->repeat ? frame : nullptr;
    frame->expansion = expansion;
    frame->owner = owner;
    frame->line = owner ? owner->line : 0;
    frame->parent = ctx->sources;
    ctx->sources = frame;
    ctx->macro_depth++;
    return true;
}

// Gives the variable of a `rept` the number of the turn.
void count_turn(AsmContext *ctx, const Macro *repeat, int32_t turn)
{
    if (repeat->counter)
        asm_symbol_set(ctx, asm_symbol_get(ctx, repeat->counter), turn);
}

}  // namespace

void asm_macro_expand(AsmContext *ctx, Macro *macro, const char *mnemonic, const char *operand)
{
    if (ctx->unwinding)
        return;
    if (ctx->macro_depth >= ASM_MAX_MACRO_DEPTH) {
        push_expansion(ctx, macro, nullptr, 0);  // reports
        return;
    }
    int32_t arg_count = asm_macro_param_count(macro);
    char **args = nullptr;
    if (arg_count > 0) {
        args = static_cast<char **>(asm_alloc(ctx, nullptr, sizeof(char *) * arg_count));
        for (int32_t i = 0; i < arg_count; ++i)
            args[i] = nullptr;
    }
    if (!collect_args(ctx, macro, mnemonic, operand, args)) {
        release_texts(args, arg_count);
        asm_alloc(nullptr, args, 0);
        return;
    }
    push_expansion(ctx, macro, args, arg_count);
}

void asm_repeat_begin(AsmContext *ctx, int32_t turns, const char *counter)
{
    SourceFrame *owner = asm_source_file(ctx);
    if (!owner)
        return;
    Macro *repeat = new Macro{};
    repeat->name = copy_text(ctx, "rept");
    repeat->repeat = 1;
    repeat->turns = turns;
    repeat->counter = counter ? copy_text(ctx, counter) : nullptr;
    repeat->opened = asm_opener_here(ctx, "rept");
    // A `rept` read from a file is listed when its turns end, with their
    // bytes; its body and `endr` lines are listed after it.
    SourceFrame *top = ctx->sources;
    if (top == owner && top->file && src_last_line(top->file)) {
        repeat->listed_from = top->line;
        repeat->rept_line = asm_strndup(ctx, src_last_line(top->file), top->file->line_length);
    }
    owner->recording = repeat;
}

void asm_repeat_run(AsmContext *ctx, Macro *repeat, const char *endr_line)
{
    if (repeat->listed_from)
        repeat->endr_line = copy_text(ctx, endr_line);
    if (ctx->unwinding || !push_expansion(ctx, repeat, nullptr, 0)) {
        asm_repeat_free(repeat);
        return;
    }
    SourceFrame *frame = ctx->sources;
    // Messages from the turns name the `rept` line.
    if (repeat->listed_from && frame->owner)
        frame->owner->line = repeat->listed_from;
    if (repeat->turns > 0)
        count_turn(ctx, repeat, 0);
}

void asm_repeat_free(Macro *repeat)
{
    release_texts(repeat->lines);
    asm_alloc(nullptr, repeat->name, 0);
    asm_alloc(nullptr, repeat->counter, 0);
    asm_alloc(nullptr, repeat->rept_line, 0);
    asm_alloc(nullptr, repeat->endr_line, 0);
    delete repeat;
}

void asm_repeat_unclosed(AsmContext *ctx, Macro *repeat)
{
    asm_report(ctx, ASM_REPORT_LINE_ERROR, "%s", MSG_MISSING_ENDR);
    asm_note_opened(ctx, asm_source_file(ctx)->name, repeat->opened, nullptr);
    if (repeat->listed_from)
        asm_list_repeat(ctx, repeat);
    asm_repeat_free(repeat);
}

const Macro *asm_expansion_macro(const SourceFrame *frame) { return frame->expansion->macro; }

const char *asm_expansion_line(const SourceFrame *frame)
{
    const Text &line = frame->expansion->line;
    return line.data.empty() ? nullptr : line.data.data();
}

int32_t asm_expansion_rept_line(const SourceFrame *frame)
{
    const SourceFrame *rept = frame->expansion->rept_frame;
    if (!rept || !rept->expansion->macro->listed_from || rept->expansion->turn != 0)
        return -1;
    return rept->expansion->macro->listed_from + rept->expansion->next_line;
}

char *asm_macro_next_line(AsmContext *ctx, SourceFrame *frame)
{
    MacroExpansion *e = frame->expansion;
    // The body and parameters are read afresh for every line: an expanded
    // line may redefine this very macro, which releases and re-records them.
    const Macro *macro = e->macro;
    if (macro->repeat && macro->turns == 0)
        return nullptr;
    int32_t line_count = asm_macro_line_count(macro);
    if (e->next_line >= line_count) {
        // The next turn of a `rept`; an empty body leaves its variable at
        // the last turn's number at once.
        if (!macro->repeat || e->turn + 1 >= macro->turns)
            return nullptr;
        if (line_count == 0) {
            count_turn(ctx, macro, macro->turns - 1);
            return nullptr;
        }
        e->turn++;
        e->next_line = 0;
        new_unique(ctx, e);
        count_turn(ctx, macro, e->turn);
    }
    int32_t params = asm_macro_param_count(macro);
    int32_t count = params < e->arg_count ? params : e->arg_count;
    ParamIndex *index = nullptr;
    if (count > PARAM_INDEX_FROM) {
        if (!e->index)
            e->index = std::make_unique<ParamIndex>();
        index = e->index.get();
        index_params(*index, macro, count);
    }
    const char *line = macro->lines[static_cast<size_t>(e->next_line++)];
    substitute(ctx, e->line, line, macro->params.data(), e->args, count, index,
               unique_for(e, line));
    frame->line_length = e->line.length;
    return e->line.data.data();
}

void asm_macro_end(AsmContext *ctx, SourceFrame *frame)
{
    MacroExpansion *e = frame->expansion;
    if (ctx->unwinding && frame->owner) {
        frame->owner->skip_depth = e->skip_depth;
        frame->owner->if_depth = e->if_depth;
        frame->owner->opened_count = e->opened_count;
        frame->owner->chain_done = e->chain_done;
        frame->owner->recording = e->recording;
    }
    if (e->macro->repeat) {
        if (frame->owner)
            frame->owner->line = e->owner_line;
        asm_repeat_free(e->macro);
        e->macro = nullptr;
    }
    release_texts(e->args, e->arg_count);
    asm_alloc(nullptr, e->args, 0);
    e->args = nullptr;
    e->arg_count = 0;
    frame->parent = ctx->spare_expansions;
    ctx->spare_expansions = frame;
    ctx->macro_depth--;
}

void asm_macro_free_spares(AsmContext *ctx)
{
    while (SourceFrame *frame = ctx->spare_expansions) {
        ctx->spare_expansions = frame->parent;
        delete frame->expansion;
        delete frame;
    }
}

// The line parser and statement dispatcher. Every source line, and every
// line of a macro expansion, is split into label, mnemonic and operand and
// then handled as a line of a skipped conditional branch, a line of a macro
// body being recorded, an instruction, a macro call, a directive or a bare
// label. The small scanners here (identifiers joined across "##", quoted
// strings) are shared with the expression lexer and the pattern matcher.
//
// A word in the first column is a label whatever it spells. When it spells
// an instruction or directive and is written without a colon, the line is
// looked at once more, and only then: alone on its line (in the final pass,
// for a line read from a file, whether assembled or recorded into a body)
// it gets a warning; followed by text that makes no statement with it as the
// label, the error that follows gets a note; and a first-column `endif`,
// `endm` or `endr` inside the block it would close is kept for the notes on
// a file that ends inside the block.
#include <array>
#include <cstdio>
#include <cstring>

#include "asm/engine/internal.h"
#include "asm/z80/z80.h"
#include "common/suggest.h"

namespace {

constexpr const char *MSG_SYNTAX = "Syntax error";
constexpr const char *MSG_UNKNOWN = "Unknown instruction '%s'";
constexpr const char *MSG_NEEDS_LABEL = "Directive '%s' requires label";
constexpr const char *MSG_NEEDS_ARG = "Directive '%s' requires argument";
constexpr const char *MSG_EXTRANEOUS = "Extraneous argument to '%s'";
constexpr const char *MSG_FIRST_COLUMN =
    "'%s' in the first column is a label; put a blank before %s";
constexpr const char *MSG_NOTE_LABEL_COLON = "write '%s:' if the label is meant";
constexpr const char *MSG_NOTE_NOT_CLOSED = "the %s opened at column %d is not closed";
constexpr const char *MSG_NOTE_NOT_CLOSED_IN_MACRO =
    "the %s opened at column %d of a line expanded from macro '%s' is not closed";
constexpr const char *MSG_NOTE_NOT_CLOSED_IN_REPT =
    "the %s opened at column %d of a line expanded from a rept is not closed";

constexpr unsigned char char_class(int c)
{
    unsigned char classes = 0;
    if (c == ' ' || (c >= 9 && c <= 13))
        classes |= ASM_CHAR_BLANK;
    bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@' ||
                 c == '.' || c >= 0x80;
    if (start)
        classes |= ASM_CHAR_IDENT_START | ASM_CHAR_IDENT;
    if (c >= '0' && c <= '9')
        classes |= ASM_CHAR_IDENT;
    if (c == '\0' || c == ';' || c == '"' || c == '\'')
        classes |= ASM_CHAR_OPERAND_STOP;
    return classes;
}

constexpr std::array<unsigned char, 256> make_char_classes()
{
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = char_class(c);
    return table;
}

// The three parts of a split line, as texts in a buffer of the caller;
// with a label, whether it stands without a colon, and with an operand,
// where it begins in the line (neither is set otherwise).
struct SplitParts {
    char *label = nullptr;
    char *mnemonic = nullptr;
    char *operand = nullptr;
    bool label_bare;
    const char *operand_start;
};

// Copies the text from `from` to `to` into the buffer at *out, terminated,
// and moves *out past it.
char *take_part(char **out, const char *from, const char *to)
{
    char *part = *out;
    size_t n = static_cast<size_t>(to - from);
    std::memcpy(part, from, n);
    part[n] = '\0';
    *out = part + n + 1;
    return part;
}

// Copies the identifier characters of the scanned text from `from` to `to`
// (what strip_identifier leaves of it) into the buffer at *out, letters
// 'A' to 'Z' lower-cased when asked, terminated; moves *out past it.
char *take_identifier(char **out, const char *from, const char *to, bool lower)
{
    char *part = *out;
    char *o = part;
    for (const char *p = from; p < to; ++p) {
        char c = *p;
        if (!asm_char_is(c, ASM_CHAR_IDENT))
            continue;
        *o++ = lower ? asm_lower(c) : c;
    }
    *o = '\0';
    *out = o + 1;
    return part;
}

// The apostrophe of `ex af,af'` when the operand at `text` spells that, as
// the instruction's form reads it (blanks allowed before each character,
// letters in either case): it names the alternate register pair and opens
// no string, so that a comment may follow it. Null for any other operand.
const char *alternate_af(const char *text)
{
    static constexpr char SPELLING[] = "af,af'";
    const char *p = text;
    for (const char *s = SPELLING; *s; ++s) {
        p = asm_skip_blanks(p);
        if (asm_lower(*p) != *s)
            return nullptr;
        if (*s == '\'')
            return p;
        ++p;
    }
    return nullptr;
}

// Splits a line into the buffer `room`, which holds at least the length of
// the line plus 3 bytes. The parts are set as they are found, so after a
// syntax error the ones found before it are set.
bool split_parts(const char *line, char *room, SplitParts *parts)
{
    const char *p = line;
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == ';' || c == '\0')
        return true;
    if (asm_is_ident_start(c)) {
        const char *end = scan_identifier(p);
        parts->label = take_identifier(&room, p, end, false);
        p = end;
        c = static_cast<unsigned char>(*p);
        parts->label_bare = c != ':';
        if (c == ';' || c == '\0')
            return true;
        if (c == ':')
            p = asm_skip_blanks(p + 1);
        else if (asm_is_blank(c))
            p = asm_skip_blanks(p);
        else {
            parts->label_bare = false;
            return false;
        }
    } else if (asm_is_blank(c)) {
        p = asm_skip_blanks(p);
    } else {
        return false;
    }

    c = static_cast<unsigned char>(*p);
    if (c == ';' || c == '\0')
        return true;
    if (!asm_is_ident_start(c))
        return false;
    const char *end = scan_identifier(p);
    parts->mnemonic = take_identifier(&room, p, end, true);

    p = asm_skip_blanks(end);
    if (*p == ';' || *p == '\0')
        return true;
    const char *start = p;
    const char *prime = std::strcmp(parts->mnemonic, "ex") == 0 ? alternate_af(p) : nullptr;
    for (;;) {
        while (!asm_char_is(*p, ASM_CHAR_OPERAND_STOP))
            ++p;
        if (*p == '\0' || *p == ';')
            break;
        if (p == prime)
            ++p;  // the apostrophe of af', which opens no string
        else
            p = skip_token(p);  // a quoted string, whole
    }
    while (p > start && asm_char_is(p[-1], ASM_CHAR_BLANK))
        --p;
    parts->operand = take_part(&room, start, p);
    parts->operand_start = start;
    return true;
}

// Room for a line's split parts: a buffer on the stack, or on the heap for
// a line too long for it.
struct PartsRoom {
    AsmContext *ctx;
    char local[512];
    char *heap = nullptr;
    explicit PartsRoom(AsmContext *c) : ctx(c) {}
    ~PartsRoom()
    {
        if (heap)
            asm_alloc(ctx, heap, 0);
    }
    PartsRoom(const PartsRoom &) = delete;
    PartsRoom &operator=(const PartsRoom &) = delete;
    // Room for a split of this line.
    char *for_line(const char *line)
    {
        size_t need = std::strlen(line) + 3;
        if (need <= sizeof local)
            return local;
        heap = static_cast<char *>(asm_alloc(ctx, heap, need));
        return heap;
    }
};

// Splits a line into parts held by the room (split_parts); false after a
// syntax error.
bool split_line(PartsRoom &room, const char *line, SplitParts *parts)
{
    parts->label = parts->mnemonic = parts->operand = nullptr;
    return split_parts(line, room.for_line(line), parts);
}

// Whether a word spells, in any case and with or without its '.', a
// directive that plays the part in the blocks.
bool spells_block(const char *word, DirectiveBlock block)
{
    const DirectiveEntry *directive = asm_directive_spelled(word);
    return directive && directive->block == block;
}

// What a first-column word would be if a blank stood before it: "an
// instruction", "a directive", or null for neither (a macro name is not
// looked for: those are the source's own names).
const char *first_column_kind(const char *word)
{
    std::string lower(word);
    for (char &c : lower)
        c = asm_lower(c);
    if (z80_find_mnemonic(lower.c_str()))
        return ASM_AN_INSTRUCTION;
    if (asm_directive_spelled(word))
        return ASM_A_DIRECTIVE;
    return nullptr;
}

// The note on an error of a line whose first-column word, written without
// a colon, spells an instruction or directive; false when it does not.
[[gnu::cold]] bool note_first_column(AsmContext *ctx, const SplitParts &parts)
{
    if (!parts.label || !parts.label_bare)
        return false;
    const char *kind = first_column_kind(parts.label);
    if (!kind)
        return false;
    asm_note(ctx, ASM_MSG_NOTE_FIRST_COLUMN, parts.label, kind);
    return true;
}

// A label alone on a line read from a file, written without a colon, that
// spells the directive closing the block around it (`closer`): kept, as
// written, in the block's opener (null for no block) for the notes on a
// file that ends inside the block.
void keep_closer_as_label(AsmContext *ctx, const SourceFrame *file, const char *label,
                          DirectiveBlock closer, AsmOpener *block)
{
    if (!block || block->closer_as_label || !spells_block(label, closer))
        return;
    size_t n = std::strlen(label) + 1;
    char *written = static_cast<char *>(asm_arena_alloc(ctx, n));
    std::memcpy(written, label, n);
    asm_note_closer_as_label(block, file->line, written);
}

// The same label, assembled or recorded: in the final pass a word that
// spells an instruction or directive gets a warning.
void warn_label_alone(AsmContext *ctx, const char *label)
{
    if (!ctx->final_pass)
        return;
    if (const char *kind = first_column_kind(label)) {
        asm_report(ctx, ASM_REPORT_LINE_WARNING, MSG_FIRST_COLUMN, label, kind);
        asm_note(ctx, MSG_NOTE_LABEL_COLON, label);
    }
}

// The innermost conditional open in a file frame, or null.
AsmOpener *innermost_conditional(SourceFrame *file)
{
    return file->opened_count > 0 ? &file->opened[file->opened_count - 1] : nullptr;
}

// The note on an unknown instruction: the closest instruction, directive
// (with its '.' when the unknown name has one) or macro name; for the
// first ASM_MAX_NAME_SEARCHES unknown instructions of an assembly.
[[gnu::cold]] void note_closest_name(AsmContext *ctx, const char *unknown)
{
    if (ctx->instruction_searches++ >= ASM_MAX_NAME_SEARCHES)
        return;
    SuggestBest best;
    asm_name_search_begin(ctx, &best);
    for (int i = 0; i < MNEMONIC_COUNT; ++i)
        suggest_consider(best, unknown, MNEMONICS[i].name);
    int count = 0;
    const DirectiveEntry *directives = asm_directive_table(&count);
    for (int i = 0; i < count; ++i) {
        if (unknown[0] == '.') {
            std::string dotted = std::string(".") + directives[i].name;
            suggest_consider(best, unknown, dotted.c_str());
        }
        suggest_consider(best, unknown, directives[i].name);
    }
    asm_chain_each(ctx->macro_chains, [ctx, &best, unknown](uint32_t bucket) {
        for (const Macro *m = ctx->macros[bucket]; m; m = m->next)
            suggest_consider(best, unknown, m->name);
    });
    asm_name_search_end(ctx, best);
}

// A label alone on a line read from the file itself (not expanded from a
// macro or `rept`), written without a colon: its first-column word is
// looked at.
bool label_alone(const AsmContext *ctx, const SourceFrame *file, const SplitParts &parts)
{
    return !parts.mnemonic && parts.label && parts.label_bare && ctx->sources == file;
}

// The end of the quoted string or character constant at `text` (its first
// character is the quote): one past its closing quote, or the end of the
// text when none closes it (*closed then false). A backslash takes the
// character after it along.
const char *skip_quoted(const char *text, bool *closed)
{
    char quote = *text;
    const char *p = text + 1;
    while (*p && *p != quote) {
        if (*p == '\\' && p[1])
            p += 2;
        else
            ++p;
    }
    *closed = *p != '\0';
    return *closed ? p + 1 : p;
}

// Whether a mnemonic names a directive of the block part (with or without
// its '.'), not hidden by a macro of that name.
bool names_block(AsmContext *ctx, const char *mnemonic, DirectiveBlock block)
{
    return spells_block(mnemonic, block) && !asm_macro_find(ctx, mnemonic);
}

// A line of a `rept` body being recorded: the `endr` that matches the
// `rept` (nested ones counted) runs the turns; every other line is kept.
void record_repeat_line(AsmContext *ctx, SourceFrame *frame, const char *mnemonic, const char *line)
{
    Macro *repeat = frame->recording;
    if (mnemonic && names_block(ctx, mnemonic, DIR_BLOCK_REPEAT_END)) {
        if (repeat->nesting == 0) {
            frame->recording = nullptr;
            asm_repeat_run(ctx, repeat, line);
            return;
        }
        repeat->nesting--;
    } else if (mnemonic && names_block(ctx, mnemonic, DIR_BLOCK_REPEAT)) {
        repeat->nesting++;
    }
    asm_macro_record_line(ctx, repeat, line);
}

void define_line_label(AsmContext *ctx, const char *label)
{
    if (label)
        asm_define_name(ctx, label, ctx->pc, true);
}

// A line of a conditional branch being skipped: only the nesting of the
// conditionals is followed, and an `else`, or an `elseif` whose condition
// holds, of the outermost one ends the skip unless a branch of it has been
// assembled already.
void skip_line(AsmContext *ctx, SourceFrame *frame, const SplitParts &parts)
{
    const DirectiveEntry *directive = asm_directive_spelled(parts.mnemonic);
    DirectiveBlock block = directive ? directive->block : DIR_BLOCK_NONE;
    if (block == DIR_BLOCK_IF) {
        frame->skip_depth++;
        asm_open_conditional(ctx, frame, directive->name);
    } else if (block == DIR_BLOCK_ENDIF) {
        asm_close_conditional(frame);
        if (--frame->skip_depth == 0)
            frame->chain_done = 0;
    } else if (frame->skip_depth != 1 || frame->chain_done) {
        return;
    } else if (block == DIR_BLOCK_ELSE) {
        frame->skip_depth = 0;
        frame->if_depth++;
    } else if (names_block(ctx, parts.mnemonic, DIR_BLOCK_ELSEIF)) {
        if (!parts.operand) {
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_NEEDS_ARG, parts.mnemonic);
        } else if (asm_condition_holds(ctx, parts.operand)) {
            frame->skip_depth = 0;
            frame->if_depth++;
        }
    }
}

// A line whose mnemonic is neither an instruction nor a macro: a directive
// run under the label and operand rules of its flag word, or an unknown
// name.
void run_directive(AsmContext *ctx, const SplitParts &parts)
{
    const char *name = parts.mnemonic[0] == '.' ? parts.mnemonic + 1 : parts.mnemonic;
    const DirectiveEntry *directive = asm_find_directive(name);
    ctx->line_kind = ASM_LINE_DIRECTIVE;
    if (!directive || !(directive->flags & DIR_NEEDS_LABEL))
        define_line_label(ctx, parts.label);
    if (!directive) {
        ctx->line_kind = ASM_LINE_OTHER;
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_UNKNOWN, parts.mnemonic);
        if (!note_first_column(ctx, parts))
            note_closest_name(ctx, parts.mnemonic);
        return;
    }
    uint32_t operand_rule = directive->flags & (DIR_NEEDS_ARG | DIR_OPTIONAL_ARG);
    if ((directive->flags & DIR_NEEDS_LABEL) && !parts.label) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_NEEDS_LABEL, parts.mnemonic);
    } else if (operand_rule == DIR_NEEDS_ARG && !parts.operand) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_NEEDS_ARG, parts.mnemonic);
    } else {
        if (operand_rule == 0 && parts.operand)
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_EXTRANEOUS, parts.mnemonic);
        directive->handler(ctx, parts.label, parts.operand);
    }
}

}  // namespace

const std::array<unsigned char, 256> ASM_CHAR_CLASS = make_char_classes();

bool asm_is_blank(int c) { return (ASM_CHAR_CLASS[c & 0xFF] & ASM_CHAR_BLANK) && (c & ~0xFF) == 0; }

bool asm_is_ident_start(int c) { return ASM_CHAR_CLASS[c & 0xFF] & ASM_CHAR_IDENT_START; }

bool asm_is_ident_char(int c) { return ASM_CHAR_CLASS[c & 0xFF] & ASM_CHAR_IDENT; }

const char *scan_identifier(const char *text)
{
    const char *p = text;
    for (;;) {
        while (asm_char_is(*p, ASM_CHAR_IDENT))
            ++p;
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '#' && p[1] == '#') {
            p += 2;
        } else if (asm_char_is(c, ASM_CHAR_BLANK)) {
            const char *q = asm_skip_blanks(p);
            if (q[0] == '#' && q[1] == '#') {
                q = asm_skip_blanks(q + 2);
                if (asm_char_is(*q, ASM_CHAR_IDENT)) {
                    p = q;
                    continue;
                }
            }
            return p;
        } else {
            return p;
        }
    }
}

char *strip_identifier(char *text)
{
    char *in = text;
    while (asm_char_is(*in, ASM_CHAR_IDENT))
        ++in;
    char *out = in;
    for (; *in; ++in)
        if (asm_char_is(*in, ASM_CHAR_IDENT))
            *out++ = *in;
    *out = '\0';
    return text;
}

const char *skip_token(const char *text)
{
    char c = *text;
    if (!c)
        return text;
    if (c != '"' && c != '\'')
        return text + 1;
    bool closed = false;
    return skip_quoted(text, &closed);
}

char *trim_right(char *text)
{
    size_t n = std::strlen(text);
    while (n > 0 && asm_is_blank(static_cast<unsigned char>(text[n - 1])))
        --n;
    text[n] = '\0';
    return text;
}

int asm_split_line(AsmContext *ctx, const char *line, char **label, char **mnemonic, char **operand)
{
    *label = *mnemonic = *operand = nullptr;
    PartsRoom room(ctx);
    SplitParts parts;
    int result = split_line(room, line, &parts) ? 0 : 1;
    auto copy = [ctx](const char *part) {
        return part ? asm_strndup(ctx, part, std::strlen(part)) : nullptr;
    };
    *label = copy(parts.label);
    *mnemonic = copy(parts.mnemonic);
    *operand = copy(parts.operand);
    return result;
}

namespace {

// The line being dispatched: the last one the top frame handed out (a
// line's dispatch pushes a frame only as its last step).
const char *dispatched_line(const AsmContext *ctx)
{
    return ctx->sources ? asm_frame_line(ctx->sources) : nullptr;
}

// Where the operand of the line being dispatched begins in it (the line
// split once more: this serves only the notes of a message); null without
// a line or an operand.
const char *dispatched_operand(AsmContext *ctx, PartsRoom &room)
{
    const char *line = dispatched_line(ctx);
    if (!line)
        return nullptr;
    SplitParts parts;
    split_line(room, line, &parts);
    return parts.operand ? parts.operand_start : nullptr;
}

}  // namespace

int32_t asm_unclosed_quote(AsmContext *ctx, char quote)
{
    PartsRoom room(ctx);
    const char *operand = dispatched_operand(ctx, room);
    if (!operand)
        return -1;
    // The quoted pieces as the split walks them: one that runs to the end
    // of the line is the last.
    for (const char *p = operand; *p && *p != ';';) {
        if (*p != '"' && *p != '\'') {
            ++p;
            continue;
        }
        bool closed = false;
        const char *end = skip_quoted(p, &closed);
        if (!closed)
            return *p == quote ? static_cast<int32_t>(p - operand) : -1;
        p = end;
    }
    return -1;
}

[[gnu::cold]] void asm_note_not_closed(AsmContext *ctx, const char *what, int32_t offset)
{
    PartsRoom room(ctx);
    const char *operand = dispatched_operand(ctx, room);
    if (!operand)
        return;
    const char *line = dispatched_line(ctx);
    int32_t column = asm_display_column(line, static_cast<size_t>(operand - line + offset));
    // Whether a macro or `rept` expansion gave the line, as for an opener.
    AsmOpener expanded = asm_opener_here(ctx, what);
    if (expanded.in_macro)
        asm_note(ctx, MSG_NOTE_NOT_CLOSED_IN_MACRO, what, column, expanded.in_macro);
    else if (expanded.in_rept)
        asm_note(ctx, MSG_NOTE_NOT_CLOSED_IN_REPT, what, column);
    else
        asm_note(ctx, MSG_NOTE_NOT_CLOSED, what, column);
}

[[gnu::cold]] bool asm_note_unclosed_quote(AsmContext *ctx, const char *from, const char *what)
{
    bool closed = false;
    skip_quoted(from, &closed);
    if (closed)
        return false;
    int32_t at = asm_unclosed_quote(ctx, *from);
    if (at < 0)
        return false;
    asm_note_not_closed(ctx, what, at);
    return true;
}

void asm_dispatch_line(AsmContext *ctx, const char *line)
{
    SourceFrame *frame = asm_source_file(ctx);
    PartsRoom room(ctx);
    SplitParts parts;
    bool split = split_line(room, line, &parts);

    if (frame && frame->skip_depth > 0) {
        if (split && parts.mnemonic)
            skip_line(ctx, frame, parts);
        else if (split && label_alone(ctx, frame, parts))
            keep_closer_as_label(ctx, frame, parts.label, DIR_BLOCK_ENDIF,
                                 innermost_conditional(frame));
        return;
    }

    if (frame && frame->recording) {
        Macro *recording = frame->recording;
        if (split && label_alone(ctx, frame, parts)) {
            keep_closer_as_label(ctx, frame, parts.label,
                                 recording->repeat ? DIR_BLOCK_REPEAT_END : DIR_BLOCK_MACRO_END,
                                 &recording->opened);
            warn_label_alone(ctx, parts.label);
        }
        bool named = split && parts.mnemonic;
        if (recording->repeat) {
            record_repeat_line(ctx, frame, named ? parts.mnemonic : nullptr, line);
        } else if (named && spells_block(parts.mnemonic, DIR_BLOCK_MACRO_END)) {
            frame->recording = nullptr;
        } else {
            asm_macro_record_line(ctx, recording, line);
        }
        return;
    }

    if (!split) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, "%s", MSG_SYNTAX);
        note_first_column(ctx, parts);
        return;
    }
    if (!parts.mnemonic) {
        define_line_label(ctx, parts.label);
        if (frame && label_alone(ctx, frame, parts)) {
            keep_closer_as_label(ctx, frame, parts.label, DIR_BLOCK_ENDIF,
                                 innermost_conditional(frame));
            warn_label_alone(ctx, parts.label);
        }
        return;
    }
    if (const MnemonicEntry *entry = z80_find_mnemonic(parts.mnemonic)) {
        ctx->line_kind = ASM_LINE_INSTRUCTION;
        define_line_label(ctx, parts.label);
        z80_assemble_instruction(ctx, entry, parts.operand);
        return;
    }
    if (Macro *macro = asm_macro_find(ctx, parts.mnemonic)) {
        ctx->line_kind = ASM_LINE_MACRO_CALL;
        define_line_label(ctx, parts.label);
        asm_macro_expand(ctx, macro, parts.mnemonic, parts.operand);
        return;
    }
    run_directive(ctx, parts);
}

// The line parser and statement dispatcher. Every source line, and every
// line of a macro expansion, is split into label, mnemonic and operand and
// then handled as a line of a skipped conditional branch, a line of a macro
// body being recorded, an instruction, a macro call, a directive or a bare
// label. The small scanners here (identifiers joined across "##", quoted
// strings) are shared with the expression lexer and the pattern matcher.
#include <cstring>

#include "asm/engine/engine.h"
#include "asm/z80/z80.h"

namespace {

constexpr const char *MSG_SYNTAX = "Syntax error";
constexpr const char *MSG_UNKNOWN = "Unknown instruction '%s'";
constexpr const char *MSG_NEEDS_LABEL = "Directive '%s' requires label";
constexpr const char *MSG_NEEDS_ARG = "Directive '%s' requires argument";
constexpr const char *MSG_EXTRANEOUS = "Extraneous argument to '%s'";

const char *skip_blanks(const char *p)
{
    while (asm_is_blank((unsigned char)*p))
        ++p;
    return p;
}

char *copy_part(AsmContext *ctx, const char *from, const char *to)
{
    return asm_strndup(ctx, from, (size_t)(to - from));
}

bool is_one_of(const char *word, const char *const *names)
{
    for (; *names; ++names)
        if (std::strcmp(word, *names) == 0)
            return true;
    return false;
}

constexpr const char *CONDITIONAL_OPENERS[] = {"if", ".if", "ifdef", ".ifdef", "ifndef", ".ifndef", nullptr};
constexpr const char *CONDITIONAL_CLOSERS[] = {"endif", ".endif", nullptr};
constexpr const char *CONDITIONAL_ELSES[] = {"else", ".else", nullptr};
constexpr const char *MACRO_ENDS[] = {"endm", ".endm", nullptr};

void define_line_label(AsmContext *ctx, const char *label)
{
    if (label)
        asm_define_label(ctx, asm_symbol_get(ctx, label), ctx->pc);
}

struct LineParts {
    AsmContext *ctx;
    char *label = nullptr;
    char *mnemonic = nullptr;
    char *operand = nullptr;
    explicit LineParts(AsmContext *c) : ctx(c) {}
    ~LineParts()
    {
        asm_alloc(ctx, label, 0);
        asm_alloc(ctx, mnemonic, 0);
        asm_alloc(ctx, operand, 0);
    }
    LineParts(const LineParts &) = delete;
    LineParts &operator=(const LineParts &) = delete;
    int split(const char *line) { return asm_split_line(ctx, line, &label, &mnemonic, &operand); }
};

} // namespace

bool asm_is_blank(int c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool asm_is_ident_start(int c)
{
    c &= 0xFF;
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@' || c == '.' ||
           c >= 0x80;
}

bool asm_is_ident_char(int c)
{
    c &= 0xFF;
    return asm_is_ident_start(c) || (c >= '0' && c <= '9');
}

const char *scan_identifier(const char *text)
{
    const char *p = text;
    for (;;) {
        unsigned char c = (unsigned char)*p;
        if (c && asm_is_ident_char(c)) {
            ++p;
        } else if (c == '#' && p[1] == '#') {
            p += 2;
        } else if (c && asm_is_blank(c)) {
            const char *q = skip_blanks(p);
            if (q[0] == '#' && q[1] == '#') {
                q = skip_blanks(q + 2);
                if (*q && asm_is_ident_char((unsigned char)*q)) {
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
    char *out = text;
    for (const char *in = text; *in; ++in)
        if (asm_is_ident_char((unsigned char)*in))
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
    const char *p = text + 1;
    while (*p && *p != c) {
        if (*p == '\\' && p[1])
            p += 2;
        else
            ++p;
    }
    return *p ? p + 1 : p;
}

char *trim_right(char *text)
{
    size_t n = std::strlen(text);
    while (n > 0 && asm_is_blank((unsigned char)text[n - 1]))
        --n;
    text[n] = '\0';
    return text;
}

int asm_split_line(AsmContext *ctx, const char *line, char **label, char **mnemonic, char **operand)
{
    *label = *mnemonic = *operand = nullptr;
    const char *p = line;
    unsigned char c = (unsigned char)*p;
    if (c == ';' || c == '\0')
        return 0;
    if (asm_is_ident_start(c)) {
        const char *end = scan_identifier(p);
        *label = strip_identifier(copy_part(ctx, p, end));
        p = end;
        c = (unsigned char)*p;
        if (c == ';' || c == '\0')
            return 0;
        if (c == ':' || c == '\t')
            p = skip_blanks(p + 1);
        else if (asm_is_blank(c))
            p = skip_blanks(p);
        else
            return 1;
    } else if (asm_is_blank(c)) {
        p = skip_blanks(p);
    } else {
        return 1;
    }

    c = (unsigned char)*p;
    if (c == ';' || c == '\0')
        return 0;
    if (!asm_is_ident_start(c))
        return 1;
    const char *end = scan_identifier(p);
    *mnemonic = strip_identifier(copy_part(ctx, p, end));
    for (char *m = *mnemonic; *m; ++m)
        if (*m >= 'A' && *m <= 'Z')
            *m = (char)(*m - 'A' + 'a');

    p = skip_blanks(end);
    if (*p == ';' || *p == '\0')
        return 0;
    const char *start = p;
    while (*p && *p != ';')
        p = skip_token(p);
    *operand = trim_right(copy_part(ctx, start, p));
    return 0;
}

void asm_dispatch_line(AsmContext *ctx, const char *line)
{
    SourceFrame *frame = ctx->sources;
    LineParts parts(ctx);

    if (frame && frame->skip_depth > 0) {
        if (parts.split(line) != 0 || !parts.mnemonic)
            return;
        if (is_one_of(parts.mnemonic, CONDITIONAL_OPENERS)) {
            frame->skip_depth++;
        } else if (is_one_of(parts.mnemonic, CONDITIONAL_CLOSERS)) {
            frame->skip_depth--;
        } else if (is_one_of(parts.mnemonic, CONDITIONAL_ELSES) && frame->skip_depth == 1) {
            frame->skip_depth = 0;
            frame->if_depth++;
        }
        return;
    }

    if (frame && frame->recording) {
        if (parts.split(line) == 0 && parts.mnemonic && is_one_of(parts.mnemonic, MACRO_ENDS))
            frame->recording = nullptr;
        else
            asm_macro_record_line(ctx, frame->recording, line);
        return;
    }

    if (parts.split(line) != 0) {
        asm_report(ctx, 1, "%s", MSG_SYNTAX);
        return;
    }
    if (!parts.mnemonic) {
        define_line_label(ctx, parts.label);
        return;
    }

    if (const MnemonicEntry *entry = z80_find_mnemonic(parts.mnemonic)) {
        define_line_label(ctx, parts.label);
        z80_assemble_instruction(ctx, entry, parts.operand);
        return;
    }
    if (Macro *macro = asm_macro_find(ctx, parts.mnemonic)) {
        define_line_label(ctx, parts.label);
        asm_macro_expand(ctx, macro, parts.mnemonic, parts.operand);
        return;
    }

    const char *name = parts.mnemonic[0] == '.' ? parts.mnemonic + 1 : parts.mnemonic;
    const DirectiveEntry *directive = asm_find_directive(name);
    if (!directive || !(directive->flags & DIR_NEEDS_LABEL))
        define_line_label(ctx, parts.label);
    if (!directive) {
        asm_report(ctx, 1, MSG_UNKNOWN, parts.mnemonic);
        return;
    }
    uint32_t operand_rule = directive->flags & (DIR_NEEDS_ARG | DIR_OPTIONAL_ARG);
    if ((directive->flags & DIR_NEEDS_LABEL) && !parts.label) {
        asm_report(ctx, 1, MSG_NEEDS_LABEL, parts.mnemonic);
    } else if (operand_rule == DIR_NEEDS_ARG && !parts.operand) {
        asm_report(ctx, 1, MSG_NEEDS_ARG, parts.mnemonic);
    } else {
        if (operand_rule == 0 && parts.operand)
            asm_report(ctx, 1, MSG_EXTRANEOUS, parts.mnemonic);
        directive->handler(ctx, parts.label, parts.operand);
    }
}

// The operand pattern matcher: decides whether an operand text has the
// shape an instruction form expects and cuts out the pieces the form
// encodes. Register names come back as decimal code digits and index
// registers as their prefix byte written as a hexadecimal constant, so that
// every capture can be read by the expression evaluator. The same matcher
// with the pattern "*,*" splits comma lists for directives and macros.
#include <cstring>

#include "asm/engine/internal.h"
#include "asm/z80/z80.h"

namespace {

constexpr int MAX_CAPTURES = 3;

// Code of an 8-bit register under '!', '?' or '#' at *t; null when the text
// does not hold one the pattern character allows. Advances *t past it.
const char *match_register(char kind, const char **t)
{
    const char *p = *t;
    const char *code = nullptr;
    switch (asm_lower(*p)) {
    case 'a': code = "7"; break;
    case 'b': code = "0"; break;
    case 'c': code = "1"; break;
    case 'd': code = "2"; break;
    case 'e': code = "3"; break;
    case 'h':
        if (kind != '#')
            code = "4";
        break;
    case 'l':
        if (kind != '#')
            code = "5";
        break;
    case '(':
        if (kind != '!')
            return nullptr;
        p = asm_skip_blanks(p + 1);
        if (asm_lower(p[0]) != 'h' || asm_lower(p[1]) != 'l')
            return nullptr;
        p = asm_skip_blanks(p + 2);
        if (*p != ')')
            return nullptr;
        *t = p + 1;
        return "6";
    default: break;
    }
    if (code)
        *t = p + 1;
    return code;
}

// Code of a register pair under '$' or '@' at *t, or null.
const char *match_pair(char kind, const char **t)
{
    const char *p = *t;
    if (p[0] == 0)
        return nullptr;
    char a = asm_lower(p[0]);
    char b = asm_lower(p[1]);
    const char *code = nullptr;
    if (a == 'b' && b == 'c')
        code = "0";
    else if (a == 'd' && b == 'e')
        code = "2";
    else if (a == 'h' && b == 'l')
        code = "4";
    else if (a == 's' && b == 'p' && kind == '$')
        code = "6";
    else if (a == 'a' && b == 'f' && kind == '@')
        code = "6";
    if (code)
        *t = p + 2;
    return code;
}

// End of an expression that stops at the terminator, stepping over
// parenthesised groups and quoted strings whole; null when the text ends
// before the terminator.
const char *scan_expression(const char *t, char terminator)
{
    for (;;) {
        if (*t == 0)
            return nullptr;
        if (*t == terminator)
            return t;
        if (*t == '(') {
            t++;
            int depth = 1;
            while (depth > 0 && *t != 0) {
                if (*t == '(')
                    depth++;
                else if (*t == ')')
                    depth--;
                t = skip_token(t);
            }
            continue;
        }
        t = skip_token(t);
    }
}

// The prefix byte of an index register under '&' at *t, as the constant
// text "$DD" (ix) or "$FD" (iy); null when the text holds neither.
// Advances *t past it.
const char *match_index(const char **t)
{
    const char *p = *t;
    if (asm_lower(p[0]) != 'i')
        return nullptr;
    char which = asm_lower(p[1]);
    if (which != 'x' && which != 'y')
        return nullptr;
    *t = p + 2;
    return which == 'x' ? "$DD" : "$FD";
}

}  // namespace

bool pattern_match_views(const char *pattern, const char *text, PatternCapture captures[3],
                         int *count)
{
    *count = 0;
    if (!text)
        return pattern[0] == 0;
    int slot = 0;
    auto capture = [&](const char *start, size_t n) {
        if (slot < MAX_CAPTURES) {
            captures[slot].text = start;
            captures[slot].length = n;
            *count = ++slot;
        }
    };
    const char *t = text;
    for (const char *p = pattern; *p; p++) {
        t = asm_skip_blanks(t);
        switch (*p) {
        case '!':
        case '?':
        case '#': {
            const char *code = match_register(*p, &t);
            if (!code)
                return false;
            capture(code, 1);
            break;
        }
        case '$':
        case '@': {
            const char *code = match_pair(*p, &t);
            if (!code)
                return false;
            capture(code, 1);
            break;
        }
        case '&': {
            const char *prefix = match_index(&t);
            if (!prefix)
                return false;
            capture(prefix, 3);
            break;
        }
        case '*':
            if (p[1] == 0) {
                size_t n = std::strlen(t);
                capture(t, n);
                t += n;
            } else {
                const char *end = scan_expression(t, p[1]);
                if (!end)
                    return false;
                capture(t, static_cast<size_t>(end - t));
                t = end;
            }
            break;
        default:
            if (asm_lower(*t) != *p)
                return false;
            t++;
            break;
        }
    }
    t = asm_skip_blanks(t);
    return *t == 0;
}

int pattern_match(AsmContext *ctx, const char *pattern, const char *text, char *captures[3])
{
    PatternCapture views[MAX_CAPTURES];
    int count = 0;
    bool matched = pattern_match_views(pattern, text, views, &count);
    for (int i = 0; i < MAX_CAPTURES; i++)
        captures[i] = i < count ? asm_strndup(ctx, views[i].text, views[i].length) : nullptr;
    return matched ? 1 : 0;
}

bool pattern_split_list(const char *text, PatternCapture *item, const char **rest)
{
    // What matching "*,*" does: blanks before the item skipped, the item up
    // to the first comma outside parentheses and quotes, blanks after the
    // comma skipped, the rest to the end of the text.
    if (!text)
        return false;
    const char *t = asm_skip_blanks(text);
    const char *comma = scan_expression(t, ',');
    if (!comma)
        return false;
    item->text = t;
    item->length = static_cast<size_t>(comma - t);
    *rest = asm_skip_blanks(comma + 1);
    return true;
}

const char *pattern_next_item(AsmContext *ctx, const char *text, char **item)
{
    *item = nullptr;
    PatternCapture piece;
    const char *rest = nullptr;
    if (!pattern_split_list(text, &piece, &rest))
        return nullptr;
    *item = asm_strndup(ctx, piece.text, piece.length);
    return rest;
}

void pattern_free_captures(AsmContext *ctx, char *captures[3])
{
    for (int i = 0; i < MAX_CAPTURES; i++) {
        if (captures[i])
            asm_alloc(ctx, captures[i], 0);
        captures[i] = nullptr;
    }
}

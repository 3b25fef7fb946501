// The expression evaluator: turns the text of an instruction operand or a
// directive argument into a signed 32-bit value. A small lexer reads numbers
// in four bases, character constants (translated through the character
// map), labels and the two location counters; a precedence parser with ten
// binary levels and a chain of unary operators combines them. Problems are
// reported through asm_report and make the evaluation give 0; only the first
// problem of one expression is reported. A name without a value is followed
// by a note on what to write instead.
#include <cstdint>
#include <cstring>
#include <string>

#include "asm/engine/internal.h"
#include "asm/z80/z80.h"

namespace {

constexpr const char *MSG_BAD_DIGIT = "Invalid %s digit '%c'";
constexpr const char *MSG_BAD_CHAR_IN_EXPRESSION = "Invalid character '%c' in expression";
constexpr const char *MSG_INCOMPLETE_CHAR = "Incomplete character constant";
constexpr const char *MSG_INVALID_CHAR = "Invalid character '%c'";
constexpr const char *MSG_UNDEFINED_LABEL = "Undefined label '%s'";
constexpr const char *MSG_EXPECT_BINARY = "Unexpected %s (expecting binary operator)";
constexpr const char *MSG_EXPECT_CLOSE = "Unexpected %s (expecting ')')";
constexpr const char *MSG_EXPECT_OPERAND =
    "Unexpected %s (expecting '(', value, or unary operator)";
constexpr const char *MSG_TRAILING = "Unexpected %s at end of expression";
constexpr const char *MSG_EXTRA_PARENS = "Extraneous parentheses in argument expression";
constexpr const char *MSG_DIVISION_BY_ZERO = "Division by zero";
constexpr const char *MSG_TOO_DEEP = "Expression nested too deeply";

// Token codes of the rows the parser treats specially.
constexpr int TOK_OPEN = 1;
constexpr int TOK_CLOSE = 2;
constexpr int TOK_DIVIDE = 14;
constexpr int TOK_REMAINDER = 15;
constexpr int TOK_LAST_OPERATOR = 23;

// Loosest binary level; the parse of a whole expression starts here.
constexpr int LEVEL_LOOSEST = -10;

// Groups may nest this deep; far beyond any real source line, and small
// enough that the recursion of a group stays well inside the stack.
constexpr int MAX_GROUP_DEPTH = 256;

// All arithmetic wraps modulo 2^32: it is done on unsigned values.
int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t bits(int32_t v) { return static_cast<uint32_t>(v); }

int32_t op_shift_left(int32_t l, int32_t r) { return wrap(bits(l) << (r & 31)); }
int32_t op_shift_right(int32_t l, int32_t r) { return l >> (r & 31); }  // arithmetic
int32_t op_less_equal(int32_t l, int32_t r) { return l <= r; }
int32_t op_greater_equal(int32_t l, int32_t r) { return l >= r; }
int32_t op_equal(int32_t l, int32_t r) { return l == r; }
int32_t op_not_equal(int32_t l, int32_t r) { return l != r; }
int32_t op_logical_and(int32_t l, int32_t r) { return l != 0 && r != 0; }
int32_t op_logical_or(int32_t l, int32_t r) { return l != 0 || r != 0; }
int32_t op_not(int32_t v) { return v == 0; }
int32_t op_complement(int32_t v) { return wrap(~bits(v)); }
int32_t op_multiply(int32_t l, int32_t r) { return wrap(bits(l) * bits(r)); }
// A zero divisor gives 0 (the parser reports it where that is an error);
// the most negative value divided by -1 wraps to itself, remainder 0.
int32_t op_divide(int32_t l, int32_t r)
{
    if (r == 0)
        return 0;
    if (r == -1)
        return wrap(0u - bits(l));
    return l / r;
}
int32_t op_remainder(int32_t l, int32_t r)
{
    if (r == 0 || r == -1)
        return 0;
    return l % r;
}
int32_t op_plus(int32_t v) { return v; }
int32_t op_add(int32_t l, int32_t r) { return wrap(bits(l) + bits(r)); }
int32_t op_negate(int32_t v) { return wrap(0u - bits(v)); }
int32_t op_subtract(int32_t l, int32_t r) { return wrap(bits(l) - bits(r)); }
int32_t op_less(int32_t l, int32_t r) { return l < r; }
int32_t op_greater(int32_t l, int32_t r) { return l > r; }
int32_t op_and(int32_t l, int32_t r) { return wrap(bits(l) & bits(r)); }
int32_t op_xor(int32_t l, int32_t r) { return wrap(bits(l) ^ bits(r)); }
int32_t op_or(int32_t l, int32_t r) { return wrap(bits(l) | bits(r)); }
int32_t fn_high(int32_t v) { return (v >> 8) & 0xFF; }
int32_t fn_low(int32_t v) { return v & 0xFF; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// A label begins where an identifier may (the line scanners' set).
bool is_label_start(char c) { return asm_is_ident_start(static_cast<unsigned char>(c)); }

// Value of a digit character in bases up to 36, or 99 for none.
int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// The word of a number or label as the identifier scanner delimits it,
// with the joining '#' pairs and blanks removed. A word of identifier
// characters only (the usual case) is used where it stands in the text;
// only a joined one is copied and stripped.
struct Word {
    const char *text;
    size_t size;
    const char *end;  // where the scan stopped in the text
    std::string joined;
    Word(const char *start)
    {
        // The run of identifier characters is the whole word unless a '#'
        // or a blank follows it (which may join more pieces).
        const char *p = start;
        while (asm_char_is(*p, ASM_CHAR_IDENT))
            p++;
        end = (*p == '#' || asm_char_is(*p, ASM_CHAR_BLANK)) ? scan_identifier(start) : p;
        if (p == end) {
            text = start;
            size = static_cast<size_t>(end - start);
            return;
        }
        joined.assign(start, end);
        strip_identifier(joined.data());
        joined.resize(std::strlen(joined.c_str()));
        text = joined.c_str();
        size = joined.size();
    }
};

int lex_number(AsmContext *ctx, const char **cursor, int32_t *value_out)
{
    Word word(*cursor);
    const char *w = word.text;
    size_t n = word.size;
    char last = n ? asm_lower(w[n - 1]) : 0;
    bool zero_prefix = n >= 2 && w[0] == '0';
    size_t from = 0;
    size_t length = n;
    int base = 10;
    const char *name = "decimal";
    if (last == 'h') {
        base = 16, name = "hexadecimal", length = n - 1;
    } else if (last == 'o') {
        base = 8, name = "octal", length = n - 1;
    } else if (zero_prefix && asm_lower(w[1]) == 'x') {
        base = 16, name = "hexadecimal", from = 2, length = n - 2;
    } else if (last == 'd') {
        length = n - 1;
    } else if (last == 'b') {
        base = 2, name = "binary", length = n - 1;
    } else if (zero_prefix && asm_lower(w[1]) == 'b') {
        base = 2, name = "binary", from = 2, length = n - 2;
    }
    int32_t value = 0;
    if (expr_convert_number(ctx, w + from, static_cast<int>(length), &value, base, name))
        return TOK_INVALID;
    *cursor = word.end;
    *value_out = value;
    return TOK_CONSTANT;
}

int lex_label(AsmContext *ctx, const char **cursor, int32_t *value_out)
{
    Word word(*cursor);
    Symbol *symbol = asm_symbol_resolve(ctx, word.text, word.size);
    *cursor = word.end;
    if (asm_symbol_readable(ctx, symbol)) {
        *value_out = symbol->value;
        return TOK_CONSTANT;
    }
    if (ctx->allow_undefined) {
        *value_out = 0;
        return TOK_CONSTANT;
    }
    asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_UNDEFINED_LABEL, symbol->name);
    // What to write instead: a register where the instruction has no form
    // for it, else the closest name that has a value.
    if (!z80_note_register_operand(ctx, symbol->name))
        asm_symbol_note_closest(ctx, symbol->name);
    *value_out = 0;
    return TOK_INVALID;
}

// Number of characters from text on that a conversion in the given base
// would take: the digits, after a "0x" prefix in base 16.
int digit_span(const char *text, int base)
{
    int n = 0;
    if (base == 16 && text[0] == '0' && asm_lower(text[1]) == 'x' && is_hex_digit(text[2]))
        n = 2;
    while (digit_value(text[n]) < base)
        n++;
    return n;
}

int parse_level(AsmContext *ctx, const char **cursor, int32_t *value, int *parens_out, int level,
                int depth);

// The function whose name stands at the text (blanks skipped) followed by
// '(' (blanks between allowed), with *name_end just past the name; null
// otherwise. A name without '(' after it stays a label.
const ExprFunction *function_at(const char *text, const char **name_end)
{
    const char *p = asm_skip_blanks(text);
    for (const ExprFunction &function : EXPR_FUNCTIONS) {
        if (asm_lower(*p) != function.name[0])
            continue;
        size_t n = std::strlen(function.name);
        size_t i = 0;
        while (i < n && asm_lower(p[i]) == function.name[i])
            ++i;
        if (i < n || asm_char_is(p[n], ASM_CHAR_IDENT) || *asm_skip_blanks(p + n) != '(')
            continue;
        *name_end = p + n;
        return &function;
    }
    return nullptr;
}

// A chain of unary operators and the primary they apply to. The chain is
// collected in a loop rather than by recursion, so any length is safe.
int parse_unary(AsmContext *ctx, const char **cursor, int32_t *value, int *parens_out, int depth)
{
    char local[16];
    std::string long_chain;
    size_t chain_length = 0;
    int token = TOK_END;
    int32_t token_value;
    const ExprFunction *function = nullptr;
    for (;;) {
        const char *name_end = nullptr;
        if ((function = function_at(*cursor, &name_end)) != nullptr) {
            *cursor = name_end;
            break;
        }
        token_value = 0;
        token = expr_next_token(ctx, cursor, &token_value);
        if (!EXPR_OPERATORS[token].unary)
            break;
        if (chain_length < sizeof local) {
            local[chain_length] = static_cast<char>(token);
        } else {
            if (long_chain.empty())
                long_chain.assign(local, sizeof local);
            long_chain.push_back(static_cast<char>(token));
        }
        chain_length++;
    }
    const char *chain = long_chain.empty() ? local : long_chain.data();
    // Only a primary that stands alone can make the whole text one group.
    int *primary_parens = chain_length == 0 ? parens_out : nullptr;
    int32_t v = 0;
    if (function) {
        // The group after the name is the function's one operand.
        if (parse_unary(ctx, cursor, &v, nullptr, depth + 1))
            return 1;
        v = function->apply(v);
        if (primary_parens)
            *primary_parens = 0;
    } else if (token == TOK_CONSTANT) {
        v = token_value;
        if (primary_parens)
            *primary_parens = 0;
    } else if (token == TOK_INVALID) {
        return 1;
    } else if (token == TOK_OPEN) {
        if (depth >= MAX_GROUP_DEPTH) {
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_TOO_DEEP);
            return 1;
        }
        if (parse_level(ctx, cursor, &v, nullptr, LEVEL_LOOSEST, depth + 1))
            return 1;
        int32_t ignored = 0;
        int closing = expr_next_token(ctx, cursor, &ignored);
        if (closing != TOK_CLOSE) {
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_EXPECT_CLOSE, EXPR_OPERATORS[closing].name);
            return 1;
        }
        if (primary_parens)
            *primary_parens = 1;
    } else {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_EXPECT_OPERAND, EXPR_OPERATORS[token].name);
        return 1;
    }
    for (size_t i = chain_length; i-- > 0;)
        v = EXPR_OPERATORS[static_cast<unsigned char>(chain[i])].unary(v);
    if (chain_length && parens_out)
        *parens_out = 0;
    *value = v;
    return 0;
}

// A sub-expression whose binary operators all bind at least as tightly as
// `level`, by precedence climbing: the same tree, the same order of tokens
// read and the same first error as a descent through one function per
// level, without re-reading the next token at every level. The right
// operand of an operator is parsed at the level just tighter than its own
// (for the tightest level that is the unary chain alone, which reads no
// token past its primary).
int parse_level(AsmContext *ctx, const char **cursor, int32_t *value, int *parens_out, int level,
                int depth)
{
    if (level >= 0)
        return parse_unary(ctx, cursor, value, parens_out, depth);
    int32_t left = 0;
    if (parse_unary(ctx, cursor, &left, parens_out, depth))
        return 1;
    for (;;) {
        const char *peek = *cursor;
        int32_t ignored = 0;
        int token = expr_next_token(ctx, &peek, &ignored);
        if (token == TOK_INVALID)
            return 1;
        if (token == TOK_END || token == TOK_CLOSE)
            break;
        if (parens_out)
            *parens_out = 0;
        const OperatorEntry &op = EXPR_OPERATORS[token];
        if (!op.binary) {
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_EXPECT_BINARY, op.name);
            return 1;
        }
        if (op.precedence < level)
            break;
        *cursor = peek;
        int32_t right = 0;
        if (parse_level(ctx, cursor, &right, nullptr, op.precedence + 1, depth))
            return 1;
        // Before the final pass a forward reference reads 0, so a zero
        // divisor is expected there; once values are final it is an error.
        if ((token == TOK_DIVIDE || token == TOK_REMAINDER) && right == 0 && ctx->final_pass) {
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_DIVISION_BY_ZERO);
            return 1;
        }
        left = op.binary(left, right);
    }
    *value = left;
    return 0;
}

// For each first character, the operator rows whose lexeme begins with it,
// in table order (the first row that matches wins).
struct OperatorStarts {
    unsigned char codes[256][4];
};

const OperatorStarts &operator_starts()
{
    static const OperatorStarts starts = [] {
        OperatorStarts s{};
        for (int code = 1; code <= TOK_LAST_OPERATOR; code++) {
            unsigned char *list =
                s.codes[static_cast<unsigned char>(EXPR_OPERATORS[code].lexeme[0])];
            int n = 0;
            while (list[n])
                n++;
            list[n] = static_cast<unsigned char>(code);
        }
        return s;
    }();
    return starts;
}

// "$" (the location counter), "$$" (the load counter) or "$" and
// hexadecimal digits, at *cursor.
int lex_dollar(AsmContext *ctx, const char **cursor, int32_t *value_out)
{
    const char *p = *cursor;
    int n = 0;
    while (is_hex_digit(p[1 + n]))
        n++;
    if (n > 0) {
        int32_t v = 0;
        if (expr_convert_number(ctx, p + 1, n, &v, 16, "hexadecimal"))
            return TOK_INVALID;
        *value_out = v;
        *cursor = p + 1 + n;
    } else if (p[1] == '$') {
        *value_out = ctx->load_pc;
        *cursor = p + 2;
    } else {
        *value_out = ctx->pc;
        *cursor = p + 1;
    }
    return TOK_CONSTANT;
}

// "%" and binary digits at *cursor (a digit other than 0 and 1 is refused
// by the conversion).
int lex_binary(AsmContext *ctx, const char **cursor, int32_t *value_out)
{
    const char *p = *cursor;
    int n = 0;
    while (is_digit(p[1 + n]))
        n++;
    int32_t v = 0;
    if (expr_convert_number(ctx, p + 1, n, &v, 2, "binary"))
        return TOK_INVALID;
    *value_out = v;
    *cursor = p + 1 + n;
    return TOK_CONSTANT;
}

// A character constant in single quotes at *cursor: its mapped value.
int lex_char_constant(AsmContext *ctx, const char **cursor, int32_t *value_out)
{
    const char *q = *cursor + 1;
    int mapped = 0;
    if (expr_read_char(ctx, &q, &mapped, nullptr)) {
        *cursor = q;
        return TOK_INVALID;
    }
    if (*q != '\'') {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_INCOMPLETE_CHAR);
        asm_note_unclosed_quote(ctx, *cursor, "character constant");
        *cursor = q;
        return TOK_INVALID;
    }
    *cursor = q + 1;
    *value_out = mapped;
    return TOK_CONSTANT;
}

}  // namespace

const ExprFunction EXPR_FUNCTIONS[EXPR_FUNCTION_COUNT] = {{"high", fn_high}, {"low", fn_low}};

const OperatorEntry EXPR_OPERATORS[26] = {
    {"", 0, "end of expression", nullptr, nullptr},
    {"(", 0, "'('", nullptr, nullptr},
    {")", 0, "')'", nullptr, nullptr},
    {"<<", -3, "'<<'", nullptr, op_shift_left},
    {">>", -3, "'>>'", nullptr, op_shift_right},
    {"<=", -4, "'<='", nullptr, op_less_equal},
    {">=", -4, "'>='", nullptr, op_greater_equal},
    {"==", -5, "'=='", nullptr, op_equal},
    {"!=", -5, "'!='", nullptr, op_not_equal},
    {"&&", -9, "'&&'", nullptr, op_logical_and},
    {"||", -10, "'||'", nullptr, op_logical_or},
    {"!", 0, "'!'", op_not, nullptr},
    {"~", 0, "'~'", op_complement, nullptr},
    {"*", -1, "'*'", nullptr, op_multiply},
    {"/", -1, "'/'", nullptr, op_divide},
    {"%", -1, "'%'", nullptr, op_remainder},
    {"+", -2, "'+'", op_plus, op_add},
    {"-", -2, "'-'", op_negate, op_subtract},
    {"<", -4, "'<'", nullptr, op_less},
    {">", -4, "'>'", nullptr, op_greater},
    {"=", -5, "'='", nullptr, op_equal},
    {"&", -6, "'&'", nullptr, op_and},
    {"^", -7, "'^'", nullptr, op_xor},
    {"|", -8, "'|'", nullptr, op_or},
    {"", 0, "constant", nullptr, nullptr},
    {"", 0, "invalid token", nullptr, nullptr},
};

int expr_convert_number(AsmContext *ctx, const char *text, int length, int32_t *value_out, int base,
                        const char *base_name)
{
    // The conversion of strtol, bounded to length characters, on a 32-bit
    // long: blanks, a sign, "0x" in base 16, then digits; a value beyond
    // the signed 32-bit range saturates at its limit.
    const char *end = text + (length > 0 ? length : 0);
    const char *p = text;
    while (p < end && asm_char_is(*p, ASM_CHAR_BLANK))
        p++;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        p++;
    }
    if (base == 16 && end - p >= 3 && p[0] == '0' && asm_lower(p[1]) == 'x' && is_hex_digit(p[2]))
        p += 2;
    const char *digits = p;
    uint64_t magnitude = 0;
    while (p < end && digit_value(*p) < base) {
        magnitude =
            magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit_value(*p));
        if (magnitude > 0x80000000u)
            magnitude = 0x80000001u;  // beyond both limits: stays saturated
        p++;
    }
    const char *stop = p;
    if (p == digits)
        stop = text;  // nothing converted
    if (stop != end) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_BAD_DIGIT, base_name, *stop);
        return 1;
    }
    int32_t value;
    if (negative)
        value = magnitude >= 0x80000000u ? INT32_MIN : -static_cast<int32_t>(magnitude);
    else
        value = magnitude > 0x7FFFFFFFu ? INT32_MAX : static_cast<int32_t>(magnitude);
    *value_out = value;
    return 0;
}

int expr_read_char(AsmContext *ctx, const char **cursor, int *mapped_out, int32_t *raw_out)
{
    const char *p = *cursor;
    int ch;
    if (p[0] == '\\' && p[1] != 0) {
        char escape = p[1];
        switch (escape) {
        case 'a':
            ch = 7;
            p += 2;
            break;
        case 'b':
            ch = 8;
            p += 2;
            break;
        case 'f':
            ch = 12;
            p += 2;
            break;
        case 'n':
            ch = 10;
            p += 2;
            break;
        case 'r':
            ch = 13;
            p += 2;
            break;
        case 't':
            ch = 9;
            p += 2;
            break;
        case 'v':
            ch = 11;
            p += 2;
            break;
        case '0':
        case '1':
        case '2':
        case '3': {
            int n = digit_span(p + 1, 8);
            int32_t v = 0;
            expr_convert_number(ctx, p + 1, n, &v, 8, "octal");
            ch = static_cast<int>(bits(v) & 0xFF);
            p += 1 + n;
            break;
        }
        case 'x': {
            int n = digit_span(p + 2, 16);
            int32_t v = 0;
            if (n > 0)
                expr_convert_number(ctx, p + 2, n, &v, 16, "hexadecimal");
            ch = static_cast<int>(bits(v) & 0xFF);
            p += 2 + n;
            break;
        }
        default:
            ch = static_cast<unsigned char>(escape);
            p += 2;
            break;
        }
    } else if (p[0] == 0) {
        ch = 0;  // nothing is read beyond the end of the text
    } else {
        ch = static_cast<unsigned char>(p[0]);
        p++;
    }
    *cursor = p;
    if (raw_out)
        *raw_out = static_cast<int8_t>(static_cast<uint8_t>(ch));
    if (mapped_out) {
        int entry = ctx->charmap[ch & 0xFF];
        *mapped_out = entry;
        if (ch != 0 && entry == 0) {
            if (ctx->final_pass)
                asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_INVALID_CHAR, ch);
            return 1;
        }
    }
    return 0;
}

int expr_next_token(AsmContext *ctx, const char **cursor, int32_t *value_out)
{
    const char *p = asm_skip_blanks(*cursor);
    *cursor = p;
    if (*p == 0)
        return TOK_END;
    bool binary_constant = p[0] == '%' && (p[1] == '0' || p[1] == '1');
    if (!binary_constant) {
        for (const unsigned char *c = operator_starts().codes[static_cast<unsigned char>(*p)]; *c;
             c++) {
            int code = *c;
            const char *lexeme = EXPR_OPERATORS[code].lexeme;
            if (lexeme[1] != 0 && p[1] != lexeme[1])
                continue;
            *cursor = p + (lexeme[1] != 0 ? 2 : 1);
            *value_out = 0;
            return code;
        }
    }
    if (is_label_start(*p))
        return lex_label(ctx, cursor, value_out);
    if (is_digit(*p))
        return lex_number(ctx, cursor, value_out);
    if (*p == '$')
        return lex_dollar(ctx, cursor, value_out);
    if (binary_constant)
        return lex_binary(ctx, cursor, value_out);
    if (*p == '\'')
        return lex_char_constant(ctx, cursor, value_out);
    asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_BAD_CHAR_IN_EXPRESSION, *p);
    *cursor = p + std::strlen(p);
    *value_out = 0;
    return TOK_INVALID;
}

int32_t expr_evaluate(AsmContext *ctx, const char *text, int mode)
{
    if (!text)
        text = "";
    if (mode == EXPR_OPTIONAL && text[0] == 0)
        return 0;
    const char *cursor = text;
    int parens = 0;
    int32_t value = 0;
    if (parse_level(ctx, &cursor, &value, &parens, LEVEL_LOOSEST, 0))
        return 0;
    if (mode == EXPR_OPERAND && parens)
        asm_report(ctx, ASM_REPORT_LINE_WARNING, MSG_EXTRA_PARENS);
    int32_t ignored = 0;
    int token = expr_next_token(ctx, &cursor, &ignored);
    if (token == TOK_END)
        return value;
    if (token != TOK_INVALID)
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_TRAILING, EXPR_OPERATORS[token].name);
    return 0;
}

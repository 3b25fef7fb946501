// The expression evaluator: precedence and operators, number forms and
// their digits, saturation, character constants, labels and counters, the
// three modes, and every message, each as a table of texts and results.
#include <gtest/gtest.h>

#include <string>

#include "asm/engine/internal.h"
#include "z80_support.h"

namespace {

// One table row. A newline inside the message separates the error from the notes that follow it,
// and an empty message means that the text must evaluate without error or warning.
struct ExprCase {
    const char *text;
    int32_t value;
    const char *message;  // error text after the location prefix (then a note per line), or ""
};

// The counts are what a single evaluation added, not the totals of the context, so a test can
// evaluate many texts in one context and still expect exactly one error from each bad one.
struct Evaluated {
    int32_t value;
    std::string messages;
    int errors;
    int warnings;
};

// Evaluates one text and collects all it causes. The context's counters run on from call to call,
// so they are read before the evaluation and subtracted after it; the value is stored from inside
// the captured call.
Evaluated evaluate(Z80Context &z, const char *text, int mode = EXPR_PLAIN)
{
    int errors = z.ctx->errors;
    int warnings = z.ctx->warnings;
    Evaluated e{};
    e.messages = z80_capture([&] { e.value = expr_evaluate(z.ctx, text, mode); });
    e.errors = z.ctx->errors - errors;
    e.warnings = z.ctx->warnings - warnings;
    return e;
}

// Runs a table through one shared context. Symbols, counters and map entries the caller set up
// hold for all the rows, and a name mentioned in one row is still in the symbol table for the
// next. The value is compared on error rows too, so those must state what a failed evaluation
// returns, which is 0.
void check_cases(Z80Context &z, const ExprCase *cases, size_t count, int mode = EXPR_PLAIN)
{
    for (size_t i = 0; i < count; i++) {
        const ExprCase &c = cases[i];
        SCOPED_TRACE(std::string("text: ") + c.text);
        Evaluated e = evaluate(z, c.text, mode);
        EXPECT_EQ(e.value, c.value);
        if (c.message[0]) {
            // The error, then the notes on it.
            std::string want = Z80_ERR;
            // Each newline of the table text becomes a newline plus the note prefix. "Undefined
            // label 'loop'\ndid you mean 'Loop'?" thus turns into an error line and a note line,
            // and the last newline is added in the comparison.
            for (const char *m = c.message; *m; ++m)
                want += *m == '\n' ? std::string("\n") + Z80_NOTE : std::string(1, *m);
            EXPECT_EQ(e.messages, want + "\n");
            EXPECT_EQ(e.errors, 1);
        } else {
            EXPECT_EQ(e.messages, "");
            EXPECT_EQ(e.errors, 0);
        }
        // Holds for good and bad rows alike. A row such as "(5)" would break this in EXPR_OPERAND
        // mode, where a fully grouped text draws a warning.
        EXPECT_EQ(e.warnings, 0);
    }
}

// Rows that look odd follow from three rules. Precedence: "1<<2+1" is 1<<3 = 8, and "1|2^3&1" is
// 1|(2^(3&1)) = 1|3 = 3. Shift counts are taken modulo 32: "256>>36" shifts by 4 and gives 16, and
// "1<<32" leaves 1. Arithmetic wraps at 32 bits, even for the lowest value divided by -1, which
// plain C++ int division leaves undefined. That lowest value is written as -2147483647-1 because
// the literal 2147483648 saturates before a minus sign can apply.
const ExprCase OPERATOR_CASES[] = {
    {"2+3*4", 14, ""},
    {"(2+3)*4", 20, ""},
    {"10-4-3", 3, ""},
    {"100/10/5", 2, ""},
    {"1<<2+1", 8, ""},
    {"1|2^3&1", 3, ""},
    {"1<2==1", 1, ""},
    {"6&3==3", 0, ""},   // equality binds tighter than and: 6 & (3==3)
    {"1||0&&0", 1, ""},  // and binds tighter than or
    {"0||1", 1, ""},
    {"2||0", 1, ""},
    {"0||0", 0, ""},
    {"3&&4", 1, ""},
    {"3&&0", 0, ""},
    {"5|8", 13, ""},
    {"5^1", 4, ""},
    {"12&10", 8, ""},
    {"-1>>1", -1, ""},
    {"-8>>1", -4, ""},
    {"1<<32", 1, ""},
    {"1<<33", 2, ""},
    {"1<<31", INT32_MIN, ""},
    {"256>>36", 16, ""},
    {"-7/2", -3, ""},
    {"-7%2", -1, ""},
    {"7%-2", 1, ""},
    {"7 % 10", 7, ""},
    {"(-2147483647-1)/-1", INT32_MIN, ""},
    {"(-2147483647-1)%-1", 0, ""},
    {"2147483647+1", INT32_MIN, ""},
    {"65536*65536", 0, ""},
    {"-(-2147483647-1)", INT32_MIN, ""},
    {"0-2147483647-2", 2147483647, ""},
    {"-2147483648", -2147483647, ""},  // the literal saturates before the negation
    {"-1<0", 1, ""},
    {"-1>0", 0, ""},
    {"3>=3", 1, ""},
    {"2<=1", 0, ""},
    {"-5<=-5", 1, ""},
    {"-5>=4", 0, ""},
    {"1=1", 1, ""},
    {"1==2", 0, ""},
    {"1!=2", 1, ""},
    {"!0", 1, ""},
    {"!5", 0, ""},
    {"!!7", 1, ""},
    {"~0", -1, ""},
    {"-~0", 1, ""},
    {"~1+1", -1, ""},  // unary operators take the primary only
    {"-2*3", -6, ""},
    {"!0+1", 2, ""},
    {"+5", 5, ""},
    {"- - 5", 5, ""},
    {"2*-3", -6, ""},
    {"4--1", 5, ""},
    {"  7  ", 7, ""},
    {"\t1\n+\r2", 3, ""},
};

TEST(Z80Expr, OperatorsAndPrecedence)
{
    Z80Context z;
    check_cases(z, OPERATOR_CASES, std::size(OPERATOR_CASES));
}

// A '%' directly followed by 0 or 1 starts a binary number, otherwise it is the modulo operator.
// So "%10" is 2, "7%10" is two constants in a row and an error, "7 % 10" in the operator table is
// 7, and "%2" is an operator without a left side. A 0x prefix wins over a final b or d, which are
// then hexadecimal digits: "0x1b" is 27. A suffix picks the base before the digits are checked, so
// "12b" fails on the 2. Values too large stop at 2147483647 instead of wrapping to negative ones.
const ExprCase NUMBER_CASES[] = {
    {"10h", 16, ""},
    {"10H", 16, ""},
    {"0x10", 16, ""},
    {"0X10", 16, ""},
    {"$10", 16, ""},
    {"$ab", 171, ""},
    {"16", 16, ""},
    {"20o", 16, ""},
    {"20O", 16, ""},
    {"101b", 5, ""},
    {"101B", 5, ""},
    {"0b101", 5, ""},
    {"0B101", 5, ""},
    {"%101", 5, ""},
    {"%0", 0, ""},
    {"%10", 2, ""},
    {"12d", 12, ""},
    {"12D", 12, ""},
    {"1b", 1, ""},
    {"0x1b", 27, ""},
    {"0x1d", 29, ""},
    {"0FFh", 255, ""},
    {"0x1Fh", 31, ""},
    {"0x", 0, ""},
    {"0b", 0, ""},
    {"0h", 0, ""},
    {"007", 7, ""},  // a leading zero is not octal
    {"08", 8, ""},
    {"1 ## 0", 10, ""},  // the pieces of a word join across '##'
    {"$FFFFFFFF", 2147483647, ""},
    {"0FFFFFFFFh", 2147483647, ""},
    {"4294967296", 2147483647, ""},
    {"2147483647", 2147483647, ""},
    {"2147483648", 2147483647, ""},
    {"99999999999999999999999", 2147483647, ""},
    {"0x80000000", 2147483647, ""},
    {"7FFFFFFFh", 2147483647, ""},
    {"80000000h", 2147483647, ""},
    {"12b", 0, "Invalid binary digit '2'"},
    {"9abc", 0, "Invalid decimal digit 'a'"},
    {"19o", 0, "Invalid octal digit '9'"},
    {"0xh", 0, "Invalid hexadecimal digit 'x'"},
    {"0x1g", 0, "Invalid hexadecimal digit 'g'"},
    {"0b102", 0, "Invalid binary digit '2'"},
    {"1.5", 0, "Invalid decimal digit '.'"},
    {"12_3", 0, "Invalid decimal digit '_'"},
    {"%12", 0, "Invalid binary digit '2'"},
    {"%2", 0, "Unexpected '%' (expecting '(', value, or unary operator)"},
    {"7%10", 0, "Unexpected constant (expecting binary operator)"},
    {"1+12b", 0, "Invalid binary digit '2'"},
};

TEST(Z80Expr, NumberForms)
{
    Z80Context z;
    check_cases(z, NUMBER_CASES, std::size(NUMBER_CASES));
}

TEST(Z80Expr, BadDigitsAreReportedInEveryPass)
{
    // The false argument gives a context before the final pass. Undefined names and zero divisors
    // are silent there, but a malformed number cannot be mended by a later pass, so it is reported
    // at once.
    Z80Context z(false);
    Evaluated e = evaluate(z, "12b");
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.messages, std::string(Z80_ERR) + "Invalid binary digit '2'\n");
}

// Calls the converter directly, with an explicit length and base. It is stricter than the
// evaluator in one point: a bare "0x" fails here, while the expression "0x" is 0. An empty text of
// length 0 succeeds with 0, and negative numbers saturate at INT32_MIN.
TEST(Z80Expr, ConvertNumber)
{
    Z80Context z;
    struct {
        const char *text;
        int length;
        // With length 3, "1019" is read as "101" in base 2 and gives 5; the 9, not a binary digit,
        // must never be looked at.
        int base;
        int fails;
        int32_t value;
    } cases[] = {
        {"7fffffff", 8, 16, 0, 2147483647},
        {"80000000", 8, 16, 0, 2147483647},
        {"-80000000", 9, 16, 0, INT32_MIN},
        {"-80000001", 9, 16, 0, INT32_MIN},
        {"0x1F", 4, 16, 0, 31},
        {"0x", 2, 16, 1, 0},
        {"777", 3, 8, 0, 511},
        {"1019", 3, 2, 0, 5},  // bounded by the length
        {"", 0, 10, 0, 0},
        {"z", 1, 36, 0, 35},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -99, so a conversion that reports success without storing a value is
        // caught.
        int32_t value = -99;
        std::string messages = z80_capture([&] {
            int r = expr_convert_number(z.ctx, c.text, c.length, &value, c.base, "test");
            EXPECT_EQ(r, c.fails);
        });
        // After a failure the stored value is left open; only the return value and the message
        // count.
        if (!c.fails) {
            EXPECT_EQ(value, c.value);
        }
        // A message must appear exactly when the conversion fails.
        EXPECT_EQ(messages.empty(), !c.fails);
    }
}

// Octal and hexadecimal escapes take all the digits that follow and keep the low eight bits:
// "\1234" is 1234 octal = 29Ch, so 9Ch. An octal escape starts with 0 to 3 only. In "'\08'" the
// escape ends after the 0, the 8 stands where the closing quote should be, and the constant is
// incomplete.
const ExprCase CHARACTER_CASES[] = {
    {"'A'", 65, ""},
    {"'A'+1", 66, ""},
    {"'\\x41'", 65, ""},
    {"'\\X41'", 'X', "Incomplete character constant"},  // only lower-case x
    {"'\\101'", 65, ""},
    {"'\\0'", 0, ""},
    {"'\\377'", 255, ""},
    {"'\\1234'", 0x9C, ""},  // as many digits as follow, low eight bits
    {"'\\x1FF'", 0xFF, ""},
    {"'\\x'", 0, ""},  // no digit: 0, the two characters consumed
    {"'\\a'", 7, ""},
    {"'\\b'", 8, ""},
    {"'\\f'", 12, ""},
    {"'\\n'", 10, ""},
    {"'\\r'", 13, ""},
    {"'\\t'", 9, ""},
    {"'\\v'", 11, ""},
    {"'\\''", 39, ""},
    {"'\\\"'", 34, ""},
    {"'\\\\'", 92, ""},
    {"'\\7'", '7', ""},  // 4 to 9 stand for themselves
    {"'\\q'", 'q', ""},
    {"'''", 39, ""},
    {"'\"'", 34, ""},
    {"' '", 32, ""},
    {"'ab'", 0, "Incomplete character constant"},
    {"'", 0, "Incomplete character constant"},
    {"'a", 0, "Incomplete character constant"},
    {"''", 0, "Incomplete character constant"},
    {"'\\", 0, "Incomplete character constant"},
    {"'\\08'", 0, "Incomplete character constant"},
};

TEST(Z80Expr, CharacterConstants)
{
    Z80Context z;
    for (const ExprCase &c : CHARACTER_CASES) {
        SCOPED_TRACE(std::string("text: ") + c.text);
        Evaluated e = evaluate(z, c.text);
        if (c.message[0]) {
            // The table's value column is not used for rows with a message: the row for '\X41'
            // lists 'X', but the evaluation must return 0 like any other failed one.
            EXPECT_EQ(e.value, 0);
            EXPECT_EQ(e.messages, std::string(Z80_ERR) + c.message + "\n");
        } else {
            EXPECT_EQ(e.value, c.value);
            EXPECT_EQ(e.messages, "");
        }
    }
}

// Character constants are translated through the context's charmap, indexed by the character code.
// An entry of 0 marks a character as unmapped, which is an error in the final pass.
TEST(Z80Expr, CharacterMap)
{
    Z80Context z;
    z.ctx->charmap[static_cast<unsigned char>('A')] = 0x11;
    EXPECT_EQ(evaluate(z, "'A'").value, 0x11);
    // The escape is decoded before the lookup, so \x41 finds the entry of 'A'.
    EXPECT_EQ(evaluate(z, "'\\x41'").value, 0x11);
    z.ctx->charmap[static_cast<unsigned char>('A')] = 0;
    Evaluated e = evaluate(z, "'A'");
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.messages, std::string(Z80_ERR) + "Invalid character 'A'\n");
    EXPECT_EQ(e.errors, 1);
    // Clears entry 0 along with the rest, so that the next check shows code 0 passing without any
    // mapping.
    for (int i = 0; i < 256; i++)
        z.ctx->charmap[i] = 0;
    e = evaluate(z, "'\\0'");  // NUL is never reported
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.messages, "");

    // Before the final pass an unmapped character fails silently.
    Z80Context early(false);
    early.ctx->charmap[static_cast<unsigned char>('A')] = 0;
    e = evaluate(early, "'A'+5");
    // The result is 0, not 5: an unmapped character abandons the whole expression even when
    // nothing is reported, unlike an undefined name, which reads 0 and lets the evaluation go on.
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.messages, "");
    EXPECT_EQ(e.errors, 0);
}

// Tests the reader beneath the character constants. The raw result is the byte as a signed char,
// so \xFF gives -1 and the byte E9h gives 233-256 = -23, while the mapped result is a table entry
// from 0 to 255. With the context's initial map, each character maps to itself.
TEST(Z80Expr, ReadChar)
{
    Z80Context z;
    struct {
        const char *text;
        int consumed;
        int32_t raw;
    } cases[] = {
        {"A", 1, 65},   {"\\xFF", 4, -1}, {"\\x80!", 4, -128},  {"\\200", 4, -128},
        {"\\n", 2, 10}, {"\\", 1, '\\'},  {"", 0, 0},           {"\\x", 2, 0},
        {"\\xg", 2, 0}, {"\\0x", 2, 0},   {"\\x0x41", 6, 0x41}, {"\xE9", 1, -23},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const char *cursor = c.text;
        // Neither 99 as a raw value nor -1 as a mapped one is expected by any row, so a result
        // left unset shows up.
        int32_t raw = 99;
        int mapped = -1;
        EXPECT_EQ(expr_read_char(z.ctx, &cursor, &mapped, &raw), 0);
        // The cursor must stop right behind what was decoded. In "\x80!" it moves by 4 and leaves
        // the '!', at a lone backslash by 1, and at the end of the text not at all.
        EXPECT_EQ(cursor - c.text, c.consumed);
        EXPECT_EQ(raw, c.raw);
        EXPECT_EQ(mapped, static_cast<int>(static_cast<uint8_t>(c.raw)));
    }
    // Without a map result there is no lookup and no check.
    z.ctx->charmap[static_cast<unsigned char>('A')] = 0;
    const char *cursor = "A";
    std::string messages =
        z80_capture([&] { EXPECT_EQ(expr_read_char(z.ctx, &cursor, nullptr, nullptr), 0); });
    EXPECT_EQ(messages, "");
    cursor = "AB";
    int mapped = -1;
    messages = z80_capture([&] { EXPECT_EQ(expr_read_char(z.ctx, &cursor, &mapped, nullptr), 1); });
    // The cursor moves past the unmapped character even though the call fails, so a caller that
    // carries on after the error does not meet the same character again.
    EXPECT_EQ(mapped, 0);
    EXPECT_EQ(*cursor, 'B');
    EXPECT_EQ(messages, std::string(Z80_ERR) + "Invalid character 'A'\n");
}

TEST(Z80Expr, LabelsAndCounters)
{
    Z80Context z;
    asm_define_symbol(z.ctx, "Loop", 0x1234);
    asm_define_symbol(z.ctx, "label", 7);
    // Without a leading digit this is a name, not a hexadecimal number: "FFh" must read the
    // symbol's 3, whereas "0FFh" is 255.
    asm_define_symbol(z.ctx, "FFh", 3);
    asm_define_symbol(z.ctx, "_a.b@9", 4);
    asm_define_symbol(z.ctx, "\xC3\xA9t\xC3\xA9", 5);
    // The two counters differ so that '$' (pc) and '$$' (load_pc) cannot be mixed up: "$-$$" is
    // C000h-8000h = 4000h.
    z.ctx->pc = 0xC000;
    z.ctx->load_pc = 0x8000;
    const ExprCase cases[] = {
        {"Loop", 0x1234, ""},
        {"Loop+1", 0x1235, ""},
        {"loop", 0, "Undefined label 'loop'\ndid you mean 'Loop'?"},
        {"lab ## el", 7, ""},
        {"lab##el*2", 14, ""},
        {"FFh", 3, ""},
        {"_a.b@9", 4, ""},
        {"\xC3\xA9t\xC3\xA9", 5, ""},
        {"$", 0xC000, ""},
        {"$+2", 0xC002, ""},
        {"$$", 0x8000, ""},
        {"$-$$", 0x4000, ""},
        {"$ $", 0, "Unexpected constant (expecting binary operator)"},
        {"undef", 0, "Undefined label 'undef'"},
        {"0 && undef", 0, "Undefined label 'undef'"},  // both sides are evaluated
        {"1 || undef", 0, "Undefined label 'undef'"},
        {"Loop undef", 0, "Undefined label 'undef'"},
    };
    check_cases(z, cases, std::size(cases));
    // Every mention creates the entry.
    Symbol *s = asm_symbol_get(z.ctx, "undef");
    // Several rows above mentioned the name, and none of them may have marked it as defined.
    EXPECT_EQ(s->flags & SYM_DEFINED, 0);
}

TEST(Z80Expr, SetVariablesAndUndefinedBeforeTheFinalPass)
{
    Z80Context z;
    Symbol *v = asm_symbol_get(z.ctx, "v");
    v->flags = SYM_DEFINED;  // a set variable
    v->value = 9;
    // A set variable counts as defined only in the pass that assigned it. A value left from the
    // pass before is treated as undefined, although the SYM_DEFINED flag is set and 9 is still
    // stored.
    v->defined_pass = z.ctx->pass - 1;
    Evaluated e = evaluate(z, "v");
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.messages, std::string(Z80_ERR) + "Undefined label 'v'\n");
    v->defined_pass = z.ctx->pass;
    EXPECT_EQ(evaluate(z, "v").value, 9);

    Z80Context early(false);
    // Before the final pass an unknown name reads 0 without a message, so the rest still counts:
    // 0+3 = 3.
    e = evaluate(early, "undef+3");
    EXPECT_EQ(e.value, 3);
    EXPECT_EQ(e.messages, "");
    // An undefined name reads 0 while undefined names are tolerated.
    z.ctx->allow_undefined = 1;
    // Here the context is in its final pass, where the name would otherwise be an error; with the
    // switch set it gives 0*2+1 = 1.
    e = evaluate(z, "nothing*2+1");
    EXPECT_EQ(e.value, 1);
    EXPECT_EQ(e.messages, "");
}

// Each row must give 0 and exactly one error, so evaluation stops at the first problem: "5 5 )"
// reports the second constant and not the stray parenthesis. The rows with doubled operators check
// that a two-character operator is named whole in the message. "7%0" is no division by zero,
// because "%0" is read as a binary constant.
const ExprCase SYNTAX_CASES[] = {
    {"", 0, "Unexpected end of expression (expecting '(', value, or unary operator)"},
    {"   ", 0, "Unexpected end of expression (expecting '(', value, or unary operator)"},
    {"5)", 0, "Unexpected ')' at end of expression"},
    {"(5", 0, "Unexpected end of expression (expecting ')')"},
    {"((5)", 0, "Unexpected end of expression (expecting ')')"},
    {"5 6", 0, "Unexpected constant (expecting binary operator)"},
    {"5 (6)", 0, "Unexpected '(' (expecting binary operator)"},
    {"5 !", 0, "Unexpected '!' (expecting binary operator)"},
    {"5 ~3", 0, "Unexpected '~' (expecting binary operator)"},
    {"*5", 0, "Unexpected '*' (expecting '(', value, or unary operator)"},
    {"5+", 0, "Unexpected end of expression (expecting '(', value, or unary operator)"},
    {"5+*2", 0, "Unexpected '*' (expecting '(', value, or unary operator)"},
    {"()", 0, "Unexpected ')' (expecting '(', value, or unary operator)"},
    {")", 0, "Unexpected ')' (expecting '(', value, or unary operator)"},
    {"<<1", 0, "Unexpected '<<' (expecting '(', value, or unary operator)"},
    {"1 <= >= 2", 0, "Unexpected '>=' (expecting '(', value, or unary operator)"},
    {"1 == = 2", 0, "Unexpected '=' (expecting '(', value, or unary operator)"},
    {"1 || || 2", 0, "Unexpected '||' (expecting '(', value, or unary operator)"},
    {"1 && && 2", 0, "Unexpected '&&' (expecting '(', value, or unary operator)"},
    {"1 != != 2", 0, "Unexpected '!=' (expecting '(', value, or unary operator)"},
    {"1 ^ ^ 2", 0, "Unexpected '^' (expecting '(', value, or unary operator)"},
    {"1 | | 2", 0, "Unexpected '|' (expecting '(', value, or unary operator)"},
    {"1 & & 2", 0, "Unexpected '&' (expecting '(', value, or unary operator)"},
    {"1 >> >> 2", 0, "Unexpected '>>' (expecting '(', value, or unary operator)"},
    {"1 < < 2", 0, "Unexpected '<' (expecting '(', value, or unary operator)"},
    {"1 > > 2", 0, "Unexpected '>' (expecting '(', value, or unary operator)"},
    {"1 / / 2", 0, "Unexpected '/' (expecting '(', value, or unary operator)"},
    {"5 # 6", 0, "Invalid character '#' in expression"},
    {"#", 0, "Invalid character '#' in expression"},
    {"1,2", 0, "Invalid character ',' in expression"},
    {"\"A\"", 0, "Invalid character '\"' in expression"},
    {"5 5 )", 0, "Unexpected constant (expecting binary operator)"},
    {"(1))", 0, "Unexpected ')' at end of expression"},
    {"7/0", 0, "Division by zero"},
    {"7 % 0", 0, "Division by zero"},
    {"7%0", 0, "Unexpected constant (expecting binary operator)"},
    {"1+7/(3-3)*2", 0, "Division by zero"},
};

TEST(Z80Expr, SyntaxErrorsAndTheirMessages)
{
    Z80Context z;
    check_cases(z, SYNTAX_CASES, std::size(SYNTAX_CASES));
}

TEST(Z80Expr, DivisionByZeroBeforeTheFinalPass)
{
    // A divisor that is a forward reference reads 0 before the final pass.
    Z80Context early(false);
    for (const char *text : {"10/y", "10%y", "7/0", "(-2147483647-1)/0"}) {
        SCOPED_TRACE(text);
        Evaluated e = evaluate(early, text);
        EXPECT_EQ(e.value, 0);
        EXPECT_EQ(e.messages, "");
    }
    // Only the quotient becomes 0; the evaluation goes on, giving 0+4 = 4. In the final pass the
    // same zero divisor makes the whole result 0, as "1+7/(3-3)*2" shows in the syntax table.
    EXPECT_EQ(evaluate(early, "10/y+4").value, 4);
}

TEST(Z80Expr, Modes)
{
    Z80Context z;
    // An empty text is 0 only where it is optional; blanks are not empty.
    Evaluated e = evaluate(z, "", EXPR_OPTIONAL);
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.messages, "");
    e = evaluate(z, " ", EXPR_OPTIONAL);
    EXPECT_EQ(e.messages,
              std::string(Z80_ERR) +
                  "Unexpected end of expression (expecting '(', value, or unary operator)\n");
    // EXPR_OPERAND does not make the expression optional: an empty operand is an error.
    e = evaluate(z, "", EXPR_OPERAND);
    EXPECT_EQ(e.errors, 1);

    // A whole operand in one group draws a warning, and still counts.
    struct {
        const char *text;
        int32_t value;
        // True only when the first parenthesis and its own partner enclose the whole text, blanks
        // aside. "(1)+(2)" starts and ends with parentheses, but they belong to different groups.
        // "((5))" draws one warning, not one for each pair.
        bool warns;
    } cases[] = {
        {"(5)", 5, true},      {"((5))", 5, true},    {" ( 5 ) ", 5, true},  {"(1)+(2)", 3, false},
        {"-(5)", -5, false},   {"((1))*2", 2, false}, {"(1)*(2)", 2, false}, {"5", 5, false},
        {"(2)-(1)", 1, false}, {"(1+2)", 3, true},    {"~(0)", -1, false},   {"(3)<<(1)", 6, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        e = evaluate(z, c.text, EXPR_OPERAND);
        EXPECT_EQ(e.value, c.value);
        EXPECT_EQ(e.messages, c.warns ? std::string(Z80_WARN) +
                                            "Extraneous parentheses in argument expression\n"
                                      : "");
        EXPECT_EQ(e.warnings, c.warns ? 1 : 0);
        EXPECT_EQ(e.errors, 0);
        // The same texts in the other two modes give the same values without the warning.
        for (int mode : {EXPR_PLAIN, EXPR_OPTIONAL}) {
            e = evaluate(z, c.text, mode);
            EXPECT_EQ(e.value, c.value);
            EXPECT_EQ(e.messages, "");
        }
    }
    // A surplus ')' after a whole group: the warning, then the error.
    e = evaluate(z, "(5))", EXPR_OPERAND);
    EXPECT_EQ(e.messages, std::string(Z80_WARN) +
                              "Extraneous parentheses in argument expression\n" + Z80_ERR +
                              "Unexpected ')' at end of expression\n");
}

// The token numbers 1 to 23 are also indexes into EXPR_OPERATORS, so reordering that table means
// changing the numbers here and in the loops below.
TEST(Z80Expr, Lexer)
{
    Z80Context z;
    // Two-character operators win over the one-character ones they begin with.
    struct {
        const char *text;
        int token;
        // Characters consumed by the first token alone. "$$1" stops after the two-character
        // counter, and "%1" is a constant of length 2 while "%2" is an operator of length 1.
        int length;
    } cases[] = {
        {"(", 1, 1},
        {")", 2, 1},
        {"<<", 3, 2},
        {">>", 4, 2},
        {"<=", 5, 2},
        {">=", 6, 2},
        {"==", 7, 2},
        {"!=", 8, 2},
        {"&&", 9, 2},
        {"||", 10, 2},
        {"!", 11, 1},
        {"~", 12, 1},
        {"*", 13, 1},
        {"/", 14, 1},
        {"%", 15, 1},
        {"+", 16, 1},
        {"-", 17, 1},
        {"<", 18, 1},
        {">", 19, 1},
        {"=", 20, 1},
        {"&", 21, 1},
        {"^", 22, 1},
        {"|", 23, 1},
        {"< <", 18, 1},
        {"=<", 20, 1},
        {"%2", 15, 1},
        {"%1", TOK_CONSTANT, 2},
        {"", TOK_END, 0},
        {"$$1", TOK_CONSTANT, 2},
        {"12+", TOK_CONSTANT, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const char *cursor = c.text;
        // Only gives the lexer somewhere to store a constant; the value itself is not compared
        // here.
        int32_t value = -5;
        EXPECT_EQ(expr_next_token(z.ctx, &cursor, &value), c.token);
        EXPECT_EQ(cursor - c.text, c.length);
    }
    // These names are the words that appear in messages such as "Unexpected end of expression", so
    // renaming them changes the error texts.
    EXPECT_STREQ(EXPR_OPERATORS[TOK_END].name, "end of expression");
    EXPECT_STREQ(EXPR_OPERATORS[TOK_CONSTANT].name, "constant");
    EXPECT_STREQ(EXPR_OPERATORS[TOK_INVALID].name, "invalid token");
    // Binding levels, loosest first.
    const char *levels[10][4] = {
        {"||"},
        {"&&"},
        {"|"},
        {"^"},
        {"&"},
        {"==", "!=", "="},
        {"<", "<=", ">", ">="},
        {"<<", ">>"},
        {"+", "-"},
        {"*", "/", "%"},
    };
    // Level i must have precedence -10+i, from -10 for "||" up to -1 for "*", "/" and "%", so a
    // larger number binds tighter. Levels with fewer than four operators leave null pointers in
    // their row, which must be skipped before the string comparison.
    for (int i = 0; i < 10; i++)
        for (const char *op : levels[i])
            if (op)
                for (int code = 1; code <= 23; code++)
                    if (std::string(EXPR_OPERATORS[code].lexeme) == op) {
                        EXPECT_EQ(EXPR_OPERATORS[code].precedence, -10 + i) << op;
                        EXPECT_NE(EXPR_OPERATORS[code].binary, nullptr) << op;
                    }
    // The two parentheses, '!' and '~' have no two-sided form.
    for (int code : {1, 2, 11, 12})
        EXPECT_EQ(EXPR_OPERATORS[code].binary, nullptr);
    // Exactly '!', '~', '+' and '-' have a unary function; the last two have a binary one as well.
    for (int code = 1; code <= 23; code++)
        EXPECT_EQ(EXPR_OPERATORS[code].unary != nullptr,
                  code == 11 || code == 12 || code == 16 || code == 17);
}

TEST(Z80Expr, DeepNestingIsSafe)
{
    Z80Context z;
    // A long chain of unary operators is no problem for the stack.
    std::string chain(100000, '-');
    // An even number of minus signs cancels out; the extra one in the next check makes the count
    // odd and the result -5. The sign thus also proves that no operator was dropped.
    EXPECT_EQ(evaluate(z, (chain + "5").c_str()).value, 5);
    EXPECT_EQ(evaluate(z, (chain + "-5").c_str()).value, -5);
    // An odd number of negations turns 0 into 1.
    std::string nots(99999, '!');
    EXPECT_EQ(evaluate(z, (nots + "0").c_str()).value, 1);

    // Groups nest up to 256 deep; beyond that an error, never a crash.
    auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
    // The limit is checked from both sides: 256 groups still evaluate, 257 are refused with the
    // value 0.
    Evaluated e = evaluate(z, nested(256).c_str());
    EXPECT_EQ(e.value, 1);
    EXPECT_EQ(e.messages, "");
    e = evaluate(z, nested(257).c_str());
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.messages, std::string(Z80_ERR) + "Expression nested too deeply\n");
    // None of these groups is closed, yet the depth error is the only message: the limit is
    // reached long before the missing ')' could be noticed.
    e = evaluate(z, std::string(100000, '(').c_str());
    EXPECT_EQ(e.messages, std::string(Z80_ERR) + "Expression nested too deeply\n");
    std::string mixed;
    for (int i = 0; i < 50000; i++)
        mixed += "-(";
    // Unary operators between the groups must not get around the depth limit.
    e = evaluate(z, mixed.c_str());
    EXPECT_EQ(e.messages, std::string(Z80_ERR) + "Expression nested too deeply\n");
    // A long flat expression is a loop, not recursion.
    std::string sum = "0";
    for (int i = 0; i < 20000; i++)
        sum += "+1";
    // Twenty thousand additions at one level stay clear of the depth limit, which counts nested
    // groups and not the length of the text.
    EXPECT_EQ(evaluate(z, sum.c_str()).value, 20000);
}

}  // namespace

// The line parser and dispatcher: splitting into label, mnemonic and
// operand, the identifier scanner with "##" joins, quoted-string stepping,
// and the dispatch order with every message it gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "asm/engine/internal.h"
#include "param_name.h"
#include "spine_run.h"

namespace {

using spine::assemble_text;
using spine::bytes;
using spine::Result;

// One source line and the parts it must split into. A null part means that the parser must leave
// the pointer null, which is not the same as an empty string. A result of 1 stands for a line that
// is refused, and the label found before the refusal is still compared.
struct SplitCase {
    const char *line;
    int result;
    const char *label;
    const char *mnemonic;
    const char *operand;
};

// GoogleTest finds this overload by argument type and prints the line itself in failures instead
// of the raw bytes of the struct.
void PrintTo(const SplitCase &c, std::ostream *os) { *os << '"' << c.line << '"'; }

class SplitLine : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLine, GivesItsParts)
{
    const SplitCase &c = GetParam();
    char *label = nullptr, *mnemonic = nullptr, *operand = nullptr;
    // The parts come back through the three pointers, which start as null so that a part the
    // parser does not set compares as missing. No context is needed for splitting.
    int result = asm_split_line(nullptr, c.line, &label, &mnemonic, &operand);
    EXPECT_EQ(result, c.result);
    // Both pointers may be null, so strcmp is reached only when both are set.
    auto same = [](const char *got, const char *want) {
        return want ? (got && std::strcmp(got, want) == 0) : got == nullptr;
    };
    EXPECT_TRUE(same(label, c.label)) << "label " << (label ? label : "(null)");
    // After a refusal only the label is settled: "start:: nop" returns 1 and still gives "start",
    // but nothing is expected of the other two.
    if (c.result == 0) {
        EXPECT_TRUE(same(mnemonic, c.mnemonic)) << "mnemonic " << (mnemonic ? mnemonic : "(null)");
        EXPECT_TRUE(same(operand, c.operand)) << "operand " << (operand ? operand : "(null)");
    }
    // The parts belong to the caller, who gives each back through asm_alloc with size 0, refused
    // lines included.
    asm_alloc(nullptr, label, 0);
    asm_alloc(nullptr, mnemonic, 0);
    asm_alloc(nullptr, operand, 0);
}

// The column decides what a word is: "nop" at the start of a line is a label, while " LD A,B" has
// a mnemonic. Mnemonics come back in lower case, labels and operands as written. A ';' ends the
// operand only outside a string, and the blanks before it are dropped, so " db \"a;b\" ; comment"
// keeps just the quoted text. Once a string is opened and not closed, as in " push af' ; c", the
// rest of the line belongs to the operand.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitLine,
    testing::Values(SplitCase{"", 0, nullptr, nullptr, nullptr},
                    SplitCase{"\r\n", 0, nullptr, nullptr, nullptr},
                    SplitCase{"; comment", 0, nullptr, nullptr, nullptr},
                    SplitCase{"  \t ; comment\n", 0, nullptr, nullptr, nullptr},
                    SplitCase{"nop", 0, "nop", nullptr, nullptr},
                    SplitCase{"label\n", 0, "label", nullptr, nullptr},
                    SplitCase{"label:\r\n", 0, "label", nullptr, nullptr},
                    SplitCase{"label ; comment", 0, "label", nullptr, nullptr},
                    SplitCase{"label;comment", 0, "label", nullptr, nullptr},
                    SplitCase{"start: nop\n", 0, "start", "nop", nullptr},
                    SplitCase{"start:nop", 0, "start", "nop", nullptr},
                    SplitCase{"start nop", 0, "start", "nop", nullptr},
                    SplitCase{"start\tnop", 0, "start", "nop", nullptr},
                    SplitCase{"Start:\tLD A,B", 0, "Start", "ld", "A,B"},
                    SplitCase{" LD A,B ; load\r\n", 0, nullptr, "ld", "A,B"},
                    SplitCase{" ld(hl),a", 0, nullptr, "ld", "(hl),a"},
                    SplitCase{" .DB 1", 0, nullptr, ".db", "1"},
                    SplitCase{" db \"a;b\" ; comment\n", 0, nullptr, "db", "\"a;b\""},
                    SplitCase{" db 'a;', \"\\\";\" ;c", 0, nullptr, "db", "'a;', \"\\\";\""},
                    SplitCase{" ex af,af' ; comment\n", 0, nullptr, "ex", "af,af'"},
                    SplitCase{"lab ## el:", 0, "label", nullptr, nullptr},
                    SplitCase{" ab ## cd x", 0, nullptr, "abcd", "x"},
                    SplitCase{"@x: .y z", 0, "@x", ".y", "z"},
                    SplitCase{"\x80\xff: nop", 0, "\x80\xff", "nop", nullptr},
                    SplitCase{"start:: nop", 1, "start", nullptr, nullptr},
                    SplitCase{"x=5", 1, "x", nullptr, nullptr},
                    SplitCase{" 5", 1, nullptr, nullptr, nullptr},
                    SplitCase{" *", 1, nullptr, nullptr, nullptr},
                    SplitCase{"1abc", 1, nullptr, nullptr, nullptr},
                    SplitCase{"*label", 1, nullptr, nullptr, nullptr},
                    // The apostrophe of ex af,af' opens no string; any other
                    // apostrophe does.
                    SplitCase{" EX AF , af ' ;c", 0, nullptr, "ex", "AF , af '"},
                    SplitCase{" ex af,af'x ; c", 0, nullptr, "ex", "af,af'x"},
                    SplitCase{" ex af,af' 'x;' ; c", 0, nullptr, "ex", "af,af' 'x;'"},
                    SplitCase{" ex af',af ; c", 0, nullptr, "ex", "af',af ; c"},
                    SplitCase{" exx af,af' ; c", 0, nullptr, "exx", "af,af' ; c"},
                    SplitCase{" push af' ; c", 0, nullptr, "push", "af' ; c"},
                    SplitCase{" ld a,';' ; c", 0, nullptr, "ld", "a,';'"}),
    [](const testing::TestParamInfo<SplitCase> &info) {
        // Test names may hold only letters, digits and underscores, which these lines do not keep
        // to, so the name is built from the index and the line.
        return param_name(info.index, info.param.line);
    });

TEST(ScanIdentifier, JoinsAcrossHashPairs)
{
    // length counts the characters scanned, blanks and "##" included, and stripped is the name
    // left once the joins are taken out. "ab ## cd:" scans 8 characters and gives "abcd". A join
    // needs an identifier character after it: "ab ## +" stops after 2. That character may be a
    // digit, as in "data##2", although a digit cannot start a name.
    struct {
        const char *text;
        size_t length;
        const char *stripped;
    } cases[] = {
        {"abc+1", 3, "abc"},         {"ab ## cd:", 8, "abcd"}, {"ab##cd+1", 6, "abcd"},
        {"ab##", 4, "ab"},           {"ab ##", 2, "ab"},       {"ab ## +", 2, "ab"},
        {"ab # cd", 2, "ab"},        {"ab#cd", 2, "ab"},       {"ab cd", 2, "ab"},
        {"a1.b_@2 x", 7, "a1.b_@2"}, {"data##2", 7, "data2"},
    };
    for (const auto &c : cases) {
        const char *end = scan_identifier(c.text);
        EXPECT_EQ((size_t)(end - c.text), c.length) << c.text;
        // strip_identifier takes writable text, so it gets a copy of the scanned part and not the
        // literal.
        std::string part(c.text, end);
        EXPECT_STREQ(strip_identifier(part.data()), c.stripped) << c.text;
    }
}

// step is the distance moved. A plain character counts 1, a string counts as a whole with both
// quotes, so "'abc' x" moves 5. At the end of the text the step is 0, so a caller never moves past
// the terminator.
TEST(SkipToken, StepsOverWholeStrings)
{
    // clang-format off
    struct { const char *text; size_t step; } cases[] = {
        {"x", 1}, {"", 0}, {";", 1},
        {"'abc' x", 5}, {"\"abc\"", 5},
        {"\"a\\\"b\" x", 6},     // an escaped quote does not close
        {"\"a'b\"", 5},          // the other quote does not close
        {"\"abc", 4},            // unclosed: to the end
        {"'ab\\", 4},            // backslash at the very end
    };
    // clang-format on
    for (const auto &c : cases)
        EXPECT_EQ((size_t)(skip_token(c.text) - c.text), c.step) << c.text;
}

TEST(TrimRight, RemovesTrailingBlanks)
{
    // These are arrays because trim_right takes writable text. Text made of blanks only must
    // become empty without reading before its start, and leading or inner blanks stay.
    char a[] = "ab \t\r\n\v\f";
    char b[] = "   ";
    char c[] = " a b";
    EXPECT_STREQ(trim_right(a), "ab");
    EXPECT_STREQ(trim_right(b), "");
    EXPECT_STREQ(trim_right(c), " a b");
}

TEST(CharacterClasses, AsDocumented)
{
    for (int c = 0; c < 256; ++c) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // Bytes from 0x80 up count as letters, so names in UTF-8 are scanned whole. The loop
        // passes them as 128 to 255, not as negative char values.
        bool start = letter || c == '_' || c == '@' || c == '.' || c >= 0x80;
        EXPECT_EQ(asm_is_ident_start(c), start) << c;
        EXPECT_EQ(asm_is_ident_char(c), start || (c >= '0' && c <= '9')) << c;
        EXPECT_EQ(asm_is_blank(c), c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32)
            << c;
    }
}

// name becomes the test's name, so it must be unique within the suite. messages is the entire
// expected output, and an empty string means that nothing may be reported.
struct DispatchCase {
    const char *name;
    const char *source;
    const char *messages;
};

void PrintTo(const DispatchCase &c, std::ostream *os) { *os << c.name; }

class DispatchMessages : public testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchMessages, AreReportedWithLocation)
{
    spine::TempDir dir;
    Result run = assemble_text(GetParam().source);
    // The whole text is compared, so an additional message, a missing note or another order fails
    // as well.
    EXPECT_EQ(run.messages, GetParam().messages);
}

// Names are reported in lower case but with their dot, so " .EQU 5" complains about '.equ'. The
// label is checked before the argument: " .set" lacks both and reports only the label. Inside " if
// 0" even lines that could not be split stay silent.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, DispatchMessages,
    testing::Values(
        DispatchCase{"syntax_label", "start:: nop\n", "main.asm:1: error: Syntax error\n"},
        DispatchCase{"syntax_assign", "\n\nx=5\n", "main.asm:3: error: Syntax error\n"},
        DispatchCase{"syntax_digit", " 5\n *\n",
                     "main.asm:1: error: Syntax error\nmain.asm:2: error: Syntax error\n"},
        DispatchCase{"unknown", "here  data\n",
                     "main.asm:1: error: Unknown instruction 'data'\n"
                     "main.asm:1: note: did you mean 'daa'?\n"},
        DispatchCase{"unknown_keeps_dot", " .Data 1\n",
                     "main.asm:1: error: Unknown instruction '.data'\n"},
        DispatchCase{"needs_argument", "x equ\n",
                     "main.asm:1: error: Directive 'equ' requires argument\n"},
        DispatchCase{"needs_label", " equ 5\n",
                     "main.asm:1: error: Directive 'equ' requires label\n"},
        DispatchCase{"needs_label_with_dot", " .EQU 5\n",
                     "main.asm:1: error: Directive '.equ' requires label\n"},
        DispatchCase{"needs_label_first", " .set\n",
                     "main.asm:1: error: Directive '.set' requires label\n"},
        DispatchCase{"needs_label_no_operand", " unset\n",
                     "main.asm:1: error: Directive 'unset' requires label\n"},
        DispatchCase{"extraneous", " list 1\n",
                     "main.asm:1: error: Extraneous argument to 'list'\n"},
        DispatchCase{"extraneous_with_label", "l .nolist x\n",
                     "main.asm:1: error: Extraneous argument to '.nolist'\n"},
        DispatchCase{"skipped_lines_silent", " if 0\n 5\nx=5\n foo bar\n endif\n", ""},
        DispatchCase{"comments_and_blanks", "; c\n\n   \n\t; c\n", ""}),
    [](const testing::TestParamInfo<DispatchCase> &info) { return std::string(info.param.name); });

// The closest name is looked for after the first 50 unknown instructions of
// an assembly only: each search looks at every instruction, directive and
// macro.
TEST(Dispatch, UnknownInstructionsGetNotesForTheFirstFifty)
{
    spine::TempDir dir;
    std::string source, expected;
    for (int i = 1; i <= 51; ++i) {
        source += " dta\n";
        expected += "main.asm:" + std::to_string(i) + ": error: Unknown instruction 'dta'\n";
        if (i <= 50)
            expected += "main.asm:" + std::to_string(i) + ": note: did you mean 'daa'?\n";
    }
    EXPECT_EQ(assemble_text(source).messages, expected);
}

TEST(Dispatch, LabelOnUnknownLineIsStillDefined)
{
    spine::TempDir dir;
    spine::Options options;
    options.symbols = {"here"};
    Result run = assemble_text(" org 10h\nhere  data\n", options);
    // This has to come before the lookup below, because operator[] on a map would add a missing
    // "here" with the value 0.
    EXPECT_EQ(run.values.count("here"), 1u);
    EXPECT_EQ(run.values["here"], 0x10);
}

TEST(Dispatch, ExtraneousArgumentStillRunsTheDirective)
{
    spine::TempDir dir;
    spine::Options options;
    options.listing = true;
    options.flags = ASM_OPT_LISTING;
    Result run = assemble_text(" nolist\n nop\n list 1\n nop\n", options);
    // Pass 0 stops on the error; its listing shows the line that turned the
    // listing back on and what followed.
    EXPECT_NE(run.listing.find(" list 1\n"), std::string::npos) << run.listing;
    EXPECT_EQ(run.listing.find("2     "), std::string::npos) << run.listing;
    EXPECT_NE(run.listing.find("4     00000001"), std::string::npos) << run.listing;
}

struct BytesCase {
    const char *name;
    const char *source;
    std::vector<unsigned char> expected;
};

class DispatchBytes : public testing::TestWithParam<BytesCase> {};

TEST_P(DispatchBytes, Assemble)
{
    spine::TempDir dir;
    Result run = assemble_text(GetParam().source);
    // Checked along with the image so that a failure shows the messages that explain it.
    EXPECT_EQ(run.errors, 0) << run.messages;
    EXPECT_EQ(run.image, GetParam().expected);
}

// In "first_column_nop_is_a_label" the second line defines a label nop at address 1, the third
// line is the instruction, and "dw nop" stores 1, 0. In "macro_hides_directive_without_dot" the
// call "db 1" expands to "dl 1" and gives four bytes, while ".db" still reaches the directive.
// Skipped conditionals are counted, so an inner else or endif does not end the outer one.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, DispatchBytes,
    testing::Values(
        BytesCase{"label_forms", "start: nop\nst2:nop\nst3 nop\nst4\tnop\n", bytes({0, 0, 0, 0})},
        BytesCase{"first_column_nop_is_a_label", " nop\nnop\n nop\n dw nop\n", bytes({0, 0, 1, 0})},
        BytesCase{"case_insensitive_mnemonics", " LD A,B\n ld a,b\n .DB 1\n Db 2\n",
                  bytes({0x78, 0x78, 1, 2})},
        BytesCase{"string_with_semicolon", " db \"a;b\" ; c\n", bytes({'a', ';', 'b'})},
        BytesCase{"instruction_not_redefined_by_macro", "nop macro\n db 5\n endm\n nop\n",
                  bytes({0})},
        BytesCase{"macro_hides_directive_without_dot", "db macro x\n dl x\n endm\n db 1\n .db 2\n",
                  bytes({1, 0, 0, 0, 2})},
        BytesCase{"nested_skipping_counts_openers",
                  " if 0\n if 1\n db 1\n else\n db 2\n endif\n db 3\n else\n db 4\n endif\n",
                  bytes({4})},
        BytesCase{"skipping_counts_dotted_forms",
                  " if 0\n .ifdef x\n .else\n db 1\n .endif\n db 2\n .else\n db 3\n endif\n",
                  bytes({3})}),
    [](const testing::TestParamInfo<BytesCase> &info) { return std::string(info.param.name); });

TEST(Dispatch, LabelOnOrgLineGetsTheAddressBeforeTheOrg)
{
    spine::TempDir dir;
    spine::Options options;
    options.symbols = {"here", "after"};
    // The first nop moves the address to 1, and here takes that value before org sets 100h for the
    // line that follows.
    Result run = assemble_text(" nop\nhere org 100h\nafter nop\n", options);
    EXPECT_EQ(run.values["here"], 1);
    EXPECT_EQ(run.values["after"], 0x100);
}

}  // namespace

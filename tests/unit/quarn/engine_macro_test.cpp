// Macro definition, argument splitting, whole-identifier substitution,
// variadic parameters, nesting and the messages of macro calls, each checked
// through a whole assembly.
#include <gtest/gtest.h>

#include "asm/engine/internal.h"
#include "assemble_run.h"

namespace {

// One source text and the image it must give. The struct shares its name with one in another test
// source, which is fine because both stand in unnamed namespaces.
struct BytesCase {
    const char *name;
    const char *source;
    std::vector<unsigned char> expected;
};

class MacroBytes : public testing::TestWithParam<BytesCase> {};

TEST_P(MacroBytes, ExpandsTo)
{
    const BytesCase &c = GetParam();
    AssembleRun run = assemble_text(c.source);
    // Warnings must be absent too, so a case cannot pass with the right bytes and a complaint
    // beside them.
    EXPECT_EQ(run.errors, 0) << run.messages;
    EXPECT_EQ(run.warnings, 0) << run.messages;
    EXPECT_EQ(run.image, c.expected);
}

// Substitution works on text: with the argument 10, "$x" turns into $10, which is 0x10, and the
// string "x" into the characters '1' and '0'. An inserted argument is not searched for parameters
// again, so in "argument_not_rescanned" a becomes b, which then means the symbol with the value 6
// and not the second argument. Blanks before an argument are dropped, those between it and the
// comma are kept. In "join_builds_label" data2 is 0 and data3 is 1, hence the words 0, 0, 1, 0.
INSTANTIATE_TEST_SUITE_P(
    Substitution, MacroBytes,
    testing::Values(
        BytesCase{"two_params", "m macro a, b\n db a, b, a\n endm\n m 1, 2\n", bytes({1, 2, 1})},
        BytesCase{"whole_identifiers_only",
                  "xy equ 7\nx1 equ 8\nx.y equ 9\n"
                  "m macro x\n db x, xy, x1, x.y, (x)+1, x+1\n endm\n m 3\n",
                  bytes({3, 7, 8, 9, 4, 4})},
        BytesCase{"after_dollar_and_in_strings", "m macro x\n db $x, \"x\"\n endm\n m 10\n",
                  bytes({0x10, '1', '0'})},
        BytesCase{"argument_not_rescanned", "b equ 6\nm macro a, b\n db a\n endm\n m b, 5\n",
                  bytes({6})},
        BytesCase{"parenthesised_argument_keeps_comma",
                  "m macro a, b\n db \"a\", b\n endm\n m (1,2), 3\n",
                  bytes({'(', '1', ',', '2', ')', 3})},
        BytesCase{"quoted_comma_stays_in_argument", "m macro a, b\n db a, b\n endm\n m ',', 3\n",
                  bytes({',', 3})},
        BytesCase{"blanks_before_comma_kept", "m macro a, b\n db \"a\"\n endm\n m  1  , 2\n",
                  bytes({'1', ' ', ' '})},
        BytesCase{"variadic_rest", "m macro a, rest...\n db a\n db rest\n endm\n m 1, 2, 3\n",
                  bytes({1, 2, 3})},
        BytesCase{"variadic_alone", "m macro rest...\n db rest\n endm\n m 4, 5\n", bytes({4, 5})},
        BytesCase{"name_case_insensitive_params_not",
                  "x equ 9\nCopy macro X\n db X, x\n endm\n copy 1\n COPY 2\n Copy 3\n",
                  bytes({1, 9, 2, 9, 3, 9})},
        BytesCase{"join_builds_label",
                  "m macro n\ndata##n: db n\n endm\n m 2\n m 3\n dw data2, data3\n",
                  bytes({2, 3, 0, 0, 1, 0})},
        BytesCase{"join_with_blanks", "m macro n\nlab ## n: db 1\n endm\n m 7\n dw lab7\n",
                  bytes({1, 0, 0})},
        BytesCase{"single_param_without_operand_is_empty", "m macro a\n db 1 a\n endm\n m\n",
                  bytes({1})},
        BytesCase{"nested_calls",
                  "inner macro v\n db v\n endm\nouter macro v\n inner v+1\n inner v+2\n endm\n"
                  " outer 1\n",
                  bytes({2, 3})},
        BytesCase{"trailing_blank_params_ignored", "m macro a ,  b  ,\n db a, b\n endm\n m 1, 2\n",
                  bytes({1, 2})},
        BytesCase{"call_label_takes_pc", "m macro\n endm\n db 0\nhere m\n dw here\n",
                  bytes({0, 1, 0})}),
    [](const testing::TestParamInfo<BytesCase> &info) { return std::string(info.param.name); });

// messages is the complete expected output, notes included, in the order reported.
struct MessageCase {
    const char *name;
    const char *source;
    const char *messages;
};

class MacroMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(MacroMessages, Reports)
{
    const MessageCase &c = GetParam();
    AssembleRun run = assemble_text(c.source);
    EXPECT_EQ(run.messages, c.messages);
    // Only a lower bound, since the number of errors differs between cases; the text above already
    // fixes the messages.
    EXPECT_GE(run.errors, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, MacroMessages,
    testing::Values(MessageCase{"not_enough_arguments", "m macro a, b\n db a\n endm\n m 1\n",
                                "main.asm:4: error: Not enough arguments to macro 'm'\n"},
                    MessageCase{"no_operand_with_two_params", "m macro a, b\n db a\n endm\n M\n",
                                "main.asm:4: error: Not enough arguments to macro 'm'\n"},
                    MessageCase{"too_many_arguments", "m macro a, b\n db a\n endm\n m 1, 2, 3\n",
                                "main.asm:4: error: Too many arguments to macro 'm'\n"},
                    MessageCase{"operand_without_params", "m macro\n db 1\n endm\n m 1\n",
                                "main.asm:4: error: Too many arguments to macro 'm'\n"},
                    MessageCase{"defined_twice", "m macro\n db 1\n endm\nM macro\n db 2\n endm\n",
                                "main.asm:4: error: Macro 'm' already defined\n"
                                "main.asm:1: note: 'm' was first defined here\n"},
                    MessageCase{"label_in_body_twice", "m macro\ninner: db 1\n endm\n m\n m\n",
                                "main.asm:5: error: Label 'inner' already defined\n"
                                "main.asm:4: note: 'inner' was first defined here\n"},
                    MessageCase{"error_at_call_line", "m macro\n nop\n bogus\n endm\n\n m\n",
                                "main.asm:6: error: Unknown instruction 'bogus'\n"},
                    MessageCase{"missing_endm", " nop\nm macro\n db 1\n",
                                "main.asm:4: error: Missing ENDM at end of file\n"
                                "main.asm:2: note: the macro 'm' opened here\n"},
                    MessageCase{"endm_outside_definition", " endm\n",
                                "main.asm:1: error: ENDM without preceding MACRO\n"},
                    MessageCase{"call_before_definition", " m\nm macro\n endm\n",
                                "main.asm:1: error: Unknown instruction 'm'\n"},
                    MessageCase{"self_call_stops", "r macro\n r\n endm\n r\n",
                                "main.asm:4: error: Macro 'r' nested too deeply\n"},
                    MessageCase{"self_call_twice_stops_at_once",
                                "r macro\n r\n r\n db 1\n endm\n\n r\n",
                                "main.asm:7: error: Macro 'r' nested too deeply\n"},
                    MessageCase{"self_call_in_a_conditional_stops_once",
                                "r macro\n if 1\n r\n endif\n endm\n r\n",
                                "main.asm:6: error: Macro 'r' nested too deeply\n"},
                    MessageCase{"mutual_recursion_stops",
                                "a macro\n b\n endm\nb macro\n a\n endm\n a\n",
                                "main.asm:7: error: Macro 'a' nested too deeply\n"}),
    [](const testing::TestParamInfo<MessageCase> &info) { return std::string(info.param.name); });

TEST(Macro, TooManyArgumentsExpandsWithTheArgumentsTaken)
{
    AssembleRun run =
        assemble_text("m macro a, b\nva equ a\nvb equ b\n endm\n m 1, 2, 3\n", {"va", "vb"});
    // The third argument is reported and dropped, and the body still runs with a = 1 and b = 2.
    // Both symbols are therefore defined in spite of the error.
    EXPECT_EQ(run.errors, 1);
    EXPECT_EQ(run.values["va"], 1);
    EXPECT_EQ(run.values["vb"], 2);
}

TEST(Macro, NotEnoughArgumentsExpandsNothing)
{
    AssembleRun run = assemble_text("m macro a, b\nva equ a\n endm\n m 1\n", {"va"});
    EXPECT_EQ(run.errors, 1);
    // Unlike a surplus argument, a missing one stops the call before any line of the body runs, so
    // va is never defined. count is used because operator[] would create the entry.
    EXPECT_EQ(run.values.count("va"), 0u);
}

TEST(Macro, SecondDefinitionReplacesTheFirst)
{
    AssembleRun run =
        assemble_text("m macro\nv equ 1\n endm\nm macro\nw equ 2\n endm\n m\n", {"v", "w"});
    // The one error is for defining m again, yet the new body is kept. The call therefore defines
    // w and not v.
    EXPECT_EQ(run.errors, 1);
    EXPECT_EQ(run.values.count("v"), 0u);
    EXPECT_EQ(run.values["w"], 2);
}

TEST(Macro, RunawayRecursionCountsOneErrorAndAssemblyFails)
{
    AssembleRun run = assemble_text("r macro\n r\n r\n endm\n r\n nop\n");
    EXPECT_EQ(run.errors, 1);
    // The error ends the assembly after its first pass, so no image is produced and the nop after
    // the call makes no difference to that.
    EXPECT_EQ(run.passes, 1);
    EXPECT_FALSE(run.has_image);
}

TEST(Macro, DeepButFiniteNestingIsFine)
{
    // Counts down through 200 nested expansions.
    AssembleRun run = assemble_text(
        "down macro n\n if n\n down n-1\n else\n db 0AAh\n endif\n endm\n down 200\n");
    // The argument is passed as text and not as a value: the third expansion tests 200-1-1. The
    // one whose expression reaches 0 takes the else branch, so a single byte is emitted while
    // every level closes its own conditional.
    EXPECT_EQ(run.errors, 0) << run.messages;
    EXPECT_EQ(run.image, bytes({0xAA}));
}

// The deepest recursion allowed runs to its end; one level more stops with
// the one message. (A counter argument such as `n-1` would grow by two
// characters a level: the `.set` counter keeps every line short.)
TEST(Macro, RecursionRunsToTheDepthLimit)
{
    // n is 0 in the first expansion and one higher in each nested one, and up calls itself while n
    // < levels. That makes levels + 1 expansions in all: with levels 2, they see n as 0, 1 and 2,
    // and the last emits the byte.
    const std::string body =
        "n .set 0\nup macro\n if n < levels\nn .set n + 1\n up\n else\n db 0AAh\n endif\n endm\n up\n";
    // ASM_MAX_MACRO_DEPTH - 1 levels make exactly ASM_MAX_MACRO_DEPTH expansions, the deepest
    // nesting that is accepted.
    AssembleRun run =
        assemble_text("levels equ " + std::to_string(ASM_MAX_MACRO_DEPTH - 1) + "\n" + body);
    EXPECT_EQ(run.errors, 0) << run.messages;
    EXPECT_EQ(run.image, bytes({0xAA}));
    run = assemble_text("levels equ " + std::to_string(ASM_MAX_MACRO_DEPTH) + "\n" + body);
    EXPECT_EQ(run.messages, "main.asm:11: error: Macro 'up' nested too deeply\n");
    EXPECT_EQ(run.errors, 1);
}

// A file included by a body is read in place, and may call macros in turn;
// its lines keep its own name and numbers in messages.
TEST(Macro, FileIncludedByABodyIsReadInPlace)
{
    // The body has to go on after the included file ends, or the 4 would be missing. The second
    // call must read the file again from its first line, so 1, 2, 3, 4 comes twice before the 5.
    AssembleRun run = assemble_files(
        {{"main.asm",
          "inner macro v\n db v\n endm\nm macro\n db 1\n include \"i.inc\"\n db 4\n endm\n"
          " m\n m\n db 5\n"},
         {"i.inc", " db 2\n inner 3\n"}});
    EXPECT_EQ(run.errors, 0) << run.messages;
    EXPECT_EQ(run.image, bytes({1, 2, 3, 4, 1, 2, 3, 4, 5}));
    run = assemble_files({{"main.asm", "m macro\n include \"i.inc\"\n bad1\n endm\n nop\n m\n"},
                          {"i.inc", " nop\n bad2\n"}});
    EXPECT_EQ(run.messages, "i.inc:2: error: Unknown instruction 'bad2'\n"
                            "main.asm:6: error: Unknown instruction 'bad1'\n");
}

TEST(Macro, BodyRedefiningItsOwnMacroIsSafe)
{
    // The expansion defines `m` afresh, which ends the running body; the
    // lines after the call are then recorded as the new body.
    AssembleRun run =
        assemble_text("m macro\nv1 equ 1\nm macro\nv2 equ 2\n endm\n m\nv3 equ 3\n endm\n m\n",
                      {"v1", "v2", "v3"});
    EXPECT_EQ(run.messages, "main.asm:6: error: Macro 'm' already defined\n"
                            "main.asm:1: note: 'm' was first defined here\n");
    EXPECT_EQ(run.values["v1"], 1);
    // "v2 equ 2" followed the redefinition in the old body, which had ended by then, so it never
    // ran. The last call runs the new body and defines v3.
    EXPECT_EQ(run.values.count("v2"), 0u);
    EXPECT_EQ(run.values["v3"], 3);
}

TEST(Macro, ConditionalsInBodyUseCallersCounters)
{
    AssembleRun run =
        assemble_text("m macro v\n if v\n db 1\n else\n db 2\n endif\n endm\n m 0\n m 1\n");
    EXPECT_EQ(run.errors, 0) << run.messages;
    // The call with 0 takes the else branch and gives 2, the call with 1 gives 1. The if, else and
    // endif of each expansion must balance, or the second call would start inside a skipped part.
    EXPECT_EQ(run.image, bytes({2, 1}));
}

TEST(Macro, FindAfterDefinitionIsLowerCase)
{
    AsmOutputs outputs{};
    AsmContext *ctx = asm_context_new(0, &outputs);
    // The definition functions are called directly here, without a source. The parameter text has
    // blanks around the names and the variadic mark on the last one.
    asm_macro_define(ctx, "MyMac", " a , b... ");
    Macro *macro = asm_macro_find(ctx, "mymac");
    ASSERT_NE(macro, nullptr);
    // The name is stored in lower case and the search compares it exactly, so a caller must lower
    // the case of a name before looking it up.
    EXPECT_EQ(asm_macro_find(ctx, "MyMac"), nullptr);
    EXPECT_STREQ(macro->name, "mymac");
    ASSERT_EQ(macro->params.size(), 2u);
    EXPECT_STREQ(macro->params[0], "a");
    EXPECT_STREQ(macro->params[1], "b");
    // The dots are taken off the stored name, which is "b", and only this flag remembers them.
    EXPECT_EQ(macro->variadic, 1);
    asm_macro_record_line(ctx, macro, " db a\r\n");
    ASSERT_EQ(macro->lines.size(), 1u);
    // The line is kept with its leading blank and its line ending, so an expansion reads it as it
    // stood in the source.
    EXPECT_STREQ(macro->lines[0], " db a\r\n");
    // "..." alone is a name, not a variadic mark.
    asm_macro_define(ctx, "other", "...");
    Macro *other = asm_macro_find(ctx, "other");
    ASSERT_EQ(other->params.size(), 1u);
    EXPECT_STREQ(other->params[0], "...");
    EXPECT_EQ(other->variadic, 0);
    // The checks on macro and other come before this call, since both were obtained from the
    // context that is freed here.
    asm_context_free(ctx);
}

}  // namespace

// The symbol table: the hash, newest-first chains, and the rules for
// labels, set, unset and predefinitions with their messages and the
// changed mark that asks for another pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "asm/engine/internal.h"
#include "asm/front/front.h"
#include "capture.h"
#include "spine_run.h"

namespace {

// A context whose messages carry the location "t.asm:4".
class Symbols : public testing::Test {
  protected:
    // The context is given the address of this object, so it lives in the fixture and outlasts the
    // context, which TearDown() frees.
    AsmOutputs out{};
    AsmContext *ctx = nullptr;
    SourceFrame frame{};
    char name[6] = "t.asm";

    void SetUp() override
    {
        ctx = asm_context_new(0, &out);
        ASSERT_NE(ctx, nullptr);
        frame.name = name;
        frame.line = 4;
        ctx->sources = &frame;
    }
    // The frame is a member of the fixture, not a heap object, so it is detached before the
    // context that points to it is freed.
    void TearDown() override
    {
        ctx->sources = nullptr;
        asm_context_free(ctx);
    }
    void start_capture() { capture_begin(stderr); }
    // Reading the messages also ends the capture, so a test that reads twice has to call
    // start_capture() again in between.
    std::string messages() { return capture_end(stderr); }
};

// The remainder is taken once, after the whole 32-bit sum. For "\xff\xfe" the sum is -1 * 53 - 2 =
// -55, which is 4294967241 unsigned and leaves 89. Reducing after each byte would give 7577
// instead.
TEST(SymbolHash, MultipliesBy53OverSignedBytesModulo16381)
{
    EXPECT_EQ(asm_hash(""), 0u);
    EXPECT_EQ(asm_hash("a"), 97u);
    EXPECT_EQ(asm_hash("ab"), 97u * 53 + 98);
    EXPECT_EQ(asm_hash("\x80"), 16u);  // -128 as 32 bits, modulo 16381
    EXPECT_EQ(asm_hash("\xff\xfe"), 89u);
    EXPECT_EQ(asm_hash("_VOLMARK"), 12137u);
    EXPECT_EQ(asm_hash("a_quite_long_symbol_name_that_wraps"), 7211u);
}

TEST_F(Symbols, NewSymbolStartsUndefinedAtTheHeadOfItsChain)
{
    // "aav" and "abA" share bucket 15636.
    ASSERT_EQ(asm_hash("aav"), asm_hash("abA"));
    // The two names collide because 'b' is one above 'a', which adds 53 to the sum, while 'A' (65)
    // is 53 below 'v' (118).
    Symbol *first = asm_symbol_get(ctx, "aav");
    Symbol *second = asm_symbol_get(ctx, "abA");
    EXPECT_STREQ(first->name, "aav");
    EXPECT_EQ(first->value, 0);
    EXPECT_EQ(first->defined_pass, -1);
    EXPECT_EQ(first->flags, 0);
    EXPECT_EQ(ctx->symbols[15636], second);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(asm_symbol_get(ctx, "aav"), first);
    EXPECT_EQ(ctx->symbols[15636], second) << "a lookup must not reorder the chain";
}

TEST_F(Symbols, NamesAreCaseSensitive)
{
    EXPECT_NE(asm_symbol_get(ctx, "Loop"), asm_symbol_get(ctx, "loop"));
}

TEST_F(Symbols, ContextPredefinesVolmarkAndZ80Unstamped)
{
    Symbol *volmark = asm_symbol_get(ctx, "_VOLMARK");
    Symbol *z80 = asm_symbol_get(ctx, "_Z80");
    EXPECT_EQ(volmark->value, 2);
    EXPECT_EQ(z80->value, 1);
    EXPECT_EQ(volmark->flags, SYM_DEFINED | SYM_EQU);
    // The stamp -1 equals no pass number, so a later definition in pass 0 is not taken for a
    // duplicate.
    EXPECT_EQ(volmark->defined_pass, -1);
    EXPECT_EQ(ctx->macro_depth, 0);
    EXPECT_EQ(ctx->changed, 0);
}

// The duplicate error depends on the stamp matching the current pass, not on the value: repeating
// 1 is reported but leaves the changed mark alone, while 3 is reported and also raises it. Notes
// do not count as errors, so four messages give a count of 2.
TEST_F(Symbols, LabelDefinedTwiceInOnePassIsReportedAndTakesTheNewValue)
{
    Symbol *x = asm_symbol_get(ctx, "x");
    start_capture();
    asm_define_label(ctx, x, 1);
    EXPECT_EQ(ctx->changed, 1);
    ctx->changed = 0;
    asm_define_label(ctx, x, 1);
    EXPECT_EQ(ctx->changed, 0);
    asm_define_label(ctx, x, 3);
    EXPECT_EQ(messages(), "t.asm:4: error: Label 'x' already defined\n"
                          "t.asm:4: note: 'x' was first defined here\n"
                          "t.asm:4: error: Label 'x' already defined\n"
                          "t.asm:4: note: 'x' was first defined here\n");
    EXPECT_EQ(ctx->errors, 2);
    EXPECT_EQ(x->value, 3);
    EXPECT_EQ(ctx->changed, 1);
}

// A label counts as changed when its value differs from the one kept from before: 10 again in pass
// 1 is quiet, 11 in pass 2 raises the mark. The stamp follows the pass each time, which is what
// keeps the repeats from being duplicates.
TEST_F(Symbols, LabelOncePerPassIsFineAndOnlyAMoveMarksChanged)
{
    Symbol *x = asm_symbol_get(ctx, "x");
    start_capture();
    asm_define_label(ctx, x, 10);
    ctx->pass = 1;
    ctx->changed = 0;
    asm_define_label(ctx, x, 10);
    EXPECT_EQ(ctx->changed, 0);
    ctx->pass = 2;
    asm_define_label(ctx, x, 11);
    EXPECT_EQ(ctx->changed, 1);
    EXPECT_EQ(x->defined_pass, 2);
    EXPECT_EQ(messages(), "");
}

TEST_F(Symbols, PredefinedSymbolsMayBeRedefinedBySourceWithoutMessage)
{
    start_capture();
    asm_define_symbol(ctx, "V", 5);
    Symbol *v = asm_symbol_get(ctx, "V");
    EXPECT_EQ(v->defined_pass, -1);
    // This moves the stamp from -1 to 0. The predefinition after it replaces the value but leaves
    // that 0 in place.
    asm_define_label(ctx, v, 6);
    asm_define_symbol(ctx, "V", 7);  // a predefinition keeps the stamp
    EXPECT_EQ(v->defined_pass, 0);
    EXPECT_EQ(v->value, 7);
    EXPECT_EQ(messages(), "");
}

// Both mixtures are reported yet still carried out: the symbol takes the new value, and its
// SYM_EQU flag follows the latest kind of definition.
TEST_F(Symbols, SetAfterEquAndEquAfterSet)
{
    Symbol *x = asm_symbol_get(ctx, "x");
    Symbol *y = asm_symbol_get(ctx, "y");
    start_capture();
    asm_define_label(ctx, x, 1);
    asm_symbol_set(ctx, x, 2);
    asm_symbol_set(ctx, y, 1);
    // Defining x as a new label has already raised the mark. Clearing it here means the final
    // check sees only y going from 1 to 2.
    ctx->changed = 0;
    asm_define_label(ctx, y, 2);
    EXPECT_EQ(messages(), "t.asm:4: error: Label 'x' redefined with SET after EQU\n"
                          "t.asm:4: error: Label 'y' redefined with EQU after SET\n");
    EXPECT_EQ(x->value, 2);
    EXPECT_EQ(x->flags & (SYM_DEFINED | SYM_EQU), SYM_DEFINED);
    EXPECT_EQ(y->value, 2);
    EXPECT_EQ(y->flags & (SYM_DEFINED | SYM_EQU), SYM_DEFINED | SYM_EQU);
    EXPECT_EQ(ctx->changed, 1);
}

// SET looks at the SYM_EQU flag that predefinitions carry, not at the stamp, so unlike a label
// definition it gets no exemption from the stamp of -1.
TEST_F(Symbols, SetPredefinedSymbolIsReported)
{
    start_capture();
    asm_symbol_set(ctx, asm_symbol_get(ctx, "_Z80"), 3);
    EXPECT_EQ(messages(), "t.asm:4: error: Label '_Z80' redefined with SET after EQU\n");
}

// A variable may take several values within one pass. If each assignment raised the mark, a
// counter stepped from 1 to 3 in every pass would ask for another pass each time.
TEST_F(Symbols, RepeatedSetIsSilentAndNeverMarksChanged)
{
    Symbol *x = asm_symbol_get(ctx, "x");
    start_capture();
    for (int v = 1; v <= 3; ++v) {
        asm_symbol_set(ctx, x, v);
        EXPECT_EQ(x->value, v);
        EXPECT_TRUE(asm_symbol_readable(ctx, x));
    }
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(ctx->changed, 0);
}

TEST_F(Symbols, SetVariableIsReadableOnlyInThePassThatSetIt)
{
    Symbol *v = asm_symbol_get(ctx, "v");
    Symbol *l = asm_symbol_get(ctx, "l");
    // Looking a name up creates its symbol but does not define it, so it is not readable yet.
    EXPECT_FALSE(asm_symbol_readable(ctx, v));
    asm_symbol_set(ctx, v, 1);
    asm_define_label(ctx, l, 1);
    EXPECT_TRUE(asm_symbol_readable(ctx, v));
    // Only the pass number moves here. The variable's stamp of 0 no longer matches, whereas the
    // label needs no match, so code ahead of a label can use the value found in the pass before.
    ctx->pass = 1;
    EXPECT_FALSE(asm_symbol_readable(ctx, v));
    EXPECT_TRUE(asm_symbol_readable(ctx, l)) << "a label keeps its previous-pass value";
}

// Unset takes away readability by clearing the defined state and nothing else. A label is refused
// with an error and stays readable, and a name that was never defined is passed over in silence.
TEST_F(Symbols, UnsetRules)
{
    Symbol *label = asm_symbol_get(ctx, "label");
    Symbol *var = asm_symbol_get(ctx, "var");
    Symbol *never = asm_symbol_get(ctx, "never");
    asm_define_label(ctx, label, 4);
    asm_symbol_set(ctx, var, 9);
    start_capture();
    asm_symbol_unset(ctx, label);
    asm_symbol_unset(ctx, var);
    asm_symbol_unset(ctx, never);
    EXPECT_EQ(messages(), "t.asm:4: error: Cannot UNSET label which has not been SET\n");
    EXPECT_EQ(ctx->errors, 1);
    EXPECT_TRUE(asm_symbol_readable(ctx, label));
    EXPECT_FALSE(asm_symbol_readable(ctx, var));
    EXPECT_EQ(var->value, 9) << "the value and stamp stay";
    EXPECT_EQ(var->defined_pass, 0);
    EXPECT_EQ(never->flags, 0);
}

TEST_F(Symbols, CloseNamesAreOfferedForTheFirstFiftyUnknownNames)
{
    asm_define_label(ctx, asm_symbol_get(ctx, "cell"), 1);
    asm_symbol_get(ctx, "cel2");  // looked up, never defined: no candidate
    start_capture();
    // One call more than the limit: the 51st must add nothing, so the captured text is exactly
    // fifty notes.
    for (int i = 0; i < 51; ++i)
        asm_symbol_note_closest(ctx, "cel");
    std::string notes = messages();
    std::string one = "t.asm:4: note: did you mean 'cell'?\n";
    std::string fifty;
    for (int i = 0; i < 50; ++i)
        fifty += one;
    EXPECT_EQ(notes, fifty);
    EXPECT_EQ(ctx->errors, 0);
}

// All searches of an assembly share a budget of steps: once it is spent, a
// search offers nothing, even where a name is close.
TEST_F(Symbols, CloseNamesAreNotOfferedOnceTheSearchBudgetIsSpent)
{
    asm_define_label(ctx, asm_symbol_get(ctx, "cell"), 1);
    // Starting with the counter at its limit stands for an assembly whose earlier searches used up
    // the budget.
    ctx->name_search_steps = ASM_MAX_NAME_SEARCH_STEPS;
    start_capture();
    asm_symbol_note_closest(ctx, "cel");
    EXPECT_EQ(messages(), "");
    // With the counter back at zero the same query finds "cell", which shows that the budget alone
    // silenced the first call. The counter then rises above zero, as a search charges its steps to
    // the context.
    ctx->name_search_steps = 0;
    start_capture();
    asm_symbol_note_closest(ctx, "cel");
    EXPECT_EQ(messages(), "t.asm:4: note: did you mean 'cell'?\n");
    EXPECT_GT(ctx->name_search_steps, 0u);
}

}  // namespace

namespace {

// Once the assembly has ended, a symbol is found by a name a source writes
// where no scope is in force: a label, an `equ` or `set` name, a local label
// by its full name, or by its own while one scope alone has it; never by
// the key a local label is kept under.
TEST(SymbolValue, FoundByTheNamesASourceWrites)
{
    // Builds the stored key of main's local label, to show that asking for it yields no value.
    const std::string key = std::string("main") + ASM_SCOPE_MARK + ".done";
    spine::TempDir dir;
    spine::Options options;
    // Names that cannot be resolved are left out of the result rather than given a value: ".done"
    // because both main and other have one, the stored key, and "missing".
    options.symbols = {"main",  "main.done", "other.done", ".once",  "main.once",
                       "count", ".done",     key,          "missing"};
    spine::Result run = spine::assemble_text(" org 100h\n"
                                             "main: nop\n"
                                             ".done: nop\n"
                                             ".once: nop\n"
                                             "other: nop\n"
                                             ".done: ret\n"
                                             "count .set 3\n",
                                             options);
    ASSERT_EQ(run.errors, 0) << run.messages;
    // Each instruction takes one byte from 100h on, so main is 0x100, its .done 0x101, .once
    // 0x102, other 0x103 and the second .done 0x104. The value of other is not asked for and so
    // does not appear.
    const std::map<std::string, int32_t> expected = {
        {"main", 0x100},  {"main.done", 0x101}, {"other.done", 0x104},
        {".once", 0x102}, {"main.once", 0x102}, {"count", 3},
    };
    EXPECT_EQ(run.values, expected);
}

}  // namespace

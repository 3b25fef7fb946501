// zsim's runs: every kind of check, passing and failing, with the text a
// failure prints; the ends of a run; stubs and the CP/M BDOS.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "capture.h"
#include "param_name.h"
#include "zsim/run.h"

namespace {

// The code holds one check: the trap EDh FEh, a byte for the kind, then operands whose form
// depends on the kind, with words low byte first. In reg16_fail, kind 2 with register 2 and 01h
// C1h expects HL to be C101h. The C9h after it returns and ends the run.
struct CheckCase {
    const char *name;
    std::vector<uint8_t> code;  // at C000h, run with A=05h, HL=C100h, (C100h)=41h 42h 00h
    const char *failure;        // null: the check passes
};

// clang-format off
const CheckCase CHECK_CASES[] = {
    {"reg8_pass", {0xED, 0xFE, 1, 7, 0x05, 0xC9}, nullptr},
    {"reg8_fail", {0xED, 0xFE, 1, 7, 0x06, 0xC9}, "A: expected 06h, got 05h"},
    {"reg16_pass", {0xED, 0xFE, 2, 2, 0x00, 0xC1, 0xC9}, nullptr},
    {"reg16_fail", {0xED, 0xFE, 2, 2, 0x01, 0xC1, 0xC9}, "HL: expected C101h, got C100h"},
    {"flags_pass", {0xAF, 0xED, 0xFE, 3, 0x41, 0x40, 0xC9}, nullptr},
    {"flags_fail", {0xAF, 0xED, 0xFE, 3, 0x41, 0x01, 0xC9}, "flags ZC: expected -C, got Z-"},
    {"byte_pass", {0xED, 0xFE, 4, 0x00, 0xC1, 0x41, 0xC9}, nullptr},
    {"byte_fail", {0xED, 0xFE, 4, 0x01, 0xC1, 0x41, 0xC9}, "byte at C101h: expected 41h, got 42h"},
    {"word_pass", {0xED, 0xFE, 5, 0x00, 0xC1, 0x41, 0x42, 0xC9}, nullptr},
    {"word_fail", {0xED, 0xFE, 5, 0x00, 0xC1, 0x42, 0x41, 0xC9}, "word at C100h: expected 4142h, got 4241h"},
    {"bytes_pass", {0xED, 0xFE, 6, 0x00, 0xC1, 0x0A, 0xC0, 0x01, 0x00, 0xC9, 0x41}, nullptr},
    {"bytes_fail", {0xED, 0xFE, 6, 0x00, 0xC1, 0x0A, 0xC0, 0x02, 0x00, 0xC9, 0x41, 0x43},
     "bytes at C100h: expected 41 43, got 41 42"},
    {"text_pass", {0xED, 0xFE, 7, 0x00, 0xC1, 'A', 'B', 0, 0xC9}, nullptr},
    {"text_fail", {0xED, 0xFE, 7, 0x00, 0xC1, 'A', 'C', 0, 0xC9}, "text at C100h: expected \"AC\", got \"AB\""},
    {"unknown_kind", {0xED, 0xFE, 9, 0xC9}, "unknown check 09h"},
};
// clang-format on

class Checks : public ::testing::TestWithParam<CheckCase> {};

// Runs one case to its end and looks at the count of checks, the failure's text and its place. The
// run must return in failing cases too: a failed or unknown check is recorded and the program goes
// on after it.
TEST_P(Checks, PassOrSayWhatDiffers)
{
    const CheckCase &k = GetParam();
    LoadedProgram program;
    program.origin = 0xC000;
    program.bytes = k.code;
    // The size reaches C102h, so the zero that ends the text "AB" at C100h is part of the program.
    // The code of a case must stay below 100h bytes or the two data bytes would overwrite it.
    program.bytes.resize(0x103, 0);
    program.bytes[0x100] = 0x41;
    program.bytes[0x101] = 0x42;
    RunSettings settings;
    settings.sets = {{"a", 0x05}, {"hl", 0xC100}};
    auto m = std::make_unique<RunMachine>();
    ASSERT_TRUE(run_prepare(m.get(), program, settings, 0xC000));
    EXPECT_EQ(run_until_end(m.get()), RUN_RETURNED);
    EXPECT_EQ(m->checks, 1);
    if (k.failure) {
        ASSERT_EQ(m->failures.size(), 1u);
        EXPECT_EQ(m->failures[0].text, k.failure);
        // The flags cases begin with a one-byte xor a, which puts their trap at C001h; in the
        // others the trap comes first.
        EXPECT_EQ(m->failures[0].place,
                  k.code[0] == 0xED ? "C000h" : "C001h");  // the trap's address
    } else {
        // The message is evaluated only when the expectation fails, so failures[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(m->failures.empty()) << m->failures[0].text;
    }
}
INSTANTIATE_TEST_SUITE_P(Run, Checks, ::testing::ValuesIn(CHECK_CASES),
                         [](const auto &info) { return param_name(info.index, info.param.name); });

// No register is set, and whether the check passes is not looked at: only the time matters here.
// The ret takes 10 T-states, so more than that would be the trap's cost.
TEST(Run, ChecksCostNoTStates)
{
    LoadedProgram program;
    program.origin = 0xC000;
    program.bytes = {0xED, 0xFE, 1, 7, 0x05, 0xC9};  // check_a 5 / ret
    RunSettings settings;
    auto m = std::make_unique<RunMachine>();
    ASSERT_TRUE(run_prepare(m.get(), program, settings, 0xC000));
    run_until_end(m.get());
    EXPECT_EQ(m->cpu.tstates, 10u);  // the ret alone
}

// The stub stands in for a routine at 0A12h, where the program has no code. The time is the call's
// 17, the stub's own fixed cost and 10 for the final ret.
TEST(Run, StubSetsRegistersAndReturns)
{
    LoadedProgram program;
    program.origin = 0xC000;
    program.bytes = {0xCD, 0x12, 0x0A, 0xC9};  // call 0A12h / ret
    RunSettings settings;
    settings.stubs.push_back(RunStub{0x0A12, {{"a", 7}, {"de", 0x1234}}});
    auto m = std::make_unique<RunMachine>();
    ASSERT_TRUE(run_prepare(m.get(), program, settings, 0xC000));
    EXPECT_EQ(run_until_end(m.get()), RUN_RETURNED);
    EXPECT_EQ(m->cpu.reg.a, 7);
    EXPECT_EQ(m->cpu.reg.de, 0x1234);
    EXPECT_EQ(m->cpu.tstates, static_cast<uint64_t>(17 + RUN_STUB_TSTATES + 10));
}

// The push leaves SP two lower than at the start, so reaching 0000h is not taken for the program's
// return. The message names the jp at C001h, one byte after the push.
TEST(Run, JumpToTheSentinelWithAnotherStackIsNoReturn)
{
    LoadedProgram program;
    program.origin = 0xC000;
    program.bytes = {0xC5, 0xC3, 0x00, 0x00};  // push bc / jp 0
    RunSettings settings;
    auto m = std::make_unique<RunMachine>();
    ASSERT_TRUE(run_prepare(m.get(), program, settings, 0xC000));
    EXPECT_EQ(run_until_end(m.get()), RUN_ROM_JUMP);
    EXPECT_EQ(run_end_message(*m, RUN_ROM_JUMP), "jump into ROM at 0000h from C001h");
}

// The same code runs under both models. With CP/M, 8000h holds 0, so 1 is stored at 1000h and the
// ret is reached; with the TI-81, the store to 1000h ends the run before the ret.
TEST(Run, RomReadsAsFilterAndCpmIsAllRam)
{
    LoadedProgram program;
    program.origin = 0x0100;
    // ld a,(8000h) / inc a / ld (1000h),a / ret
    program.bytes = {0x3A, 0x00, 0x80, 0x3C, 0x32, 0x00, 0x10, 0xC9};
    RunSettings settings;
    settings.model = RUN_CPM;
    auto m = std::make_unique<RunMachine>();
    ASSERT_TRUE(run_prepare(m.get(), program, settings, 0x0100));
    EXPECT_EQ(run_until_end(m.get()), RUN_RETURNED);
    EXPECT_EQ(m->mem[0x1000], 0x01);
    // The word at 0006h, low byte first, is the address in the jump at 0005h, from which CP/M
    // programs learn where their memory ends.
    EXPECT_EQ(m->mem[6] | m->mem[7] << 8, RUN_CPM_TOP);

    program.origin = 0xC000;
    settings.model = RUN_TI81;
    // The machine is used a second time, so run_prepare must replace what the first run left in
    // it.
    ASSERT_TRUE(run_prepare(m.get(), program, settings, 0xC000));
    EXPECT_EQ(run_until_end(m.get()), RUN_ROM_WRITE);
    EXPECT_EQ(m->cpu.reg.a, 0x00);  // FFh read, plus one
    EXPECT_EQ(m->cpu.fault_address, 0x1000);
}

// Function 2 writes the character in E; function 0 ends the program, which counts as a return
// though no ret is run. The halt behind it would give another end if the call came back.
TEST(Run, CpmSystemResetEndsTheProgram)
{
    LoadedProgram program;
    program.origin = 0x0100;
    // ld e,'x' / ld c,2 / call 5 / ld c,0 / call 5 / halt
    program.bytes = {0x1E, 'x', 0x0E, 0x02, 0xCD, 0x05, 0x00, 0x0E, 0x00, 0xCD, 0x05, 0x00, 0x76};
    RunSettings settings;
    settings.model = RUN_CPM;
    auto m = std::make_unique<RunMachine>();
    std::string console = capture_written([&](FILE *stream) {
        settings.console = stream;
        ASSERT_TRUE(run_prepare(m.get(), program, settings, 0x0100));
        EXPECT_EQ(run_until_end(m.get()), RUN_RETURNED);
    });
    EXPECT_EQ(console, "x");
}

// Names are taken in either case. Setting one half of a pair keeps the other: ixh and then ixl
// build 1234h, and c alone leaves B at zero. The unknown name q, and im with 3, are refused with
// false.
TEST(Run, RegisterNames)
{
    CpuRegs r{};
    EXPECT_TRUE(run_set_register(&r, "ixh", 0x12));
    EXPECT_TRUE(run_set_register(&r, "IXL", 0x34));
    EXPECT_TRUE(run_set_register(&r, "af'", 0x5678));
    EXPECT_TRUE(run_set_register(&r, "c", 0x9A));
    EXPECT_EQ(r.ix, 0x1234);
    EXPECT_EQ(r.af2, 0x5678);
    EXPECT_EQ(r.bc, 0x009A);
    EXPECT_FALSE(run_set_register(&r, "q", 1));
    EXPECT_FALSE(run_set_register(&r, "im", 3));
}

}  // namespace

// The BDOS's text reaches the console stream while the program runs: at a
// breakpoint after the call it is there, however long the program goes
// on; a text that runs past FFFFh goes on from 0000h.
TEST(Run, CpmConsoleIsWrittenAsItComes)
{
    LoadedProgram program;
    program.origin = 0x0100;
    // ld de,FFFEh / ld c,9 / call 5 / nop (the breakpoint) / jp 0
    program.bytes = {0x11, 0xFE, 0xFF, 0x0E, 0x09, 0xCD, 0x05, 0x00, 0x00, 0xC3, 0x00, 0x00};
    RunSettings settings;
    settings.model = RUN_CPM;
    // The instructions before it take 3 + 2 + 3 bytes from 0100h, so the nop is at 0108h.
    settings.breakpoints = {RunBreak{0x0108}};
    auto m = std::make_unique<RunMachine>();
    std::string shown;
    std::string console = capture_written([&](FILE *stream) {
        settings.console = stream;
        ASSERT_TRUE(run_prepare(m.get(), program, settings, 0x0100));
        // The text is put in by hand because it lies outside the program's bytes. It covers the
        // start of memory, which does no harm as the run stops before jp 0. The $ ends the text
        // for function 9 and is not printed.
        m->mem[0xFFFE] = 'o', m->mem[0xFFFF] = 'k';
        m->mem[0x0000] = '!', m->mem[0x0001] = '$';
        EXPECT_EQ(run_until_end(m.get()), RUN_BREAKPOINT);
        std::fflush(stream);
        // Checked at the breakpoint, before the capture ends: the three characters of "ok!" must
        // be in the stream by then.
        EXPECT_EQ(std::ftell(stream), 3);
    });
    EXPECT_EQ(console, "ok!");
}

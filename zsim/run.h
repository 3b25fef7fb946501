// Running a routine or a test in one of zsim's two memory models, until it
// returns to its caller, halts, meets a breakpoint, or uses up its
// T-states; and the checks of a test file, which reach the simulator as
// the ED FE trap followed by the check's data.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zsim/cpu.h"
#include "zsim/load.h"

enum RunModel { RUN_TI81, RUN_CPM };
enum RunEnd {
    RUN_RETURNED,    // back at the sentinel return address (CP/M: at 0000h)
    RUN_HALTED,      // a HALT
    RUN_BREAKPOINT,  // at a breakpoint address
    RUN_LIMIT,       // the T-state limit
    RUN_ROM_JUMP,    // TI-81: execution reached the ROM space
    RUN_ROM_WRITE,   // TI-81: a write into the ROM space
    RUN_OFF_END,     // the program counter passed FFFFh
    RUN_STOPPED,     // an observer stopped the run (run_observed)
};

// The checks of a test file (check.inc's macros, whose bytes a unit test
// holds to these codes): the trap (CPU_TRAP_PREFIX, CPU_TRAP_OPCODE), then
// the kind of check and its data.
enum RunCheck {
    RUN_CHECK_REG8 = 1,   // db register code, value
    RUN_CHECK_REG16 = 2,  // db register code; dw value
    RUN_CHECK_FLAGS = 3,  // db mask, value
    RUN_CHECK_BYTE = 4,   // dw address; db value
    RUN_CHECK_WORD = 5,   // dw address, value
    RUN_CHECK_BYTES = 6,  // dw address, expected bytes' address, count
    RUN_CHECK_TEXT = 7,   // dw address; db text, 0
};
// The registers of the two register checks by their codes, and the flags
// by their bits in F, bit 7 first.
constexpr const char *RUN_REG8_NAMES[10] = {"B", "C", "D", "E", "H", "L", "F", "A", "I", "R"};
constexpr const char *RUN_REG16_NAMES[7] = {"BC", "DE", "HL", "SP", "AF", "IX", "IY"};
constexpr char RUN_FLAG_LETTERS[] = "SZYHXPNC";

// The ROM space of the TI-81 model and the address every run returns to.
constexpr uint32_t RUN_RAM_START = 0xC000;
constexpr uint16_t RUN_SENTINEL = 0x0000;
constexpr uint16_t RUN_CPM_ORIGIN = 0x0100;
constexpr uint16_t RUN_CPM_BDOS = 0x0005;
constexpr uint16_t RUN_CPM_TOP = 0xF000;
// A stub's cost: what the RET that ends it takes.
constexpr int RUN_STUB_TSTATES = 10;

struct RunAssign {
    std::string reg;  // register name as run_set_register takes it
    uint16_t value;
};
// A breakpoint: the run stops at its count-th arrival and every later one.
struct RunBreak {
    uint16_t address;
    uint32_t count = 1;
    uint32_t hits = 0;  // arrivals so far (the machine's copy counts)
};
// What RAM holds before the image is loaded.
enum RunFill { RUN_FILL_BYTE, RUN_FILL_RANDOM };
struct RunPoke {
    uint16_t address;
    std::vector<uint8_t> bytes;
};
struct RunStub {
    uint16_t address;
    std::vector<RunAssign> sets;
};
constexpr uint64_t RUN_DEFAULT_LIMIT = 100000000;
constexpr uint64_t RUN_NO_LIMIT = UINT64_MAX;
struct RunSettings {
    RunModel model = RUN_TI81;
    uint64_t limit = RUN_DEFAULT_LIMIT;
    FILE *console = nullptr;  // where the CP/M BDOS prints (null: standard output)
    uint16_t sp = 0x0000;     // before the sentinel is pushed
    std::vector<RunBreak> breakpoints;
    std::vector<RunStub> stubs;
    std::vector<RunAssign> sets;  // registers set before the start
    RunFill fill = RUN_FILL_BYTE;
    uint8_t fill_byte = 0;
    uint32_t fill_seed = 1;      // RUN_FILL_RANDOM: the same seed, the same bytes
    std::vector<RunPoke> pokes;  // bytes placed after the image, in order
};
struct RunFailure {
    std::string place;  // FILE:LINE of the check, or its address
    std::string text;
};
// The marks of RunMachine::watch: what the run loop looks at before the
// instruction at an address.
constexpr uint8_t RUN_WATCH_SPECIAL = 1;  // ROM space, a stub, the sentinel, the BDOS
constexpr uint8_t RUN_WATCH_BREAK = 2;
struct RunMachine {
    uint8_t mem[65536];
    uint8_t watch[65536];
    Cpu cpu;
    const LoadedProgram *program;
    const RunSettings *settings;
    std::vector<RunBreak> breaks;  // the settings' breakpoints, with their hits
    FILE *console;                 // where the CP/M BDOS prints, as it prints
    int console_last;              // the last byte it printed, or -1
    std::vector<RunFailure> failures;
    int checks;
    uint16_t last_pc;  // the instruction before the stop
    uint16_t stop_pc;
    uint16_t return_sp;  // SP once the routine has returned to the sentinel
};

// Register names: A F B C D E H L I R, AF BC DE HL IX IY SP PC, AF' BC' DE'
// HL', IXH IXL IYH IYL, IM IFF1 IFF2 (any case). False for another name
// and for a value beyond the register's largest (run_register_max).
bool run_set_register(CpuRegs *regs, const std::string &name, uint16_t value);
// The largest value a register takes (FFh, FFFFh, 2 for IM, 1 for IFF1
// and IFF2); -1 for a name that is no register.
int run_register_max(const std::string &name);
// A fresh machine with the program loaded and the registers at their start:
// false, with a message, when the image does not fit the model.
bool run_prepare(RunMachine *m, const LoadedProgram &program, const RunSettings &settings,
                 uint16_t start);
// Runs until an end; called again, it goes on from where the run stopped
// (a breakpoint at the address it goes on from is not met again at once).
RunEnd run_until_end(RunMachine *m);

// The bytes of an instruction a step keeps: the longest is 4, after a chain
// of DD and FD prefixes, which the core runs with it.
constexpr int RUN_STEP_BYTES = 8;
// What an observed run tells about each instruction it runs (stubs, the
// BDOS and the end of the run are no instructions).
struct RunStep {
    uint16_t pc;
    uint8_t bytes[RUN_STEP_BYTES];  // the instruction's bytes before it ran
    CpuRegs before;                 // the registers before it
    int tstates;
};
// An observer of a run: before each instruction, and after it with what it
// did (cpu.write_log holds the bytes it wrote, run_reads the ones it read); either
// returns true to stop the run there (RUN_STOPPED: before the instruction,
// or after it). `first` is the first instruction of this call.
struct RunObserver {
    void *user;
    bool (*before)(void *user, RunMachine *m, bool first);
    bool (*after)(void *user, RunMachine *m, const RunStep &step);
};
// The addresses of the data an instruction read (not its own bytes), found
// from its bytes and the registers before and after it; returns how many
// (at most 4).
int run_reads(const RunStep &step, const CpuRegs &after, uint16_t reads[4]);
// run_until_end with observers, for the trace, the debugger and the
// profile; a plain run pays nothing for them.
RunEnd run_observed(RunMachine *m, const std::vector<RunObserver> &observers);
// Places bytes in memory as --poke does: false, with a message, for an
// address in the TI-81 model's ROM space.
bool run_poke(RunMachine *m, const RunPoke &poke);
// The message of an end that is a failure (limit, ROM jump or write), with
// the T-states used and where it was; empty for the others.
std::string run_end_message(const RunMachine &m, RunEnd end);
// The registers and flags as zsim prints them, line by line.
std::string run_registers_text(const CpuRegs &r);

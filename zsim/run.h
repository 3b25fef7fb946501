// Running a routine or a test in one of zsim's two memory models, until it
// returns to its caller, halts, meets a breakpoint, or uses up its
// T-states; and the checks of a test file, which reach the simulator as
// the ED FE trap followed by the check's data.
#pragma once
#include <cstdint>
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
struct RunStub {
    uint16_t address;
    std::vector<RunAssign> sets;
};
struct RunSettings {
    RunModel model = RUN_TI81;
    uint64_t limit = 100000000;
    uint16_t sp = 0x0000;  // before the sentinel is pushed
    std::vector<uint16_t> breakpoints;
    std::vector<RunStub> stubs;
    std::vector<RunAssign> sets;  // registers set before the start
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
    std::string console;  // what the CP/M BDOS printed
    std::vector<RunFailure> failures;
    int checks;
    uint16_t last_pc;  // the instruction before the stop
    uint16_t stop_pc;
    uint16_t return_sp;  // SP once the routine has returned to the sentinel
};

// Register names: A F B C D E H L I R, AF BC DE HL IX IY SP PC, AF' BC' DE'
// HL', IXH IXL IYH IYL, IM IFF1 IFF2 (any case). False for another name.
bool run_set_register(CpuRegs *regs, const std::string &name, uint16_t value);
// A fresh machine with the program loaded and the registers at their start:
// false, with a message, when the image does not fit the model.
bool run_prepare(RunMachine *m, const LoadedProgram &program, const RunSettings &settings,
                 uint16_t start);
RunEnd run_until_end(RunMachine *m);
// The message of an end that is a failure (limit, ROM jump or write), with
// the T-states used and where it was; empty for the others.
std::string run_end_message(const RunMachine &m, RunEnd end);
// The registers and flags as zsim prints them, line by line.
std::string run_registers_text(const CpuRegs &r);

// zsim's trace: one line per instruction run, with its address, its source
// line, its disassembly, what it changed (registers and the memory it
// wrote) and the T-states so far; from one address to another, or for a
// number of instructions. The debugger shows its steps the same way.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "zsim/run.h"

struct Tracer {
    FILE *out = stdout;
    int32_t from = -1;           // the address tracing starts at (-1: the start)
    int32_t to = -1;             // the address whose instruction is the last traced (-1: none)
    uint64_t left = UINT64_MAX;  // lines still to be written
    bool active = false;
};

// What the instruction of a step changed: "A=05 F=-Z---P-- BC=0800", then
// each byte it wrote, "(C010)=05" (R and PC are left out).
std::string trace_changes(const RunMachine &m, const RunStep &step);
// The line of a step: T-states so far, address, FILE:LINE, disassembly
// and the changes.
std::string trace_line(const RunMachine &m, const RunStep &step);
// The observer that writes the trace.
RunObserver trace_observer(Tracer *tracer);

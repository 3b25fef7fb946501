// The Z80 core of zsim: every opcode, documented or not, with the flags'
// bits 3 and 5, the internal MEMPTR register, R, IFF1/IFF2, IM 0/1/2, HALT
// and the T-states of asm/z80/tstates.h. No interrupt is ever taken (zsim's
// machines have none), so EI, DI and IM only set their registers. Memory is
// one 64 KiB array that the core reads directly; writes below
// `write_floor` are refused (the run is told through `fault`); ports go
// through two callbacks.
#pragma once
#include <cstddef>
#include <cstdint>

// Flag bits of F.
constexpr uint8_t CPU_FLAG_C = 0x01;
constexpr uint8_t CPU_FLAG_N = 0x02;
constexpr uint8_t CPU_FLAG_P = 0x04;
constexpr uint8_t CPU_FLAG_X = 0x08;  // bit 3
constexpr uint8_t CPU_FLAG_H = 0x10;
constexpr uint8_t CPU_FLAG_Y = 0x20;  // bit 5
constexpr uint8_t CPU_FLAG_Z = 0x40;
constexpr uint8_t CPU_FLAG_S = 0x80;

struct CpuRegs {
    uint8_t a, f;
    uint16_t bc, de, hl, ix, iy, sp, pc;
    uint16_t af2, bc2, de2, hl2;  // the other set
    uint8_t i, r;                 // r: all 8 bits (bit 7 stays as last written)
    uint8_t iff1, iff2, im;
    uint8_t halted;
    uint16_t memptr;
};

// One memory write, as the optional log records it.
struct CpuWrite {
    uint16_t address;
    uint8_t value;
};

// The trap of zsim's checks: ED FE, an 8 T-state no-op on a Z80, sets
// `trapped`.
constexpr uint8_t CPU_TRAP_PREFIX = 0xED;
constexpr uint8_t CPU_TRAP_OPCODE = 0xFE;

// Why the core stopped an instruction short of its effect on memory.
constexpr int CPU_FAULT_NONE = 0;
constexpr int CPU_FAULT_WRITE = 1;  // a write below write_floor (dropped)

struct Cpu {
    CpuRegs reg;
    uint8_t *mem;          // 64 KiB, owned by the caller
    uint32_t write_floor;  // writes below this address are dropped and set fault
    uint64_t tstates;
    int fault;
    uint16_t fault_address;
    uint8_t trapped;  // set by the ED FE trap, cleared by the caller
    uint8_t (*port_in)(void *user, uint16_t port);
    void (*port_out)(void *user, uint16_t port, uint8_t value);
    void *user;
    CpuWrite *write_log;  // null, or room for the writes of one instruction (at most 4)
    size_t write_count;
};

// A core in its power-on state over the given memory: every register 0
// except AF and SP at FFFFh, interrupts off, IM 0.
void cpu_init(Cpu *cpu, uint8_t *memory);
// Runs one instruction, its prefixes included (in HALT: one 4 T-state
// wait); returns its T-states, also added to cpu->tstates.
int cpu_step(Cpu *cpu);

// The Z80 core (see cpu.h): one instruction per cpu_step, decoded by a
// switch per prefix group. DD and FD run the unprefixed decoder with IX or
// IY standing for HL; the T-states come from asm/z80/tstates.h, with the
// taken path of a conditional instruction from its *_TAKEN table.
#include "zsim/cpu.h"

#include <array>

#include "asm/z80/tstates.h"

namespace {

// Carries out Z80 instructions on the state held in a Cpu. cpu_step fetches the opcode, picks one
// of the exec functions by prefix, and adds the T-states that function returns to the running
// total. The exec functions share the small helpers below, which read operands through PC, route
// stores through wr and leave the flags in reg.f. Because operand fetches move PC, the order of
// the helper calls is part of each instruction's meaning. The flag names are short because nearly
// every operation builds F from them as a bit mask.
constexpr uint8_t FC = CPU_FLAG_C, FN = CPU_FLAG_N, FP = CPU_FLAG_P, FX = CPU_FLAG_X,
                  FH = CPU_FLAG_H, FY = CPU_FLAG_Y, FZ = CPU_FLAG_Z, FS = CPU_FLAG_S;
constexpr uint8_t FXY = FX | FY;

// S, Z and bits 3/5 of a result; the same with P as its parity.
constexpr std::array<uint8_t, 256> make_szxy(bool parity)
{
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        // S and bits 3 and 5 have the same positions in F as in the result, so they are copied by
        // a mask. Zero sets only Z here, and also P in the parity table, since no set bits counts
        // as even.
        int f = (v & (FS | FXY)) | (v == 0 ? FZ : 0);
        int bits = 0;
        for (int b = 0; b < 8; ++b)
            bits += (v >> b) & 1;
        if (parity && bits % 2 == 0)
            f |= FP;
        t[v] = static_cast<uint8_t>(f);
    }
    return t;
}
constexpr std::array<uint8_t, 256> SZXY = make_szxy(false);
constexpr std::array<uint8_t, 256> SZXYP = make_szxy(true);

inline uint8_t lo(uint16_t v) { return static_cast<uint8_t>(v); }
inline uint8_t hi(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
inline uint16_t word(uint8_t h, uint8_t l) { return static_cast<uint16_t>(h << 8 | l); }
inline uint8_t u8(int v) { return static_cast<uint8_t>(v); }
inline uint16_t u16(int v) { return static_cast<uint16_t>(v); }

// Only the low seven bits of R count; bit 7 keeps what LD R,A put there. So 0x7F goes to 0x00 and
// 0xFF goes to 0x80.
inline void count_m1(CpuRegs &r) { r.r = u8((r.r & 0x80) | ((r.r + 1) & 0x7F)); }

inline uint8_t rd(Cpu *c, uint16_t a) { return c->mem[a]; }
// The second address wraps, so a word read at 0xFFFF takes its high byte from 0x0000.
inline uint16_t rd16(Cpu *c, uint16_t a) { return word(c->mem[u16(a + 1)], c->mem[a]); }
inline void wr(Cpu *c, uint16_t a, uint8_t v)
{
    // The log entry is made before the floor check, so a refused store is logged too. There is no
    // bound check: cpu_step restarts the count for each step, and an instruction stores at most
    // two bytes, so the log needs room for two entries.
    if (c->write_log)
        c->write_log[c->write_count++] = CpuWrite{a, v};
    // A store below write_floor leaves memory unchanged and records a fault, but the instruction
    // still runs to its end. Only the first fault is kept, so fault_address names the earliest
    // refused store until the fault is cleared.
    if (a >= c->write_floor) {
        c->mem[a] = v;
    } else if (c->fault == CPU_FAULT_NONE) {
        c->fault = CPU_FAULT_WRITE;
        c->fault_address = a;
    }
}
inline void wr16(Cpu *c, uint16_t a, uint16_t v)
{
    wr(c, a, lo(v));
    wr(c, u16(a + 1), hi(v));
}
inline uint8_t imm(Cpu *c) { return c->mem[c->reg.pc++]; }
inline uint16_t imm16(Cpu *c)
{
    // The low byte comes first in memory and needs its own statement: C++ does not fix the order
    // in which two imm calls in one argument list would run.
    uint8_t l = imm(c);
    return word(imm(c), l);
}
inline void push(Cpu *c, uint16_t v)
{
    // The high byte is stored first, at the higher address, which is the reverse of wr16 and shows
    // in the order of the write log. SP wraps, so a push with SP at 0x0000 stores at 0xFFFF and
    // 0xFFFE.
    c->reg.sp = u16(c->reg.sp - 1);
    wr(c, c->reg.sp, hi(v));
    c->reg.sp = u16(c->reg.sp - 1);
    wr(c, c->reg.sp, lo(v));
}
inline uint16_t pop(Cpu *c)
{
    uint16_t v = rd16(c, c->reg.sp);
    c->reg.sp = u16(c->reg.sp + 2);
    return v;
}
inline uint8_t port_in(Cpu *c, uint16_t port)
{
    // With no handler installed, a port reads as 0xFF.
    return c->port_in ? c->port_in(c->user, port) : 0xFF;
}
inline void port_out(Cpu *c, uint16_t port, uint8_t v)
{
    if (c->port_out)
        c->port_out(c->user, port, v);
}

// Registers by their 3-bit code (B C D E H L - A); `x` stands for HL, so
// that under DD/FD codes 4 and 5 are the index register's halves.
inline uint8_t get_r(Cpu *c, int code, const uint16_t &x)
{
    CpuRegs &r = c->reg;
    switch (code) {
    case 0: return hi(r.bc);
    case 1: return lo(r.bc);
    case 2: return hi(r.de);
    case 3: return lo(r.de);
    case 4: return hi(x);
    case 5: return lo(x);
    // Code 6 means the (HL) operand in Z80 encodings and would fall through to A here, so callers
    // must deal with it before calling.
    default: return r.a;
    }
}
inline void set_r(Cpu *c, int code, uint16_t &x, uint8_t v)
{
    CpuRegs &r = c->reg;
    switch (code) {
    case 0: r.bc = word(v, lo(r.bc)); break;
    case 1: r.bc = word(hi(r.bc), v); break;
    case 2: r.de = word(v, lo(r.de)); break;
    case 3: r.de = word(hi(r.de), v); break;
    case 4: x = word(v, lo(x)); break;
    case 5: x = word(hi(x), v); break;
    default: r.a = v; break;
    }
}
// Register pairs by their 2-bit code: BC DE HL SP (or AF for push and pop).
inline uint16_t &pair_sp(Cpu *c, int code, uint16_t &x)
{
    CpuRegs &r = c->reg;
    // A reference is returned so that callers can both read and assign the pair. Code 3 is SP
    // here; the AF forms of push and pop have their own cases in exec_main.
    return code == 0 ? r.bc : code == 1 ? r.de : code == 2 ? x : r.sp;
}

inline bool condition(uint8_t f, int code)
{
    // The codes come in pairs that test one flag, clear then set: NZ Z, NC C, PO PE, P M.
    switch (code) {
    case 0: return !(f & FZ);
    case 1: return f & FZ;
    case 2: return !(f & FC);
    case 3: return f & FC;
    case 4: return !(f & FP);
    case 5: return f & FP;
    case 6: return !(f & FS);
    default: return f & FS;
    }
}

// ---- arithmetic and logic ------------------------------------------------
inline void alu(Cpu *c, int op, uint8_t v)
{
    CpuRegs &r = c->reg;
    int a = r.a, res;
    switch (op) {
    case 0:  // add
    case 1:  // adc
        // FC is bit 0, so the masked flag serves directly as the 0 or 1 to add.
        res = a + v + (op == 1 ? (r.f & FC) : 0);
        // The XOR of both operands and the result leaves the carry into each bit, and bit 4 of it
        // is H. Overflow needs operands of equal sign and a result of the other sign; bit 7 of
        // that test moves down five places to P. For example 0x7F + 0x01 gives 0x80 with S, H and
        // P set and no carry.
        r.f = u8(SZXY[res & 0xFF] | ((a ^ v ^ res) & FH) | (((a ^ res) & (v ^ res) & 0x80) >> 5) |
                 (res >> 8 & 1));
        r.a = u8(res);
        break;
    case 2:  // sub
    case 3:  // sbc
    case 7:  // cp
        res = a - v - (op == 3 ? (r.f & FC) : 0);
        // A borrow makes res negative, so bit 8 reads as 1: 0x10 - 0x20 is -0x10, which gives 0xF0
        // with carry. CP takes bits 3 and 5 from its operand instead of the difference, which is
        // why they are masked out of the table value first.
        r.f = u8((SZXY[res & 0xFF] & ~FXY) | ((op == 7 ? v : res) & FXY) | FN |
                 ((a ^ v ^ res) & FH) | (((a ^ v) & (a ^ res) & 0x80) >> 5) | (res >> 8 & 1));
        if (op != 7)
            r.a = u8(res);
        break;
    case 4:
        r.a = u8(a & v);
        // AND sets H, whereas XOR and OR below clear it; all three clear N and C.
        r.f = u8(SZXYP[r.a] | FH);
        break;
    case 5:
        r.a = u8(a ^ v);
        r.f = SZXYP[r.a];
        break;
    default:
        r.a = u8(a | v);
        r.f = SZXYP[r.a];
        break;
    }
}
inline uint8_t inc8(Cpu *c, uint8_t v)
{
    uint8_t res = u8(v + 1);
    // Carry survives INC. Overflow happens only on 0x7F to 0x80, and a half carry only when the
    // low digit rolls over to 0, so both can be read from the result.
    c->reg.f =
        u8((c->reg.f & FC) | SZXY[res] | (res == 0x80 ? FP : 0) | ((res & 0xF) == 0 ? FH : 0));
    return res;
}
inline uint8_t dec8(Cpu *c, uint8_t v)
{
    uint8_t res = u8(v - 1);
    // DEC tests the old value instead: 0x80 is the one that overflows, and a low digit of 0 is the
    // one that borrows.
    c->reg.f =
        u8((c->reg.f & FC) | FN | SZXY[res] | (v == 0x80 ? FP : 0) | ((v & 0xF) == 0 ? FH : 0));
    return res;
}
inline uint16_t add16(Cpu *c, uint16_t a, uint16_t b)
{
    int res = a + b;
    // ADD leaves S, Z and P as they were. H is the carry out of bit 11, found in bit 12 of the XOR
    // and moved down by eight: 0x0FFF + 0x0001 sets it.
    c->reg.f = u8((c->reg.f & (FS | FZ | FP)) | ((res >> 8) & FXY) | (((a ^ b ^ res) >> 8) & FH) |
                  (res >> 16));
    return u16(res);
}
inline uint16_t adc16(Cpu *c, uint16_t a, uint16_t b)
{
    int res = a + b + (c->reg.f & FC);
    // Unlike add16, this sets all the flags, with Z judged on the full 16 bits. The shift by 13
    // brings the overflow test from bit 15 down to P.
    c->reg.f =
        u8(((res >> 8) & (FS | FXY)) | ((res & 0xFFFF) ? 0 : FZ) | (((a ^ b ^ res) >> 8) & FH) |
           (((a ^ res) & (b ^ res) & 0x8000) >> 13) | ((res >> 16) & 1));
    return u16(res);
}
inline uint16_t sbc16(Cpu *c, uint16_t a, uint16_t b)
{
    int res = a - b - (c->reg.f & FC);
    // The same layout as adc16 with N set; overflow here needs operands of different sign and a
    // result whose sign differs from that of the first.
    c->reg.f = u8(FN | ((res >> 8) & (FS | FXY)) | ((res & 0xFFFF) ? 0 : FZ) |
                  (((a ^ b ^ res) >> 8) & FH) | (((a ^ b) & (a ^ res) & 0x8000) >> 13) |
                  ((res >> 16) & 1));
    return u16(res);
}
// The CB rotations and shifts by their 3-bit code: RLC RRC RL RR SLA SRA SLL SRL.
inline uint8_t rotate(Cpu *c, int op, uint8_t v)
{
    int carry, res;
    switch (op) {
    case 0:
        carry = v >> 7;
        res = v << 1 | carry;
        break;
    case 1:
        carry = v & 1;
        res = v >> 1 | carry << 7;
        break;
    case 2:
        carry = v >> 7;
        // The old carry enters at bit 0, so F must not be rewritten until res has been formed. The
        // bit shifted out past bit 7 is dropped by u8 at the end.
        res = v << 1 | (c->reg.f & FC);
        break;
    case 3:
        carry = v & 1;
        res = v >> 1 | (c->reg.f & FC) << 7;
        break;
    case 4:
        carry = v >> 7;
        res = v << 1;
        break;
    case 5:
        carry = v & 1;
        res = (v >> 1) | (v & 0x80);
        break;
    case 6:
        carry = v >> 7;
        // SLL differs from SLA only in shifting in a 1: 0x01 becomes 0x03.
        res = v << 1 | 1;
        break;
    default:
        carry = v & 1;
        res = v >> 1;
        break;
    }
    uint8_t out = u8(res);
    c->reg.f = u8(SZXYP[out] | carry);
    return out;
}
inline void bit_test(Cpu *c, int n, uint8_t v, uint8_t xy_source)
{
    int set = v & (1 << n);
    // P follows Z, and S can be set only by testing bit 7. Bits 3 and 5 come from a byte the
    // caller picks: the register itself, or the high byte of MEMPTR or of the indexed address for
    // a memory operand.
    c->reg.f = u8((c->reg.f & FC) | FH | (set ? 0 : FZ | FP) | (n == 7 && set ? FS : 0) |
                  (xy_source & FXY));
}
inline void daa(Cpu *c)
{
    CpuRegs &r = c->reg;
    int a = r.a, low = a & 0xF, diff = 0, carry = r.f & FC;
    // The correction is decided on the unadjusted A. After 0x15 + 0x27 = 0x3C only the low digit
    // is over 9, so 6 is added to give 0x42; 0x9A gets 0x66 and becomes 0x00 with carry. A carry
    // already set stays set.
    if (carry || a > 0x99) {
        diff = 0x60;
        carry = FC;
    }
    if ((r.f & FH) || low > 9)
        diff |= 6;
    int half;
    if (r.f & FN) {
        // After a subtraction H stays set only if taking 6 away borrows from the high digit, that
        // is, for a low digit below 6.
        half = (r.f & FH) && low < 6 ? FH : 0;
        r.a = u8(a - diff);
    } else {
        half = low > 9 ? FH : 0;
        r.a = u8(a + diff);
    }
    r.f = u8(SZXYP[r.a] | carry | half | (r.f & FN));
}

// ---- ED block instructions -------------------------------------------------
// op A0-BB: bits 3-4 step (0 inc, 1 dec, 2 inc repeat, 3 dec repeat), bits 0-1 kind.
int block(Cpu *c, int op, int t)
{
    CpuRegs &r = c->reg;
    int step = (op & 8) ? -1 : 1;
    // One call does one iteration. A repeating form moves PC back onto its own ED prefix, so the
    // next cpu_step fetches it again, and R and the T-states count for every iteration.
    bool repeat = op & 0x10;
    bool again = false;
    uint8_t b;
    switch (op & 3) {
    case 0: {  // ldi ldd ldir lddr
        uint8_t v = rd(c, r.hl);
        wr(c, r.de, v);
        r.hl = u16(r.hl + step);
        r.de = u16(r.de + step);
        // BC is lowered before it is tested, so starting with BC at 0 wraps to 0xFFFF and LDIR
        // moves 65536 bytes.
        r.bc = u16(r.bc - 1);
        // Bits 3 and 5 of F come from the copied byte plus A: bit 3 of the sum goes to X, and bit
        // 1 goes to Y by the shift of four.
        int n = v + r.a;
        r.f = u8((r.f & (FS | FZ | FC)) | (r.bc ? FP : 0) | (n & FX) | ((n << 4) & FY));
        again = repeat && r.bc;
        break;
    }
    case 1: {  // cpi cpd cpir cpdr
        uint8_t v = rd(c, r.hl);
        int res = r.a - v;
        int half = (r.a ^ v ^ res) & FH;
        // The undocumented flag bits come from the difference less the half borrow, while S and Z
        // use the plain difference. Carry is untouched.
        int n = res - (half ? 1 : 0);
        r.hl = u16(r.hl + step);
        r.bc = u16(r.bc - 1);
        r.memptr = u16(r.memptr + step);
        r.f = u8((r.f & FC) | FN | (SZXY[res & 0xFF] & (FS | FZ)) | half | (r.bc ? FP : 0) |
                 (n & FX) | ((n << 4) & FY));
        again = repeat && r.bc && !(r.f & FZ);
        break;
    }
    case 2: {  // ini ind inir indr
        // Input uses BC before B is lowered, both for MEMPTR and for the port address; the output
        // case lowers B first, so its port sees the new value.
        r.memptr = u16(r.bc + step);
        uint8_t v = port_in(c, r.bc);
        wr(c, r.hl, v);
        b = u8(hi(r.bc) - 1);
        r.bc = word(b, lo(r.bc));
        r.hl = u16(r.hl + step);
        // The sum that decides H and C uses C moved one step and cut to eight bits. Output uses L
        // after HL has moved, so there the flags must follow the update of HL.
        int k = v + ((lo(r.bc) + step) & 0xFF);
        r.f = u8(SZXY[b] | ((v & 0x80) ? FN : 0) | (k > 255 ? FH | FC : 0) |
                 (SZXYP[(k & 7) ^ b] & FP));
        // B is tested after the decrement, so a start value of 0 gives 256 iterations.
        again = repeat && b;
        break;
    }
    default: {  // outi outd otir otdr
        uint8_t v = rd(c, r.hl);
        b = u8(hi(r.bc) - 1);
        r.bc = word(b, lo(r.bc));
        r.memptr = u16(r.bc + step);
        port_out(c, r.bc, v);
        r.hl = u16(r.hl + step);
        int k = v + lo(r.hl);
        r.f = u8(SZXY[b] | ((v & 0x80) ? FN : 0) | (k > 255 ? FH | FC : 0) |
                 (SZXYP[(k & 7) ^ b] & FP));
        again = repeat && b;
        break;
    }
    }
    if (!again)
        return t;
    // Both bytes of the instruction have been fetched, so going back two lands on the ED prefix.
    // Only the copy and compare forms then set MEMPTR to the address after it; input and output
    // keep the value set above.
    r.pc = u16(r.pc - 2);
    if ((op & 3) < 2)
        r.memptr = u16(r.pc + 1);
    return Z80_T_ED_TAKEN[op];
}

int exec_ed(Cpu *c)
{
    CpuRegs &r = c->reg;
    // The opcode after the prefix is a second opcode fetch and counts in R; cpu_step has counted
    // the prefix.
    count_m1(r);
    int op = imm(c);
    int t = Z80_T_ED[op];
    // Selects A0-A3, A8-AB, B0-B3 and B8-BB, the only codes that block handles.
    if (op >= 0xA0 && op < 0xC0 && (op & 7) < 4)
        return block(c, op, t);
    // Outside 40-7F the remaining codes do nothing but take their time from the table. The trap
    // opcode also sets trapped and leaves it to the caller to act on it.
    if (op < 0x40 || op >= 0x80) {
        if (op == CPU_TRAP_OPCODE)
            c->trapped = 1;
        return t;
    }
    int y = (op >> 3) & 7;
    switch (op & 7) {
    case 0: {
        uint8_t v = port_in(c, r.bc);
        // Code 6 has no register: the byte is read and sets the flags, then is dropped. The
        // matching output below sends 0.
        if (y != 6)
            set_r(c, y, r.hl, v);
        r.memptr = u16(r.bc + 1);  // from BC as the read left it, as libz80ex has it
        r.f = u8((r.f & FC) | SZXYP[v]);
        break;
    }
    case 1:
        port_out(c, r.bc, y == 6 ? 0 : get_r(c, y, r.hl));
        r.memptr = u16(r.bc + 1);
        break;
    case 2: {
        uint16_t v = pair_sp(c, y >> 1, r.hl);
        // MEMPTR needs the old HL, so it is set before the result replaces it. The upper bits of y
        // pick the pair and its low bit picks ADC over SBC: ED 42 is SBC HL,BC and ED 4A is ADC
        // HL,BC.
        r.memptr = u16(r.hl + 1);
        r.hl = (y & 1) ? adc16(c, r.hl, v) : sbc16(c, r.hl, v);
        break;
    }
    case 3: {
        uint16_t nn = imm16(c);
        uint16_t &pair = pair_sp(c, y >> 1, r.hl);
        if (y & 1)
            pair = rd16(c, nn);
        else
            wr16(c, nn, pair);
        r.memptr = u16(nn + 1);
        break;
    }
    case 4: {
        // NEG is done as 0 - A, so alu supplies the flags: 0x01 becomes 0xFF with carry, 0x00
        // stays 0 without it, and 0x80 stays 0x80 with P set.
        uint8_t v = r.a;
        r.a = 0;
        alu(c, 2, v);
        break;
    }
    case 5:
        // All eight codes of this column behave alike: return and restore IFF1 from IFF2.
        r.pc = pop(c);
        r.memptr = r.pc;
        r.iff1 = r.iff2;
        break;
    case 6: {
        constexpr uint8_t MODES[4] = {0, 0, 1, 2};
        r.im = MODES[y & 3];
        break;
    }
    default:
        switch (y) {
        case 0: r.i = r.a; break;
        case 1: r.r = r.a; break;
        case 2:
        case 3:
            r.a = y == 2 ? r.i : r.r;
            // P shows IFF2 here, not parity, which is how a program can read the interrupt state.
            r.f = u8((r.f & FC) | SZXY[r.a] | (r.iff2 ? FP : 0));
            break;
        case 4:
        case 5: {
            uint8_t m = rd(c, r.hl);
            uint8_t out;
            // The three low digits rotate through A and memory. With A = 0x12 and (HL) = 0x34, RRD
            // leaves A = 0x14 and memory 0x23, while RLD leaves A = 0x13 and memory 0x42.
            if (y == 4) {
                out = u8((r.a << 4) | (m >> 4));
                r.a = u8((r.a & 0xF0) | (m & 0xF));
            } else {
                out = u8((m << 4) | (r.a & 0xF));
                r.a = u8((r.a & 0xF0) | (m >> 4));
            }
            wr(c, r.hl, out);
            r.f = u8((r.f & FC) | SZXYP[r.a]);
            r.memptr = u16(r.hl + 1);
            break;
        }
        default: break;
        }
        break;
    }
    return t;
}

int exec_cb(Cpu *c)
{
    CpuRegs &r = c->reg;
    count_m1(r);
    int op = imm(c);
    int z = op & 7, y = (op >> 3) & 7;
    uint8_t v = z == 6 ? rd(c, r.hl) : get_r(c, z, r.hl);
    uint8_t out;
    switch (op >> 6) {
    case 0: out = rotate(c, y, v); break;
    // BIT changes only flags, so it returns before the write-back. For (HL), bits 3 and 5 show the
    // high byte of MEMPTR left by an earlier instruction.
    case 1: bit_test(c, y, v, z == 6 ? hi(r.memptr) : v); return Z80_T_CB[op];
    case 2: out = u8(v & ~(1 << y)); break;
    default: out = u8(v | (1 << y)); break;
    }
    if (z == 6)
        wr(c, r.hl, out);
    else
        set_r(c, z, r.hl, out);
    return Z80_T_CB[op];
}

// DD CB d op and FD CB d op: d and op are read as data, not opcodes.
int exec_index_cb(Cpu *c, uint16_t x)
{
    CpuRegs &r = c->reg;
    // The displacement is signed and comes before the opcode: with x = 0x8000 and d = 0xFE the
    // address is 0x7FFE. R is not counted here, since cpu_step has counted both the prefix and the
    // CB.
    uint16_t address = u16(x + static_cast<int8_t>(imm(c)));
    int op = imm(c);
    int z = op & 7, y = (op >> 3) & 7;
    r.memptr = address;
    uint8_t v = rd(c, address);
    uint8_t out;
    switch (op >> 6) {
    case 0: out = rotate(c, y, v); break;
    case 1: bit_test(c, y, v, hi(address)); return Z80_T_INDEX_CB[op];
    case 2: out = u8(v & ~(1 << y)); break;
    default: out = u8(v | (1 << y)); break;
    }
    wr(c, address, out);
    // Every form works on memory; a code other than 6 also copies the result to a register. r.hl
    // is passed so that codes 4 and 5 mean the real H and L, not the halves of the index register.
    if (z != 6)
        set_r(c, z, r.hl, out);
    return Z80_T_INDEX_CB[op];
}

// The address of the (HL) operand: HL, or the index register plus the
// displacement that follows the opcode.
inline uint16_t operand_address(Cpu *c, const uint16_t &x, bool indexed)
{
    if (!indexed)
        return x;
    // Reading the displacement moves PC, so an instruction must call this once only, and before it
    // reads any immediate that follows.
    uint16_t a = u16(x + static_cast<int8_t>(imm(c)));
    c->reg.memptr = a;
    return a;
}

// One unprefixed opcode, with x standing for HL (IX or IY when indexed).
template <bool indexed>
inline __attribute__((always_inline)) int exec_main(Cpu *c, int op, uint16_t &x)
{
    CpuRegs &r = c->reg;
    // indexed is a template constant, so the choice of tables and operand form is settled at
    // compile time for each of the two decoders.
    const Z80Table &times = indexed ? Z80_T_INDEX : Z80_T_MAIN;
    const Z80Table &taken = indexed ? Z80_T_INDEX_TAKEN : Z80_T_MAIN_TAKEN;
    int t = times[op];
    int y = (op >> 3) & 7, z = op & 7;

    if (op >= 0x40 && op < 0x80) {
        if (op == 0x76) {
            r.halted = 1;  // PC stays on the HALT (an interrupt would end it; zsim takes none)
            r.pc = u16(r.pc - 1);
        } else if (z == 6) {
            // When the other operand is in memory, codes 4 and 5 mean H and L even under a prefix:
            // DD 66 d loads H from (IX+d). Only the register-to-register case below uses x for
            // them.
            set_r(c, y, r.hl, rd(c, operand_address(c, x, indexed)));
        } else if (y == 6) {
            uint16_t a = operand_address(c, x, indexed);
            wr(c, a, get_r(c, z, r.hl));
        } else {
            set_r(c, y, x, get_r(c, z, x));
        }
        return t;
    }
    if (op >= 0x80 && op < 0xC0) {
        // y is the operation number that alu expects, so the eight operations need no cases of
        // their own here.
        alu(c, y, z == 6 ? rd(c, operand_address(c, x, indexed)) : get_r(c, z, x));
        return t;
    }
    switch (op) {
    case 0x00: break;
    case 0x01:
    case 0x11:
    case 0x21:
    case 0x31: pair_sp(c, y >> 1, x) = imm16(c); break;
    case 0x02:
    case 0x12: {
        uint16_t a = op == 0x02 ? r.bc : r.de;
        wr(c, a, r.a);
        // Stores from A put A in the high byte of MEMPTR and the low address byte plus one,
        // without carry, in the low byte; the loads below use the full address plus one.
        r.memptr = word(r.a, u8(a + 1));
        break;
    }
    case 0x0A:
    case 0x1A: {
        uint16_t a = op == 0x0A ? r.bc : r.de;
        r.a = rd(c, a);
        r.memptr = u16(a + 1);
        break;
    }
    case 0x22: {
        uint16_t nn = imm16(c);
        wr16(c, nn, x);
        r.memptr = u16(nn + 1);
        break;
    }
    case 0x2A: {
        uint16_t nn = imm16(c);
        x = rd16(c, nn);
        r.memptr = u16(nn + 1);
        break;
    }
    case 0x32: {
        uint16_t nn = imm16(c);
        wr(c, nn, r.a);
        r.memptr = word(r.a, u8(nn + 1));
        break;
    }
    case 0x3A: {
        uint16_t nn = imm16(c);
        r.a = rd(c, nn);
        r.memptr = u16(nn + 1);
        break;
    }
    case 0x03:
    case 0x13:
    case 0x23:
    case 0x33: {
        uint16_t &p = pair_sp(c, y >> 1, x);
        p = u16(p + 1);
        break;
    }
    case 0x0B:
    case 0x1B:
    case 0x2B:
    case 0x3B: {
        uint16_t &p = pair_sp(c, y >> 1, x);
        p = u16(p - 1);
        break;
    }
    case 0x04:
    case 0x0C:
    case 0x14:
    case 0x1C:
    case 0x24:
    case 0x2C:
    case 0x3C: set_r(c, y, x, inc8(c, get_r(c, y, x))); break;
    case 0x05:
    case 0x0D:
    case 0x15:
    case 0x1D:
    case 0x25:
    case 0x2D:
    case 0x3D: set_r(c, y, x, dec8(c, get_r(c, y, x))); break;
    case 0x34:
    case 0x35: {
        uint16_t a = operand_address(c, x, indexed);
        uint8_t v = rd(c, a);
        wr(c, a, op == 0x34 ? inc8(c, v) : dec8(c, v));
        break;
    }
    case 0x06:
    case 0x0E:
    case 0x16:
    case 0x1E:
    case 0x26:
    case 0x2E:
    case 0x3E: set_r(c, y, x, imm(c)); break;
    case 0x36: {
        uint16_t a = operand_address(c, x, indexed);
        // The address was worked out in its own statement because, in the indexed form, the
        // displacement precedes the immediate byte.
        wr(c, a, imm(c));
        break;
    }
    case 0x07:
        r.a = u8(r.a << 1 | r.a >> 7);
        // The old bit 7 has just landed in bit 0, which is where carry lives in F, so one mask
        // picks up carry and bits 3 and 5.
        r.f = u8((r.f & (FS | FZ | FP)) | (r.a & (FXY | FC)));
        break;
    case 0x0F:
        // Carry is the old bit 0 and must be saved before A rotates; bits 3 and 5 come from the
        // new A and are added afterwards.
        r.f = u8((r.f & (FS | FZ | FP)) | (r.a & FC));
        r.a = u8(r.a >> 1 | r.a << 7);
        r.f = u8(r.f | (r.a & FXY));
        break;
    case 0x17: {
        int carry = r.a >> 7;
        // The old carry goes into A before F is rewritten with the new one.
        r.a = u8(r.a << 1 | (r.f & FC));
        r.f = u8((r.f & (FS | FZ | FP)) | (r.a & FXY) | carry);
        break;
    }
    case 0x1F: {
        int carry = r.a & 1;
        r.a = u8(r.a >> 1 | (r.f & FC) << 7);
        r.f = u8((r.f & (FS | FZ | FP)) | (r.a & FXY) | carry);
        break;
    }
    case 0x08: {
        uint16_t af = word(r.a, r.f);
        r.a = hi(r.af2);
        r.f = lo(r.af2);
        r.af2 = af;
        break;
    }
    case 0x09:
    case 0x19:
    case 0x29:
    case 0x39:
        r.memptr = u16(x + 1);
        x = add16(c, x, pair_sp(c, y >> 1, x));
        break;
    case 0x10: {
        // The displacement is fetched even if the jump is not taken, so that PC passes it. It
        // counts from the next instruction: at 0x8000, d = 0xFE jumps back to 0x8000. B at 0 wraps
        // to 255 and jumps; no flags change.
        int8_t d = static_cast<int8_t>(imm(c));
        r.bc = word(u8(hi(r.bc) - 1), lo(r.bc));
        if (hi(r.bc)) {
            r.pc = u16(r.pc + d);
            r.memptr = r.pc;
            t = taken[op];
        }
        break;
    }
    case 0x18:
    case 0x20:
    case 0x28:
    case 0x30:
    case 0x38: {
        int8_t d = static_cast<int8_t>(imm(c));
        // The four conditional codes have y from 4 to 7, mapped to NZ, Z, NC and C. JR without a
        // condition always jumps, so its time is already in the main table.
        if (op == 0x18 || condition(r.f, y - 4)) {
            r.pc = u16(r.pc + d);
            r.memptr = r.pc;
            if (op != 0x18)
                t = taken[op];
        }
        break;
    }
    case 0x27: daa(c); break;
    case 0x2F:
        r.a = u8(~r.a);
        r.f = u8((r.f & (FS | FZ | FP | FC)) | FH | FN | (r.a & FXY));
        break;
    case 0x37: r.f = u8((r.f & (FS | FZ | FP)) | (r.a & FXY) | FC); break;
    // The old carry moves to H while C is inverted, so exactly one of the two is set afterwards.
    case 0x3F: r.f = u8((r.f & (FS | FZ | FP)) | (r.a & FXY) | ((r.f & FC) ? FH : FC)); break;
    case 0xC0:
    case 0xC8:
    case 0xD0:
    case 0xD8:
    case 0xE0:
    case 0xE8:
    case 0xF0:
    case 0xF8:
        // When the condition fails, SP, PC and MEMPTR stay as they are and the shorter time
        // applies.
        if (condition(r.f, y)) {
            r.pc = pop(c);
            r.memptr = r.pc;
            t = taken[op];
        }
        break;
    case 0xC9:
        r.pc = pop(c);
        r.memptr = r.pc;
        break;
    case 0xC1:
    case 0xD1:
    case 0xE1: pair_sp(c, y >> 1, x) = pop(c); break;
    case 0xF1: {
        uint16_t v = pop(c);
        r.a = hi(v);
        r.f = lo(v);
        break;
    }
    case 0xC5:
    case 0xD5:
    case 0xE5: push(c, pair_sp(c, y >> 1, x)); break;
    case 0xF5: push(c, word(r.a, r.f)); break;
    case 0xC2:
    case 0xCA:
    case 0xD2:
    case 0xDA:
    case 0xE2:
    case 0xEA:
    case 0xF2:
    case 0xFA:
    case 0xC3: {
        uint16_t nn = imm16(c);
        // MEMPTR takes the target whether or not the jump is made; the calls below do the same.
        r.memptr = nn;
        if (op == 0xC3 || condition(r.f, y))
            r.pc = nn;
        break;
    }
    case 0xC4:
    case 0xCC:
    case 0xD4:
    case 0xDC:
    case 0xE4:
    case 0xEC:
    case 0xF4:
    case 0xFC:
    case 0xCD: {
        uint16_t nn = imm16(c);
        r.memptr = nn;
        if (op == 0xCD || condition(r.f, y)) {
            // imm16 has moved PC past the operand by now, so the pushed value is the return
            // address.
            push(c, r.pc);
            r.pc = nn;
            if (op != 0xCD)
                t = taken[op];
        }
        break;
    }
    case 0xC6:
    case 0xCE:
    case 0xD6:
    case 0xDE:
    case 0xE6:
    case 0xEE:
    case 0xF6:
    case 0xFE: alu(c, y, imm(c)); break;
    case 0xC7:
    case 0xCF:
    case 0xD7:
    case 0xDF:
    case 0xE7:
    case 0xEF:
    case 0xF7:
    case 0xFF:
        push(c, r.pc);
        // The target is encoded in the opcode: 0xFF has y = 7 and goes to 0x0038.
        r.pc = u16(y * 8);
        r.memptr = r.pc;
        break;
    case 0xD3: {
        uint8_t n = imm(c);
        // A supplies the upper half of the 16-bit port address as well as the data.
        port_out(c, word(r.a, n), r.a);
        r.memptr = word(r.a, u8(n + 1));
        break;
    }
    case 0xDB: {
        // The port is formed from A before the read replaces A.
        uint16_t port = word(r.a, imm(c));
        r.memptr = u16(port + 1);
        r.a = port_in(c, port);
        break;
    }
    case 0xD9: {
        // EXX and EX DE,HL name r.hl and not x, so a DD or FD prefix leaves IX and IY out of the
        // exchange.
        uint16_t t1 = r.bc, t2 = r.de, t3 = r.hl;
        r.bc = r.bc2;
        r.de = r.de2;
        r.hl = r.hl2;
        r.bc2 = t1;
        r.de2 = t2;
        r.hl2 = t3;
        break;
    }
    case 0xE3: {
        // The old word must be read before x is stored over it. SP does not move.
        uint16_t v = rd16(c, r.sp);
        wr16(c, r.sp, x);
        x = v;
        r.memptr = v;
        break;
    }
    // Despite its usual notation JP (HL), the jump goes to the value of the register and reads no
    // memory.
    case 0xE9: r.pc = x; break;
    case 0xEB: {
        uint16_t v = r.de;
        r.de = r.hl;
        r.hl = v;
        break;
    }
    case 0xF3: r.iff1 = r.iff2 = 0; break;
    case 0xFB: r.iff1 = r.iff2 = 1; break;
    case 0xF9: r.sp = x; break;
    // Only the prefix bytes CB, DD, ED and FD get here, and cpu_step takes those out beforehand.
    default: break;
    }
    return t;
}

// Kept out of line, so that the unprefixed decoder stays the hot path.
__attribute__((noinline)) int exec_index(Cpu *c, int op, uint16_t &x)
{
    return exec_main<true>(c, op, x);
}

}  // namespace

// Resets the whole Cpu, so port handlers, write log and write floor must be set after this call.
// The memory is used in place through the pointer: it must outlive the Cpu and cover all 65536
// addresses, since reads are not range checked.
void cpu_init(Cpu *cpu, uint8_t *memory)
{
    *cpu = Cpu{};
    cpu->mem = memory;
    cpu->reg.a = cpu->reg.f = 0xFF;
    cpu->reg.sp = 0xFFFF;
}

int cpu_step(Cpu *c)
{
    CpuRegs &r = c->reg;
    // The log holds the stores of the latest step only, so a caller must read it before stepping
    // again.
    if (c->write_log)
        c->write_count = 0;
    int t;
    if (r.halted) {
        // A halted CPU goes on counting R and time, 4 T-states a step, but fetches nothing.
        // Nothing in the step clears halted.
        count_m1(r);
        t = 4;
    } else {
        count_m1(r);
        int op = imm(c);
        if (op == 0xCB) {
            t = exec_cb(c);
        } else if (op == 0xED) {
            t = exec_ed(c);
        } else if (op != 0xDD && op != 0xFD) {
            t = exec_main<false>(c, op, r.hl);
        } else {
            // A chain of DD and FD prefixes: the last one counts, each one
            // before it takes 4 T-states; before ED the prefix does nothing.
            t = 0;
            for (;;) {
                // The index register is chosen afresh for each prefix, so DD FD 21 loads IY and
                // takes 4 T-states more than FD 21 alone.
                uint16_t &x = op == 0xDD ? r.ix : r.iy;
                count_m1(r);
                int next = imm(c);
                if (next == 0xDD || next == 0xFD) {
                    t += 4;
                    op = next;
                    continue;
                }
                // Only this case adds time for the prefix, because exec_ed returns the time of a
                // plain ED instruction; the indexed functions return times that need no addition
                // here.
                if (next == 0xED)
                    t += 4 + exec_ed(c);
                else if (next == 0xCB)
                    t += exec_index_cb(c, x);
                else
                    t += exec_index(c, next, x);
                break;
            }
        }
    }
    c->tstates += static_cast<uint64_t>(t);
    return t;
}

// Running routines and tests (see run.h). The machine is a 64 KiB array:
// in the TI-81 model the ROM space reads as FFh, refuses writes and may not
// be executed except where a stub stands in for a ROM routine; in the CP/M
// model all of it is RAM, with a BDOS at 0005h. A table marks the addresses
// where the run loop must look before the next instruction.
#include "zsim/run.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>

#include "asm/z80/tstates.h"
#include "zsim/disasm.h"

namespace {

// The formats that end in %s take at_line's text there, which is either " (FILE:LINE)" or empty,
// so no space stands before that %s.
constexpr const char *MSG_NOT_IN_RAM =
    "zsim: the image (%04Xh-%04Xh) does not fit in RAM (C000h-FFFFh)\n";
constexpr const char *MSG_NOT_AT_TPA = "zsim: a CP/M program starts at 0100h, not at %04Xh\n";
constexpr const char *MSG_LIMIT = "T-state limit of %llu reached at %04Xh%s";
constexpr const char *MSG_ROM_JUMP = "jump into ROM at %04Xh from %04Xh%s";
constexpr const char *MSG_ROM_WRITE = "write into ROM at %04Xh by the instruction at %04Xh%s";
constexpr const char *MSG_OFF_END = "ran off the end of memory after the instruction at %04Xh%s";
constexpr const char *MSG_POKE_ROM = "zsim: --poke: %04Xh is in the ROM space (0000h-BFFFh)\n";
// Each * takes a digit count ahead of its value: 2 for the 8-bit check and 4 for the 16-bit one.
constexpr const char *MSG_CHECK_REG = "%s: expected %0*Xh, got %0*Xh";
constexpr const char *MSG_CHECK_FLAGS = "flags %s: expected %s, got %s";
constexpr const char *MSG_CHECK_BYTE = "byte at %04Xh: expected %02Xh, got %02Xh";
constexpr const char *MSG_CHECK_WORD = "word at %04Xh: expected %04Xh, got %04Xh";
constexpr const char *MSG_CHECK_BYTES = "bytes at %04Xh: expected %s, got %s";
constexpr const char *MSG_CHECK_TEXT = "text at %04Xh: expected \"%s\", got \"%s\"";
constexpr const char *MSG_CHECK_UNKNOWN = "unknown check %02Xh";

// Falls back to the bare address when the program has no line for it, so a recorded failure is
// never left without a place.
std::string place(const RunMachine &m, uint16_t address)
{
    std::string line = load_line_of(*m.program, address);
    if (!line.empty())
        return line;
    char text[16];
    std::snprintf(text, sizeof text, "%04Xh", address);
    return text;
}
std::string at_line(const RunMachine &m, uint16_t address)
{
    std::string line = load_line_of(*m.program, address);
    return line.empty() ? line : " (" + line + ")";
}

// The codes follow the order of RUN_REG8_NAMES, where F (6) comes before A (7). run_check brings
// the code below 10 first, so the default case is code 9, R.
uint8_t reg8(const CpuRegs &r, int code)
{
    switch (code) {
    case 0: return static_cast<uint8_t>(r.bc >> 8);
    case 1: return static_cast<uint8_t>(r.bc);
    case 2: return static_cast<uint8_t>(r.de >> 8);
    case 3: return static_cast<uint8_t>(r.de);
    case 4: return static_cast<uint8_t>(r.hl >> 8);
    case 5: return static_cast<uint8_t>(r.hl);
    case 6: return r.f;
    case 7: return r.a;
    case 8: return r.i;
    default: return r.r;
    }
}
// The order must stay that of RUN_REG16_NAMES, and the code must be below 7. AF is put together
// here because A and F are kept apart in CpuRegs.
uint16_t reg16(const CpuRegs &r, int code)
{
    const uint16_t values[7] = {r.bc, r.de, r.hl, r.sp, static_cast<uint16_t>(r.a << 8 | r.f),
                                r.ix, r.iy};
    return values[code];
}
// Leaves out the bits outside the mask and shows a masked bit that is clear as '-'. Mask 41h with
// value 40h gives "Z-"; with value FFh it gives "ZC", which is how run_check names the flags it
// compares.
std::string flag_text(uint8_t mask, uint8_t value)
{
    std::string text;
    for (int b = 7; b >= 0; --b)
        if (mask & (1 << b))
            text += (value & (1 << b)) ? RUN_FLAG_LETTERS[7 - b] : '-';
    return text;
}
std::string hex_bytes(const uint8_t *mem, uint16_t address, unsigned count)
{
    std::string text;
    // Room for a space, two digits and the closing 0.
    char b[4];
    for (unsigned i = 0; i < count; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", mem[static_cast<uint16_t>(address + i)]);
        text += b;
    }
    return text;
}
// Takes count bytes as they are, without stopping at a 0; the address wraps from FFFFh to 0000h.
std::string c_text(const uint8_t *mem, uint16_t address, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += static_cast<char>(mem[static_cast<uint16_t>(address + i)]);
    return text;
}

// Runs the check whose trap has just run; PC moves past its data.
void run_check(RunMachine *m)
{
    CpuRegs &r = m->cpu.reg;
    const uint8_t *mem = m->mem;
    // PC is already past the two trap bytes, so the check itself starts two bytes back. This is
    // the address a failure reports.
    uint16_t trap = static_cast<uint16_t>(r.pc - 2);
    uint16_t p = r.pc;
    auto byte = [&](int offset) { return mem[static_cast<uint16_t>(p + offset)]; };
    auto word = [&](int offset) {
        return static_cast<uint16_t>(byte(offset) | byte(offset + 1) << 8);
    };
    char text[512];
    // An empty text means the check passed; the test after the switch relies on it.
    text[0] = 0;
    // Counts the bytes from the kind byte on, and each known kind sets its own length. An unknown
    // kind keeps 1, so PC moves past the kind byte alone.
    int length = 1;
    // Counted before the outcome is known, so failed and unknown checks are in the number too.
    ++m->checks;
    switch (byte(0)) {
    case RUN_CHECK_REG8: {
        // The remainder keeps the code inside the name table and within what reg8 accepts: code 12
        // is taken as 2, D.
        int code = byte(1) % static_cast<int>(std::size(RUN_REG8_NAMES));
        uint8_t got = reg8(r, code), want = byte(2);
        if (got != want)
            std::snprintf(text, sizeof text, MSG_CHECK_REG, RUN_REG8_NAMES[code], 2, want, 2, got);
        length = 3;
        break;
    }
    case RUN_CHECK_REG16: {
        int code = byte(1) % static_cast<int>(std::size(RUN_REG16_NAMES));
        uint16_t got = reg16(r, code), want = word(2);
        if (got != want)
            std::snprintf(text, sizeof text, MSG_CHECK_REG, RUN_REG16_NAMES[code], 4, want, 4, got);
        length = 4;
        break;
    }
    case RUN_CHECK_FLAGS: {
        uint8_t mask = byte(1), want = byte(2);
        // Both sides are masked, so bits of the expected value outside the mask have no effect.
        if ((r.f & mask) != (want & mask))
            std::snprintf(text, sizeof text, MSG_CHECK_FLAGS, flag_text(mask, 0xFF).c_str(),
                          flag_text(mask, want).c_str(), flag_text(mask, r.f).c_str());
        length = 3;
        break;
    }
    case RUN_CHECK_BYTE: {
        uint16_t a = word(1);
        if (mem[a] != byte(3))
            std::snprintf(text, sizeof text, MSG_CHECK_BYTE, a, byte(3), mem[a]);
        length = 4;
        break;
    }
    case RUN_CHECK_WORD: {
        uint16_t a = word(1),
                 got = static_cast<uint16_t>(mem[a] | mem[static_cast<uint16_t>(a + 1)] << 8);
        if (got != word(3))
            std::snprintf(text, sizeof text, MSG_CHECK_WORD, a, word(3), got);
        length = 5;
        break;
    }
    case RUN_CHECK_BYTES: {
        uint16_t a = word(1), e = word(3);
        unsigned count = word(5);
        bool same = true;
        // Compares the full count, with both addresses wrapping at FFFFh. A count of 0 passes.
        for (unsigned i = 0; i < count; ++i)
            same = same && mem[static_cast<uint16_t>(a + i)] == mem[static_cast<uint16_t>(e + i)];
        if (!same) {
            // The message shows at most 32 bytes of each side: 32 * 3 - 1 = 95 characters, so both
            // sides fit in text with room to spare.
            unsigned shown = count < 32 ? count : 32;
            std::snprintf(text, sizeof text, MSG_CHECK_BYTES, a, hex_bytes(mem, e, shown).c_str(),
                          hex_bytes(mem, a, shown).c_str());
        }
        length = 7;
        break;
    }
    case RUN_CHECK_TEXT: {
        uint16_t a = word(1);
        size_t n = 0;
        while (n < 200 && byte(3 + static_cast<int>(n)) != 0)
            ++n;
        // The expected text lies in the check's own data, after the kind byte and the address
        // word. As many bytes are read from the tested address, so whatever follows the text there
        // is not compared.
        std::string want = c_text(mem, static_cast<uint16_t>(p + 3), n);
        std::string got = c_text(mem, a, n);
        if (want != got)
            std::snprintf(text, sizeof text, MSG_CHECK_TEXT, a, want.c_str(), got.c_str());
        // The kind byte, two address bytes, the text and its closing 0: "ab" gives n = 2 and a
        // length of 6.
        length = 4 + static_cast<int>(n);
        break;
    }
    default: std::snprintf(text, sizeof text, MSG_CHECK_UNKNOWN, byte(0)); break;
    }
    if (text[0])
        m->failures.push_back(RunFailure{place(*m, trap), text});
    // Done for a pass and a failure alike; otherwise the check's data would be run as
    // instructions.
    r.pc = static_cast<uint16_t>(p + length);
}

// Console output, written as it comes.
void put_console(RunMachine *m, const uint8_t *bytes, uint32_t count)
{
    // Without this, count - 1 would index far outside the buffer; an empty piece also leaves
    // console_last as it was.
    if (count == 0)
        return;
    std::fwrite(bytes, 1, count, m->console);
    m->console_last = bytes[count - 1];
}

// The CP/M BDOS: console output of one character (C=2) or of a string
// ended by '$' (C=9); system reset (C=0) ends the program as a jump to
// 0000h does; every other function returns at once.
void run_bdos(RunMachine *m)
{
    // The run loop has already done the return to the caller, so PC holds the return address here,
    // and a function that leaves PC alone simply goes on there.
    CpuRegs &r = m->cpu.reg;
    uint8_t function = static_cast<uint8_t>(r.bc);
    if (function == 0) {
        // Replaces the return address. The loop then meets the sentinel, which in the CP/M model
        // ends the run whatever SP is.
        r.pc = RUN_SENTINEL;
        return;
    }
    if (function == 2) {
        uint8_t c = static_cast<uint8_t>(r.de);
        put_console(m, &c, 1);
    } else if (function == 9) {
        // The text up to '$', in at most two pieces: to the end of memory
        // and on from 0000h.
        uint32_t a = r.de, n = 0;
        // The bound ends the search when memory holds no '$' at all.
        while (n < 0xFFFF && m->mem[(a + n) & 0xFFFF] != '$')
            ++n;
        // With DE = FFFEh and '$' at 0003h, n is 5: the first piece is the 2 bytes up to FFFFh,
        // the second the 3 bytes from 0000h. When the text does not wrap, the second piece has
        // length 0 and put_console ignores it.
        uint32_t first = a + n > 0x10000 ? 0x10000 - a : n;
        put_console(m, m->mem + a, first);
        put_console(m, m->mem, n - first);
    }
}

// Does by hand what a RET does: pops PC with the low byte first, wrapping at FFFFh, and charges
// its T-states. Stubs and the BDOS end this way.
void run_return(RunMachine *m)
{
    CpuRegs &r = m->cpu.reg;
    r.pc = static_cast<uint16_t>(m->mem[r.sp] | m->mem[static_cast<uint16_t>(r.sp + 1)] << 8);
    r.sp = static_cast<uint16_t>(r.sp + 2);
    m->cpu.tstates += RUN_STUB_TSTATES;
}

// The first stub with the address wins if several share it. The loop asks only at addresses marked
// RUN_WATCH_SPECIAL, so the search costs ordinary instructions nothing.
const RunStub *find_stub(const RunMachine &m, uint16_t pc)
{
    for (const RunStub &s : m.settings->stubs)
        if (s.address == pc)
            return &s;
    return nullptr;
}

// Memory before the image: all of it the fill (FFh in the TI-81 model's
// ROM space, which run_prepare sets afterwards).
void fill_memory(RunMachine *m, const RunSettings &settings)
{
    if (settings.fill == RUN_FILL_BYTE) {
        std::memset(m->mem, settings.fill_byte, sizeof m->mem);
        return;
    }
    std::mt19937 random(settings.fill_seed);
    for (size_t i = 0; i < sizeof m->mem; i += 4) {
        // One 32-bit number fills four bytes, lowest first: 11223344h gives 44h, 33h, 22h, 11h.
        // Taking the bytes by shifts keeps the result independent of the host's byte order.
        uint32_t v = static_cast<uint32_t>(random());
        for (size_t k = 0; k < 4; ++k)
            m->mem[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
}

// Whether the instruction just run at m->last_pc went on past FFFFh to
// where pc is now: the next instruction after it in memory, wrapped. Only
// asked when pc is within an instruction's length of 0000h.
bool ran_off_end(const RunMachine &m, uint16_t pc)
{
    // The wrap can only come from an instruction in the last 8 bytes of memory, the length looked
    // at here.
    if (m.last_pc < 0x10000 - 8)
        return false;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = m.mem[static_cast<uint16_t>(m.last_pc + i)];
    // A jump, call, return or restart that went to where the next
    // instruction would be went there by its own choice.
    uint8_t op = bytes[0];
    // jp (ix) and jp (iy).
    if ((op == 0xDD || op == 0xFD) && bytes[1] == 0xE9)
        return false;
    // retn and reti, with the other ED opcodes of the same pattern.
    if (op == 0xED && (bytes[1] & 0xC7) == 0x45)
        return false;
    // After the plain opcodes come the conditional groups by mask: jr cc, ret cc, jp cc, call cc
    // and rst. 18h is jr and 10h is djnz.
    if (op == 0xC3 || op == 0xC9 || op == 0xCD || op == 0xE9 || op == 0x18 || op == 0x10 ||
        (op & 0xE7) == 0x20 || (op & 0xC7) == 0xC0 || (op & 0xC7) == 0xC2 || (op & 0xC7) == 0xC4 ||
        (op & 0xC7) == 0xC7)
        return false;
    // Kept in 32 bits so that the wrap can be seen: a 2-byte instruction at FFFFh gives 10001h,
    // which matches a pc of 0001h.
    uint32_t next = m.last_pc + static_cast<uint32_t>(disasm_length(bytes, sizeof bytes));
    return next > 0xFFFF && (next & 0xFFFF) == pc;
}

// Changes a to z and nothing else, so the quote of af' is kept and the name becomes AF'.
std::string upper(const std::string &name)
{
    std::string n;
    for (char c : name)
        n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return n;
}

}  // namespace

int run_register_max(const std::string &name)
{
    static constexpr const char *BYTES[] = {"A", "F", "B", "C",   "D",   "E",   "H",
                                            "L", "I", "R", "IXH", "IXL", "IYH", "IYL"};
    static constexpr const char *WORDS[] = {"AF", "BC", "DE",  "HL",  "IX",  "IY",
                                            "SP", "PC", "AF'", "BC'", "DE'", "HL'"};
    std::string n = upper(name);
    for (const char *b : BYTES)
        if (n == b)
            return 0xFF;
    for (const char *w : WORDS)
        if (n == w)
            return 0xFFFF;
    if (n == "IM")
        return 2;
    if (n == "IFF1" || n == "IFF2")
        return 1;
    return -1;
}

bool run_set_register(CpuRegs *r, const std::string &name, uint16_t value)
{
    // Also turns away unknown names: their maximum is -1, and even the value 0 is greater.
    if (static_cast<int>(value) > run_register_max(name))
        return false;
    std::string n = upper(name);
    auto low = static_cast<uint8_t>(value);
    // The half-register setters keep the other half: BC = 1234h with B set to 56h becomes 5634h.
    auto set_hi = [&](uint16_t &pair) { pair = static_cast<uint16_t>(low << 8 | (pair & 0xFF)); };
    auto set_lo = [&](uint16_t &pair) { pair = static_cast<uint16_t>((pair & 0xFF00) | low); };
    if (n == "A")
        r->a = low;
    else if (n == "F")
        r->f = low;
    else if (n == "B")
        set_hi(r->bc);
    else if (n == "C")
        set_lo(r->bc);
    else if (n == "D")
        set_hi(r->de);
    else if (n == "E")
        set_lo(r->de);
    else if (n == "H")
        set_hi(r->hl);
    else if (n == "L")
        set_lo(r->hl);
    else if (n == "IXH")
        set_hi(r->ix);
    else if (n == "IXL")
        set_lo(r->ix);
    else if (n == "IYH")
        set_hi(r->iy);
    else if (n == "IYL")
        set_lo(r->iy);
    else if (n == "I")
        r->i = low;
    else if (n == "R")
        r->r = low;
    else if (n == "AF") {
        // The main A and F are separate fields, while AF' is a single word in af2.
        r->a = static_cast<uint8_t>(value >> 8);
        r->f = low;
    } else if (n == "BC")
        r->bc = value;
    else if (n == "DE")
        r->de = value;
    else if (n == "HL")
        r->hl = value;
    else if (n == "IX")
        r->ix = value;
    else if (n == "IY")
        r->iy = value;
    else if (n == "SP")
        r->sp = value;
    else if (n == "PC")
        r->pc = value;
    else if (n == "AF'")
        r->af2 = value;
    else if (n == "BC'")
        r->bc2 = value;
    else if (n == "DE'")
        r->de2 = value;
    else if (n == "HL'")
        r->hl2 = value;
    else if (n == "IM")
        r->im = low;
    else if (n == "IFF1")
        r->iff1 = value != 0;
    else if (n == "IFF2")
        r->iff2 = value != 0;
    else
        return false;
    return true;
}

bool run_prepare(RunMachine *m, const LoadedProgram &program, const RunSettings &settings,
                 uint16_t start)
{
    // Only the addresses are kept, so program and settings must outlive the runs of this machine;
    // the loop and the messages go on reading them.
    m->program = &program;
    m->settings = &settings;
    m->console = settings.console ? settings.console : stdout;
    m->console_last = -1;
    m->failures.clear();
    m->checks = 0;
    // One past the last byte. An image that ends at FFFFh has end = 10000h and still fits, and the
    // message prints end - 1 as its last address.
    uint32_t end = program.origin + static_cast<uint32_t>(program.bytes.size());
    bool cpm = settings.model == RUN_CPM;
    if (!cpm && (program.origin < RUN_RAM_START || end > 0x10000)) {
        std::fprintf(stderr, MSG_NOT_IN_RAM, program.origin & 0xFFFF, (end - 1) & 0xFFFF);
        return false;
    }
    if (cpm && program.origin != RUN_CPM_ORIGIN) {
        std::fprintf(stderr, MSG_NOT_AT_TPA, program.origin & 0xFFFF);
        return false;
    }
    // The order matters from here: the fill, then the model's fixed bytes, then the image, then
    // the pokes, each laid over what came before.
    fill_memory(m, settings);
    std::memset(m->watch, 0, sizeof m->watch);
    if (!cpm) {
        std::memset(m->mem, 0xFF, RUN_RAM_START);
        // Marks the whole ROM space, so that arriving at any address in it makes the loop stop and
        // look before running anything.
        std::memset(m->watch, RUN_WATCH_SPECIAL, RUN_RAM_START);
    } else {
        m->mem[RUN_CPM_BDOS] = 0xC3;  // jp RUN_CPM_TOP: its operand is the top of memory
        m->mem[RUN_CPM_BDOS + 1] = RUN_CPM_TOP & 0xFF;
        m->mem[RUN_CPM_BDOS + 2] = RUN_CPM_TOP >> 8;
        m->watch[RUN_CPM_BDOS] = m->watch[RUN_SENTINEL] = RUN_WATCH_SPECIAL;
        // Where an instruction that runs past FFFFh goes on.
        m->watch[1] = m->watch[2] = m->watch[3] = RUN_WATCH_SPECIAL;
    }
    std::memcpy(m->mem + program.origin, program.bytes.data(), program.bytes.size());
    // Marks are added with |=, so a stub and a breakpoint can share an address, and the ROM marks
    // stay.
    for (const RunStub &s : settings.stubs)
        m->watch[s.address] |= RUN_WATCH_SPECIAL;
    // Works on a copy with its hits at 0, so the settings stay unchanged and can serve for another
    // run.
    m->breaks = settings.breakpoints;
    for (RunBreak &b : m->breaks) {
        b.hits = 0;
        m->watch[b.address] |= RUN_WATCH_BREAK;
    }
    cpu_init(&m->cpu, m->mem);
    // Set before the pokes, because run_poke refuses addresses below it. A floor of 0 leaves all
    // of memory writable in the CP/M model.
    m->cpu.write_floor = cpm ? 0 : RUN_RAM_START;
    for (const RunPoke &p : settings.pokes)
        if (!run_poke(m, p))
            return false;
    CpuRegs &r = m->cpu.reg;
    // The settings' registers come after these defaults and before the push below, so an SP given
    // there moves the place of the sentinel as well.
    r.sp = cpm ? RUN_CPM_TOP : settings.sp;
    r.pc = start;
    for (const RunAssign &a : settings.sets)
        run_set_register(&r, a.reg, a.value);  // a PC given here wins over start
    // The sentinel return address, where the run ends.
    r.sp = static_cast<uint16_t>(r.sp - 2);
    // Low byte first, as a CALL leaves it. With the default sp of 0000h the sentinel lies at FFFEh
    // and FFFFh, and return_sp is 0000h again.
    m->mem[r.sp] = RUN_SENTINEL & 0xFF;
    m->mem[static_cast<uint16_t>(r.sp + 1)] = RUN_SENTINEL >> 8;
    m->return_sp = static_cast<uint16_t>(r.sp + 2);
    m->last_pc = m->stop_pc = r.pc;
    return true;
}

namespace {

// A breakpoint's arrival: true when one at pc has reached its count.
bool break_reached(RunMachine *m, uint16_t pc)
{
    // Goes through the whole list without leaving early, so that every breakpoint at this address
    // counts the arrival. With count = 3 the first two arrivals pass and the third stops the run.
    bool reached = false;
    for (RunBreak &b : m->breaks)
        if (b.address == pc && ++b.hits >= b.count)
            reached = true;
    return reached;
}

// The run loop, once plain and once with observers (OBSERVED), so that the
// plain one holds no trace of them.
template <bool OBSERVED>
RunEnd run_loop(RunMachine *m, const std::vector<RunObserver> *observers)
{
    Cpu &cpu = m->cpu;
    CpuRegs &r = cpu.reg;
    const uint64_t limit = m->settings->limit;
    bool cpm = m->settings->model == RUN_CPM;
    // Holds until an instruction is run in this call. It lets a continued run leave the breakpoint
    // it stopped at, and that second look is not counted as a hit.
    bool first = true;
    for (;;) {
        uint16_t pc = r.pc;
        // Most instructions pay just for this one test; the rarer cases are sorted out inside.
        if (uint8_t w = m->watch[pc]) {
            if ((w & RUN_WATCH_BREAK) && !first && break_reached(m, pc)) {
                m->stop_pc = pc;
                return RUN_BREAKPOINT;
            }
            if (w & RUN_WATCH_SPECIAL) {
                // Must come before the sentinel test: in the CP/M model a program that runs off
                // FFFFh to 0000h would otherwise look as if it had returned. The longest
                // unprefixed-chain instruction, 4 bytes at FFFFh, goes on at 0003h, hence the 4.
                if (pc < 4 && !first && ran_off_end(*m, pc)) {
                    m->stop_pc = pc;
                    return RUN_OFF_END;
                }
                // Looked up before the sentinel, BDOS and ROM cases, so a stub takes precedence
                // over them at its address.
                if (const RunStub *stub = find_stub(*m, pc)) {
                    for (const RunAssign &a : stub->sets)
                        run_set_register(&r, a.reg, a.value);
                    // Comes after the stub's registers, so an SP set by the stub decides where the
                    // return address is read, and a PC set by it is overwritten.
                    run_return(m);
                    // Starts over without running an instruction, so that the marks at the return
                    // address are looked at as well.
                    continue;
                }
                // In the TI-81 model SP must be back at its starting level; a jump to 0000h with
                // another SP falls through to RUN_ROM_JUMP.
                if (pc == RUN_SENTINEL && (cpm || r.sp == m->return_sp)) {
                    m->stop_pc = pc;
                    return RUN_RETURNED;
                }
                if (cpm && pc == RUN_CPM_BDOS) {
                    // The return comes first because function 0 then puts the sentinel in PC; the
                    // other way round the return would overwrite it.
                    run_return(m);
                    run_bdos(m);
                    continue;
                }
                if (!cpm) {
                    m->stop_pc = pc;
                    return RUN_ROM_JUMP;
                }
            }
        }
        // Tested after the marks, so a routine that gets back to the sentinel just as it reaches
        // the limit counts as returned. The last instruction may carry the total past the limit.
        if (cpu.tstates >= limit) {
            m->stop_pc = pc;
            return RUN_LIMIT;
        }
        [[maybe_unused]] RunStep step;
        if constexpr (OBSERVED) {
            bool stop = false;
            // All observers are called even once one has asked to stop, so none misses an
            // instruction that the others saw.
            for (const RunObserver &o : *observers)
                if (o.before && o.before(o.user, m, first))
                    stop = true;
            if (stop) {
                m->stop_pc = pc;
                return RUN_STOPPED;
            }
            step.pc = pc;
            // Copied before the step, since an instruction may overwrite its own bytes.
            for (int i = 0; i < RUN_STEP_BYTES; ++i)
                step.bytes[i] = m->mem[static_cast<uint16_t>(pc + i)];
            step.before = r;
            step.tstates = 0;
        }
        first = false;
        m->last_pc = pc;
        [[maybe_unused]] uint64_t t_before = cpu.tstates;
        cpu_step(&cpu);
        // The flag is cleared here so that the next step does not look like a check. The cost is
        // taken back before step.tstates is worked out below.
        if (cpu.trapped) {
            cpu.trapped = 0;
            cpu.tstates -= Z80_T_ED[CPU_TRAP_OPCODE];  // checks cost the routine nothing
            run_check(m);
        }
        if constexpr (OBSERVED) {
            step.tstates = static_cast<int>(cpu.tstates - t_before);
            bool stop = false;
            for (const RunObserver &o : *observers)
                if (o.after && o.after(o.user, m, step))
                    stop = true;
            // A fault or a HALT goes ahead of the observer's wish to stop, so the run reports the
            // more telling end below.
            if (stop && !cpu.fault && !r.halted) {
                m->stop_pc = r.pc;
                return RUN_STOPPED;
            }
        }
        if (cpu.fault) {
            // The address of the instruction that wrote, not r.pc, which may have moved on;
            // run_end_message names it.
            m->stop_pc = pc;
            return RUN_ROM_WRITE;
        }
        if (r.halted) {
            m->stop_pc = pc;
            return RUN_HALTED;
        }
    }
}

}  // namespace

// The null list is never touched, because the code that reads it is compiled only into the
// OBSERVED loop.
RunEnd run_until_end(RunMachine *m) { return run_loop<false>(m, nullptr); }

RunEnd run_observed(RunMachine *m, const std::vector<RunObserver> &observers)
{
    // The log lives on this call's stack, so the pointer must be cleared before returning; a later
    // plain run would otherwise write through it.
    CpuWrite writes[8];
    m->cpu.write_log = writes;
    RunEnd end = run_loop<true>(m, &observers);
    m->cpu.write_log = nullptr;
    return end;
}

namespace {

// Whether an unprefixed opcode reads the byte at (HL) (at (IX+d) or (IY+d)
// after DD or FD): ld r,(hl), the arithmetic on (hl), inc and dec (hl).
bool reads_hl(uint8_t op)
{
    // 76h fits the pattern of ld r,(hl) but is HALT, so it is left out.
    return (op >= 0x40 && op < 0x80 && (op & 7) == 6 && op != 0x76) ||
           (op >= 0x80 && op < 0xC0 && (op & 7) == 6) || op == 0x34 || op == 0x35;
}

// Puts the addresses in reads and returns their number. The registers before the step give the
// addresses; those after it serve only to tell whether a conditional return was taken.
int reads_of(const uint8_t *b, const CpuRegs &r, const CpuRegs &after, uint16_t *reads)
{
    auto word_at = [&](int i) { return static_cast<uint16_t>(b[i] | b[i + 1] << 8); };
    auto two = [&](uint16_t a) {
        reads[0] = a;
        reads[1] = static_cast<uint16_t>(a + 1);
        return 2;
    };
    auto one = [&](uint16_t a) {
        reads[0] = a;
        return 1;
    };
    uint8_t op = b[0];
    if (op == 0xDD || op == 0xFD) {
        uint16_t x = op == 0xDD ? r.ix : r.iy;
        uint8_t op2 = b[1];
        // The displacement is the third byte both in DD CB d op and in the plain indexed forms. IX
        // = 8000h with FEh gives 7FFEh, as the byte is signed.
        if (op2 == 0xCB || reads_hl(op2))
            return one(static_cast<uint16_t>(x + static_cast<int8_t>(b[2])));
        if (op2 == 0x2A)
            return two(word_at(2));
        // pop ix and ex (sp),ix, or their iy forms.
        if (op2 == 0xE1 || op2 == 0xE3)
            return two(r.sp);
        return reads_of(b + 1, r, after, reads);  // the prefix changes nothing here
    }
    if (op == 0xCB)
        return (b[1] & 7) == 6 ? one(r.hl) : 0;
    if (op == 0xED) {
        uint8_t op2 = b[1];
        // ld bc, de, hl or sp from (nn): 4B, 5B, 6B and 7B.
        if ((op2 & 0xCF) == 0x4B)
            return two(word_at(2));
        if ((op2 & 0xC7) == 0x45)
            return two(r.sp);
        // rrd and rld, then the block instructions. The column ending in 2 or A is the block
        // input, which writes to (HL) instead of reading it.
        if (op2 == 0x67 || op2 == 0x6F ||
            (op2 >= 0xA0 && op2 < 0xC0 && (op2 & 7) != 2 && (op2 & 7) < 4))
            return one(r.hl);
        return 0;
    }
    if (reads_hl(op))
        return one(r.hl);
    switch (op) {
    case 0x0A: return one(r.bc);
    case 0x1A: return one(r.de);
    case 0x2A: return two(word_at(1));
    case 0x3A: return one(word_at(1));
    case 0xC9:
    case 0xE3: return two(r.sp);
    default: break;
    }
    if ((op & 0xCF) == 0xC1)
        return two(r.sp);  // pop
    // A return not taken leaves SP alone, so an SP that grew by 2 shows that the address was
    // popped.
    if ((op & 0xC7) == 0xC0 && after.sp == static_cast<uint16_t>(r.sp + 2))
        return two(r.sp);  // ret cc, taken
    return 0;
}

}  // namespace

int run_reads(const RunStep &step, const CpuRegs &after, uint16_t reads[4])
{
    // The zeros after the step's bytes keep operand reads in bounds and end the recursion of
    // reads_of: eight DD bytes in a row lead to a 0, a nop, which reads nothing.
    uint8_t bytes[RUN_STEP_BYTES + 4] = {};
    for (int i = 0; i < RUN_STEP_BYTES; ++i)
        bytes[i] = step.bytes[i];
    return reads_of(bytes, step.before, after, reads);
}

bool run_poke(RunMachine *m, const RunPoke &poke)
{
    for (size_t i = 0; i < poke.bytes.size(); ++i) {
        uint16_t a = static_cast<uint16_t>(poke.address + i);
        // Checked byte by byte, so bytes before a refused one stay written. Two bytes poked at
        // FFFFh wrap to 0000h, which the TI-81 model refuses and the CP/M model takes.
        if (a < m->cpu.write_floor) {
            std::fprintf(stderr, MSG_POKE_ROM, a);
            return false;
        }
        m->mem[a] = poke.bytes[i];
    }
    return true;
}

std::string run_end_message(const RunMachine &m, RunEnd end)
{
    char text[256];
    switch (end) {
    case RUN_LIMIT:
        std::snprintf(text, sizeof text, MSG_LIMIT,
                      static_cast<unsigned long long>(m.settings->limit), m.stop_pc,
                      at_line(m, m.stop_pc).c_str());
        break;
    case RUN_ROM_JUMP:
        // Here stop_pc is the target of the jump and last_pc the instruction that led there, so
        // the source line is looked up for last_pc.
        std::snprintf(text, sizeof text, MSG_ROM_JUMP, m.stop_pc, m.last_pc,
                      at_line(m, m.last_pc).c_str());
        break;
    case RUN_ROM_WRITE:
        std::snprintf(text, sizeof text, MSG_ROM_WRITE, m.cpu.fault_address, m.stop_pc,
                      at_line(m, m.stop_pc).c_str());
        break;
    case RUN_OFF_END:
        std::snprintf(text, sizeof text, MSG_OFF_END, m.last_pc, at_line(m, m.last_pc).c_str());
        break;
    default: return std::string();
    }
    return text;
}

std::string run_registers_text(const CpuRegs &r)
{
    char text[512];
    std::string flags;
    for (int b = 7; b >= 0; --b)
        flags += (r.f & (1 << b)) ? RUN_FLAG_LETTERS[7 - b] : '-';
    std::snprintf(text, sizeof text,
                  "AF=%02X%02X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X PC=%04X\n"
                  "AF'=%04X BC'=%04X DE'=%04X HL'=%04X I=%02X R=%02X IM=%d IFF1=%d IFF2=%d\n"
                  "flags %s\n",
                  r.a, r.f, r.bc, r.de, r.hl, r.ix, r.iy, r.sp, r.pc, r.af2, r.bc2, r.de2, r.hl2,
                  r.i, r.r, r.im, r.iff1, r.iff2, flags.c_str());
    return text;
}

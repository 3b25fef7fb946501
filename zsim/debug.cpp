// The debugger (see debug.h): a command loop around run_observed. Its own
// observer stops the run where a command asks (after N steps, at an
// address, back from a call, at a watched access) and keeps a shadow of
// the calls made, for the back-trace; breakpoints are the run's own.
#include "zsim/debug.h"

#include <cctype>
#include <cstring>
#include <string>

#include "common/platform.h"
#include "zsim/disasm.h"
#include "zsim/trace.h"

namespace {

constexpr const char *PROMPT = "(zsim) ";
constexpr const char *HELP_TEXT =
    "step [N] (s)          run one instruction (or N), showing each\n"
    "next (n)              the same, but a call runs to its return\n"
    "continue (c)          run to a breakpoint, a watch or the end\n"
    "until WHERE (u)       run to WHERE\n"
    "break WHERE[:N] (b)   stop at WHERE (from its Nth arrival on)\n"
    "watch WHERE[:LEN] [write|read|access] (w)\n"
    "                      stop after an instruction writes (reads) there\n"
    "delete ID (d)         remove a breakpoint or a watch\n"
    "registers (r)         show the registers and flags\n"
    "memory WHERE[:LEN] (m)  show memory (16 bytes)\n"
    "print NAME (p)        show a label's value or a register\n"
    "set REG=VALUE         set a register\n"
    "poke WHERE=BYTE,...   set memory\n"
    "backtrace (bt)        the calls the routine is in\n"
    "where                 where the run stands\n"
    "quit (q)              end the session\n";
constexpr const char *MSG_UNKNOWN_COMMAND = "unknown command '%s' (help lists them)\n";
constexpr const char *MSG_NEEDS = "%s: needs %s\n";
constexpr const char *MSG_ENDED = "the run has ended\n";
// The second %s takes place_of's text, which brings its own leading blank and brackets or is
// empty, so no blank stands before it here. MSG_BREAK_SET and MSG_FRAME are built the same way.
constexpr const char *MSG_STOP = "%s at %04Xh %s%s, %llu T-states\n";
constexpr const char *MSG_SOURCE = "    %s\n";
constexpr const char *MSG_BREAK_SET = "breakpoint %d at %04Xh %s%s\n";
constexpr const char *MSG_WATCH_SET = "watch %d: %04Xh-%04Xh, %s\n";
constexpr const char *MSG_DELETED = "deleted %d\n";
constexpr const char *MSG_NO_ID = "no breakpoint or watch %s\n";
// No newline at the end: this text becomes the `reason` that MSG_STOP prints at the start of its
// line.
constexpr const char *MSG_WATCH_HIT = "watch %d: %04Xh %s";
constexpr const char *MSG_VALUE = "%s = %s\n";
constexpr const char *MSG_FRAME = "#%d  %04Xh %s%s\n";
constexpr const char *MSG_RETURNED = "returned after %llu T-states\n";
constexpr const char *MSG_HALTED = "halted at %04Xh after %llu T-states\n";
constexpr const char *MSG_FAILED = "zsim: %s (%llu T-states)\n";
constexpr const char *MSG_FAILURE = "  %s: %s\n";
constexpr const char *MSG_BAD_WATCH_KIND = "watch: write, read or access, not '%s'\n";
constexpr const char *MSG_STEP_COUNT = "step: a count is 1 or more: '%s'\n";
constexpr const char *MSG_COUNT = "a count or a length is 1 to 65536: '%s'\n";
constexpr const char *MSG_BAD_ASSIGN = "%s: not %s: '%s'\n";

// Bits, not an enumeration: an access watch holds both (3), and debug_after tests each on its own.
constexpr int WATCH_WRITE = 1, WATCH_READ = 2;

// A watched range of `length` bytes from `start`, which may run past FFFFh and go on at 0000h. The
// length is 1 to 65536, one more than 16 bits hold, hence its wider type.
struct Watch {
    int id;
    uint16_t start;
    uint32_t length;
    int kind;
};
// A call the routine is in: where its return address is kept (SP after
// the call) and the address it returns to.
struct Frame {
    uint16_t sp;
    uint16_t return_to;
};

// The state of one session. `steps`, `until`, `over` and `over_sp` are set by a command just
// before go(), read by the observer during the run, and all but `over_sp` are reset by go()
// afterwards. The rest lasts from command to command.
struct Debugger {
    RunMachine *m;
    FILE *out;
    // Kept parallel to m->breaks: whatever adds or erases an entry in one must do the same at the
    // same index in the other.
    std::vector<int> break_ids;  // the id of each of m->breaks
    std::vector<Watch> watches;
    // One sequence serves breakpoints and watches, so an id names one or the other and `delete`
    // needs no kind.
    int next_id = 1;
    // Outermost call first. It grows and shrinks as instructions run under debug_after, so calls
    // made before the session are not in it.
    std::vector<Frame> frames;
    // What the command running asks the observer for.
    uint64_t steps = 0;    // instructions still to run and show
    // Wider than an address so that -1, for no address, can never equal a 16-bit PC. `over` relies
    // on the same.
    int32_t until = -1;    // an address to stop at
    int32_t over = -1;     // next: the return address of the call stepped over,
    uint16_t over_sp = 0;  // with SP at or above this
    std::string reason;    // why the observer stopped the run
    bool ended = false;
    // Has a meaning only once `ended` is true; debug_session derives its result from it.
    RunEnd end = RUN_RETURNED;
};

// Strips blanks at both ends. The \r in the set also removes the one a script with CR LF line ends
// leaves, since read_line stops at \n only.
std::string trimmed(const std::string &text)
{
    size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    size_t b = text.find_last_not_of(" \t\r\n");
    return text.substr(a, b - a + 1);
}

// The source line of an address as " (line)", or an empty string when none is known, so that
// callers can append it without a test.
std::string place_of(const RunMachine &m, uint16_t address)
{
    std::string line = load_line_of(*m.program, address);
    return line.empty() ? line : " (" + line + ")";
}

// True for CALL nn (CDh), the eight conditional calls (C4h, CCh to FCh) and the eight RSTs (C7h,
// CFh to FFh). It judges the opcode alone: whether a conditional call was taken must be seen from
// SP.
bool is_call(const uint8_t *bytes)
{
    uint8_t op = bytes[0];
    return op == 0xCD || (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC7;
}

// The console's last line ended before the debugger writes.
void end_console_line(Debugger *d)
{
    if (d->m->console_last >= 0 && d->m->console_last != '\n')
        std::fputc('\n', d->out);
    // Forgetting the last character keeps a second call from writing another newline before the
    // program prints again.
    d->m->console_last = -1;
}

// Where the run stands: the reason, the address and its source line.
void show_stop(Debugger *d, const std::string &reason)
{
    RunMachine &m = *d->m;
    uint16_t pc = m.cpu.reg.pc;
    std::fprintf(d->out, MSG_STOP, reason.c_str(), pc, disasm_address(pc, m.program).c_str(),
                 place_of(m, pc).c_str(), static_cast<unsigned long long>(m.cpu.tstates));
    // Shows the source text where a line holds this address, and the disassembly of the bytes in
    // memory otherwise.
    const LoadLine *line = load_line_holding(*m.program, pc);
    std::string text = line ? trimmed(line->text) : disasm_at(m.mem, pc, m.program).text;
    std::fprintf(d->out, MSG_SOURCE, text.c_str());
}

// Asked before an instruction runs, with PC still on it; true stops the run there. It serves the
// two commands that wait for an address, `until` and `next`.
bool debug_before(void *user, RunMachine *m, bool first)
{
    auto *d = static_cast<Debugger *>(user);
    uint16_t pc = m->cpu.reg.pc;
    // The instruction a run starts on is never a stop. Otherwise `until` with the present PC would
    // end at once instead of running round to it again.
    if (first)
        return false;
    if (d->until == pc) {
        d->reason = "arrived";
        return true;
    }
    // The address alone is not enough: in a recursive routine an inner call can return to the same
    // place. With over_sp = FF00h, an inner return has SP at FEFEh or lower, a difference below 0,
    // and the run goes on; the outer one has FF00h and stops. A callee that also drops its
    // arguments ends higher and still counts. The signed 16-bit difference keeps this right when
    // SP wraps past 0000h.
    if (d->over == pc && static_cast<int16_t>(m->cpu.reg.sp - d->over_sp) >= 0) {
        d->reason = "stepped";
        return true;
    }
    return false;
}

// Asked after an instruction has run, with its effects in place. It first updates the call shadow,
// then tests the watches, then shows the step and counts it down; the shadow must be kept on every
// run, whatever command started it.
bool debug_after(void *user, RunMachine *m, const RunStep &step)
{
    auto *d = static_cast<Debugger *>(user);
    const CpuRegs &r = m->cpu.reg;
    // A conditional call that is not taken leaves SP alone and so adds no frame. For one taken at
    // SP = FF00h with 8003h to return to, SP is now FEFEh, and the bytes 03h and 80h there give
    // return_to = 8003h.
    if (is_call(step.bytes) && r.sp == static_cast<uint16_t>(step.before.sp - 2))
        d->frames.push_back(Frame{
            r.sp,
            static_cast<uint16_t>(m->mem[r.sp] | m->mem[static_cast<uint16_t>(r.sp + 1)] << 8)});
    // A frame lives while SP is at or below its return address. RET takes SP from FEFEh to FF00h,
    // a difference of 2, and drops it; popping the address by hand does so too. It is a loop
    // because one instruction, such as LD SP,HL, can leave several calls at once.
    while (!d->frames.empty() && static_cast<int16_t>(r.sp - d->frames.back().sp) > 0)
        d->frames.pop_back();
    bool stop = false;
    uint16_t reads[4];
    // The addresses read have to be worked out from the step, so this is skipped when nothing is
    // watched.
    int read_count = d->watches.empty() ? 0 : run_reads(step, r, reads);
    for (const Watch &w : d->watches) {
        auto inside = [&](uint16_t a) {
            // The offset from the start is taken modulo 64 KiB, so a range across the top works:
            // with start FFF0h and length 32, address 0005h has offset 15h (21) and is inside.
            return static_cast<uint16_t>(a - w.start) < w.length || w.length > 0xFFFF;
        };
        char text[64];
        // The log holds the writes of the instruction just run, so a hit is known after the byte
        // has changed.
        if (w.kind & WATCH_WRITE)
            for (size_t i = 0; i < m->cpu.write_count && !stop; ++i)
                if (inside(m->cpu.write_log[i].address)) {
                    std::snprintf(text, sizeof text, MSG_WATCH_HIT, w.id,
                                  m->cpu.write_log[i].address, "written");
                    d->reason = text;
                    stop = true;
                }
        if (w.kind & WATCH_READ)
            for (int i = 0; i < read_count && !stop; ++i)
                if (inside(reads[i])) {
                    std::snprintf(text, sizeof text, MSG_WATCH_HIT, w.id, reads[i], "read");
                    d->reason = text;
                    stop = true;
                }
    }
    if (d->steps > 0) {
        end_console_line(d);
        std::fprintf(d->out, "%s\n", trace_line(*m, step).c_str());
        // With `over` set the count reaching 0 does not stop the run: `next` shows the call
        // itself, then runs on silently until debug_before sees the return.
        if (--d->steps == 0 && d->over < 0) {
            d->reason = "stepped";
            stop = true;
        }
    }
    return stop;
}

// Several breakpoints may share an address with different counts. This takes the first whose
// arrivals have reached its count; 0 is never a given id, as they start at 1.
int id_of_break(const Debugger &d, uint16_t pc)
{
    for (size_t i = 0; i < d.m->breaks.size(); ++i)
        if (d.m->breaks[i].address == pc && d.m->breaks[i].hits >= d.m->breaks[i].count)
            return d.break_ids[i];
    return 0;
}

// Runs until the observer, a breakpoint or the end stops the run.
void go(Debugger *d, const std::vector<RunObserver> &observers)
{
    if (d->ended) {
        std::fputs(MSG_ENDED, d->out);
        return;
    }
    d->reason.clear();
    RunMachine &m = *d->m;
    RunEnd end = run_observed(&m, observers);
    // A run can stop before its command is done: a breakpoint after 5 of 100 steps leaves 95,
    // which a later `continue` would otherwise show and count.
    d->steps = 0;
    d->until = d->over = -1;
    end_console_line(d);
    auto t = static_cast<unsigned long long>(m.cpu.tstates);
    switch (end) {
    // This case and the breakpoint return early, leaving `ended` false so that the next command
    // can resume. The cases that break are final.
    case RUN_STOPPED: show_stop(d, d->reason); return;
    case RUN_BREAKPOINT:
        show_stop(d, "breakpoint " + std::to_string(id_of_break(*d, m.cpu.reg.pc)));
        return;
    case RUN_RETURNED: std::fprintf(d->out, MSG_RETURNED, t); break;
    case RUN_HALTED: std::fprintf(d->out, MSG_HALTED, m.stop_pc, t); break;
    default: std::fprintf(d->out, MSG_FAILED, run_end_message(m, end).c_str(), t); break;
    }
    // The failures are listed once, when the run is over, and not at the stops on the way.
    for (const RunFailure &f : m.failures)
        std::fprintf(d->out, MSG_FAILURE, f.place.c_str(), f.text.c_str());
    d->ended = true;
    d->end = end;
}

// WHERE[:N] of break, watch and memory: the address, and N when given.
bool where_and_count(Debugger *d, const std::string &text, uint16_t *address, uint32_t *count,
                     bool *counted)
{
    // Without a colon, substr(0, npos) below is the whole text. `count` is then left untouched, so
    // callers put their default there first: 1 for a watch, 16 for memory.
    size_t colon = text.find(':');
    if (!load_resolve(*d->m->program, text.substr(0, colon), 0xFFFF, "an address", address, d->out))
        return false;
    *counted = colon != std::string::npos;
    if (!*counted)
        return true;
    std::string n = text.substr(colon + 1);
    // 65536 is allowed because a length may cover the whole memory; 0 is refused, which spares the
    // callers an empty range.
    if (!load_number(n, count) || *count == 0 || *count > 0x10000) {
        std::fprintf(d->out, MSG_COUNT, n.c_str());
        return false;
    }
    return true;
}

void add_break(Debugger *d, const std::string &arg)
{
    RunBreak b;
    bool counted;
    if (!where_and_count(d, arg, &b.address, &b.count, &counted))
        return;
    // The breakpoint has to be entered in three places: the run's list, the mark on its address,
    // and the id at the same index as in the list.
    d->m->breaks.push_back(b);
    d->m->watch[b.address] |= RUN_WATCH_BREAK;
    d->break_ids.push_back(d->next_id);
    std::fprintf(d->out, MSG_BREAK_SET, d->next_id++, b.address,
                 disasm_address(b.address, d->m->program).c_str(),
                 place_of(*d->m, b.address).c_str());
}

void add_watch(Debugger *d, const std::string &arg)
{
    std::string where = arg, kind_text = "write";
    size_t blank = arg.find(' ');
    if (blank != std::string::npos) {
        where = arg.substr(0, blank);
        // The kind is trimmed, so further blanks between it and WHERE do no harm.
        kind_text = trimmed(arg.substr(blank + 1));
    }
    int kind = kind_text == "write"    ? WATCH_WRITE
               : kind_text == "read"   ? WATCH_READ
               : kind_text == "access" ? WATCH_WRITE | WATCH_READ
                                       : 0;
    if (!kind) {
        std::fprintf(d->out, MSG_BAD_WATCH_KIND, kind_text.c_str());
        return;
    }
    // The id is only borrowed here. next_id moves on when the watch is reported below, so a WHERE
    // that fails to resolve uses up no number.
    Watch w{d->next_id, 0, 1, kind};
    bool counted;
    if (!where_and_count(d, where, &w.start, &w.length, &counted))
        return;
    d->watches.push_back(w);
    const char *shown = kind == WATCH_WRITE ? "written" : kind == WATCH_READ ? "read" : "accessed";
    // The last address is cut to 16 bits, so a watch of 32 bytes at FFF0h reads as FFF0h-000Fh.
    std::fprintf(d->out, MSG_WATCH_SET, d->next_id++, w.start,
                 static_cast<uint16_t>(w.start + w.length - 1), shown);
}

void delete_id(Debugger *d, const std::string &arg)
{
    uint32_t id;
    if (load_number(arg, &id)) {
        for (size_t i = 0; i < d->break_ids.size(); ++i)
            if (static_cast<uint32_t>(d->break_ids[i]) == id) {
                // Saved before the erase, as the mark on this address has to be looked at
                // afterwards.
                uint16_t a = d->m->breaks[i].address;
                d->m->breaks.erase(d->m->breaks.begin() + static_cast<long>(i));
                d->break_ids.erase(d->break_ids.begin() + static_cast<long>(i));
                // The mark is shared by the breakpoints at an address: clearing it while another
                // remains there would take that one's mark away too. Just this bit is cleared,
                // leaving the other bits of the byte.
                bool other = false;
                for (const RunBreak &b : d->m->breaks)
                    other = other || b.address == a;
                if (!other)
                    d->m->watch[a] &= static_cast<uint8_t>(~RUN_WATCH_BREAK);
                std::fprintf(d->out, MSG_DELETED, static_cast<int>(id));
                return;
            }
        // Reached when no breakpoint has the id. Watches carry their id themselves, so there is no
        // second list to keep in step.
        for (size_t i = 0; i < d->watches.size(); ++i)
            if (static_cast<uint32_t>(d->watches[i].id) == id) {
                d->watches.erase(d->watches.begin() + static_cast<long>(i));
                std::fprintf(d->out, MSG_DELETED, static_cast<int>(id));
                return;
            }
    }
    std::fprintf(d->out, MSG_NO_ID, arg.c_str());
}

void show_memory(Debugger *d, const std::string &arg)
{
    uint16_t address;
    uint32_t length = 16;
    bool counted;
    if (!where_and_count(d, arg, &address, &length, &counted))
        return;
    // Sixteen bytes a row, the last one shorter if need be: a length of 20 gives rows of 16 and 4.
    // Addresses wrap from FFFFh to 0000h.
    for (uint32_t row = 0; row < length; row += 16) {
        std::fprintf(d->out, "%04X:", static_cast<uint16_t>(address + row));
        for (uint32_t i = row; i < row + 16 && i < length; ++i)
            std::fprintf(d->out, " %02X", d->m->mem[static_cast<uint16_t>(address + i)]);
        std::fprintf(d->out, "\n");
    }
}

std::string upper(const std::string &text)
{
    std::string u;
    for (char c : text)
        u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// A register's value as the registers show it: two or four digits.
std::string register_text(const CpuRegs &r, const std::string &name, int max)
{
    uint32_t value = 0;
    std::string n = upper(name);
    const struct {
        const char *name;
        uint32_t value;
    } known[] = {{"A", r.a},
                 {"F", r.f},
                 {"B", static_cast<uint32_t>(r.bc >> 8)},
                 {"C", static_cast<uint32_t>(r.bc & 0xFF)},
                 {"D", static_cast<uint32_t>(r.de >> 8)},
                 {"E", static_cast<uint32_t>(r.de & 0xFF)},
                 {"H", static_cast<uint32_t>(r.hl >> 8)},
                 {"L", static_cast<uint32_t>(r.hl & 0xFF)},
                 {"I", r.i},
                 {"R", r.r},
                 {"IXH", static_cast<uint32_t>(r.ix >> 8)},
                 {"IXL", static_cast<uint32_t>(r.ix & 0xFF)},
                 {"IYH", static_cast<uint32_t>(r.iy >> 8)},
                 {"IYL", static_cast<uint32_t>(r.iy & 0xFF)},
                 {"AF", static_cast<uint32_t>(r.a << 8 | r.f)},
                 {"BC", r.bc},
                 {"DE", r.de},
                 {"HL", r.hl},
                 {"IX", r.ix},
                 {"IY", r.iy},
                 {"SP", r.sp},
                 {"PC", r.pc},
                 {"AF'", r.af2},
                 {"BC'", r.bc2},
                 {"DE'", r.de2},
                 {"HL'", r.hl2},
                 {"IM", r.im},
                 {"IFF1", r.iff1},
                 {"IFF2", r.iff2}};
    // A name not in the table leaves the value at 0, so callers check it with run_register_max
    // first.
    for (const auto &k : known)
        if (n == k.name)
            value = k.value;
    char text[16];
    // The register's largest value picks the form: above FFh four hex digits, above 2 two, and
    // otherwise plain decimal, as suits a mode or a flip-flop.
    std::snprintf(text, sizeof text, max > 0xFF ? "%04Xh" : max > 2 ? "%02Xh" : "%u", value);
    return text;
}

void print_name(Debugger *d, const std::string &name)
{
    // Registers are tried before labels, so a label spelled like a register shows the register.
    int max = run_register_max(name);
    if (max >= 0) {
        std::fprintf(d->out, MSG_VALUE, upper(name).c_str(),
                     register_text(d->m->cpu.reg, name, max).c_str());
        return;
    }
    uint16_t value;
    if (!load_resolve(*d->m->program, name, 0xFFFF, "an address", &value, d->out))
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%04Xh", value);
    std::fprintf(d->out, MSG_VALUE, name.c_str(), text);
}

void set_register(Debugger *d, const std::string &arg)
{
    size_t eq = arg.find('=');
    std::string reg = trimmed(arg.substr(0, eq));
    // A missing '=' and an unknown register both end as -1 and share one message.
    int max = eq == std::string::npos ? -1 : run_register_max(reg);
    if (max < 0) {
        std::fprintf(d->out, MSG_BAD_ASSIGN, "set", "REGISTER=VALUE", arg.c_str());
        return;
    }
    uint16_t value;
    // The register's own maximum is the limit, so a value too large for it is refused here and
    // run_set_register is not reached.
    if (!load_resolve(*d->m->program, trimmed(arg.substr(eq + 1)), static_cast<uint32_t>(max),
                      upper(reg).c_str(), &value, d->out))
        return;
    run_set_register(&d->m->cpu.reg, reg, value);
    // Read back from the registers, so the line shows what they now hold.
    std::fprintf(d->out, MSG_VALUE, upper(reg).c_str(),
                 register_text(d->m->cpu.reg, reg, max).c_str());
}

void poke(Debugger *d, const std::string &arg)
{
    size_t eq = arg.find('=');
    RunPoke p;
    if (eq == std::string::npos) {
        std::fprintf(d->out, MSG_BAD_ASSIGN, "poke", "WHERE=BYTE,...", arg.c_str());
        return;
    }
    if (!load_resolve(*d->m->program, trimmed(arg.substr(0, eq)), 0xFFFF, "an address", &p.address,
                      d->out))
        return;
    // Takes one byte per round: "1,2,3" leaves "2,3", then "3", and the round that finds no comma
    // is the last.
    std::string rest = arg.substr(eq + 1);
    for (;;) {
        size_t comma = rest.find(',');
        uint16_t byte;
        if (!load_resolve(*d->m->program, trimmed(rest.substr(0, comma)), 0xFF, "a byte", &byte,
                          d->out))
            return;
        p.bytes.push_back(static_cast<uint8_t>(byte));
        if (comma == std::string::npos)
            break;
        rest = rest.substr(comma + 1);
    }
    // Memory is touched only after the whole list has been read, so a bad third byte does not
    // leave the first two written.
    run_poke(d->m, p);
}

void backtrace(Debugger *d)
{
    RunMachine &m = *d->m;
    uint16_t pc = m.cpu.reg.pc;
    std::fprintf(d->out, MSG_FRAME, 0, pc, disasm_address(pc, m.program).c_str(),
                 place_of(m, pc).c_str());
    int n = 1;
    // Newest call first, as frames are pushed at the back. Each line shows where the call returns
    // to, not where it was made.
    for (auto f = d->frames.rbegin(); f != d->frames.rend(); ++f, ++n)
        std::fprintf(d->out, MSG_FRAME, n, f->return_to,
                     disasm_address(f->return_to, m.program).c_str(),
                     place_of(m, f->return_to).c_str());
}

// One command; false for quit.
bool command(Debugger *d, const std::string &line, std::vector<RunObserver> &observers)
{
    std::string text = trimmed(line);
    if (text.empty() || text[0] == '#')
        return true;
    size_t blank = text.find_first_of(" \t");
    std::string word = text.substr(0, blank);
    std::string arg = blank == std::string::npos ? "" : trimmed(text.substr(blank));
    // True when the argument is missing, after saying so; the callers then skip the command.
    auto needs = [&](const char *what) {
        if (!arg.empty())
            return false;
        std::fprintf(d->out, MSG_NEEDS, word.c_str(), what);
        return true;
    };
    if (word == "quit" || word == "q")
        return false;
    if (word == "step" || word == "s") {
        uint32_t n = 1;
        if (!arg.empty() && (!load_number(arg, &n) || n == 0)) {
            std::fprintf(d->out, MSG_STEP_COUNT, arg.c_str());
            return true;
        }
        d->steps = n;
        go(d, observers);
    } else if (word == "next" || word == "n") {
        d->steps = 1;
        uint8_t bytes[4];
        uint16_t pc = d->m->cpu.reg.pc;
        // The bytes are fetched with the address wrapped, since an instruction may lie across
        // FFFFh and 0000h.
        for (int i = 0; i < 4; ++i)
            bytes[i] = d->m->mem[static_cast<uint16_t>(pc + i)];
        if (is_call(bytes) && !d->ended) {
            // The address after the call, by its length: 8003h for a three-byte CALL at 8000h,
            // 8001h for an RST. A conditional call that is not taken gets there at once with SP
            // unchanged, and stops as well.
            d->over = static_cast<uint16_t>(pc + disasm_bytes(bytes, 4, pc, nullptr).length);
            // SP before the call pushes its return address, which is where a plain RET brings it
            // back to.
            d->over_sp = d->m->cpu.reg.sp;
        }
        go(d, observers);
    } else if (word == "continue" || word == "c") {
        go(d, observers);
    } else if (word == "until" || word == "u") {
        uint16_t a;
        // needs() comes first, so an empty argument gives its message and is never resolved.
        if (needs("WHERE") || !load_resolve(*d->m->program, arg, 0xFFFF, "an address", &a, d->out))
            return true;
        d->until = a;
        go(d, observers);
    } else if (word == "break" || word == "b") {
        if (!needs("WHERE"))
            add_break(d, arg);
    } else if (word == "watch" || word == "w") {
        if (!needs("WHERE"))
            add_watch(d, arg);
    } else if (word == "delete" || word == "d") {
        if (!needs("an id"))
            delete_id(d, arg);
    } else if (word == "registers" || word == "r") {
        std::fputs(run_registers_text(d->m->cpu.reg).c_str(), d->out);
    } else if (word == "memory" || word == "m") {
        if (!needs("WHERE"))
            show_memory(d, arg);
    } else if (word == "print" || word == "p") {
        if (!needs("a name"))
            print_name(d, arg);
    } else if (word == "set") {
        if (!needs("REGISTER=VALUE"))
            set_register(d, arg);
    } else if (word == "poke") {
        if (!needs("WHERE=BYTE,..."))
            poke(d, arg);
    } else if (word == "backtrace" || word == "bt") {
        backtrace(d);
    } else if (word == "where") {
        show_stop(d, d->ended ? "ended" : "stopped");
    } else if (word == "help" || word == "h") {
        std::fputs(HELP_TEXT, d->out);
    } else {
        std::fprintf(d->out, MSG_UNKNOWN_COMMAND, word.c_str());
    }
    return true;
}

bool read_line(FILE *in, std::string *line)
{
    line->clear();
    // An int, because EOF must stay distinct from the byte FFh.
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n')
        *line += static_cast<char>(c);
    // A last line without a newline still counts; false means the end of input with nothing read.
    return c != EOF || !line->empty();
}

}  // namespace

// Runs commands until `quit` or the end of the input. The result is 0 if the run was left
// unfinished or ended by returning or halting without failures, and 1 otherwise.
int debug_session(RunMachine *m, FILE *in, FILE *out, const std::vector<RunObserver> &observers)
{
    Debugger d;
    d.m = m;
    d.out = out;
    // Breakpoints set before the session get the ids 1, 2 and so on, which also gives break_ids
    // the length of m->breaks that delete_id and id_of_break rely on.
    for (size_t i = 0; i < m->breaks.size(); ++i)
        d.break_ids.push_back(d.next_id++);
    std::vector<RunObserver> all = observers;
    // The debugger's observer is put ahead of the caller's in a copy of the list. It holds a
    // pointer to the local `d`, so the copy must not outlive this function.
    all.insert(all.begin(), RunObserver{&d, debug_before, debug_after});
    show_stop(&d, "start");
    // Commands typed at a terminal show as typed; those of a script are
    // written after the prompt, so that the transcript reads as a session.
    bool typed = plat_is_terminal(in);
    std::string line;
    for (;;) {
        std::fputs(PROMPT, out);
        // The prompt has no newline, so it could otherwise stay in the buffer while read_line
        // waits.
        std::fflush(out);
        if (!read_line(in, &line)) {
            // The end of input leaves the cursor behind the prompt; this closes that line.
            std::fputc('\n', out);
            break;
        }
        if (!typed)
            std::fprintf(out, "%s\n", line.c_str());
        if (!command(&d, line, all))
            break;
    }
    if (!d.ended)
        return 0;
    // A run that returned or halted still gives 1 if it recorded failures.
    bool ok = (d.end == RUN_RETURNED || d.end == RUN_HALTED) && m->failures.empty();
    return ok ? 0 : 1;
}

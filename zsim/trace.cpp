// The trace (see trace.h): a run observer that writes a line after each
// instruction while it is active.
#include "zsim/trace.h"

#include <cstring>

#include "zsim/disasm.h"

namespace {

constexpr const char *TRACE_LINE = "%10llu  %04X  %-16s %-22s %s";
// Indexed by 7 - b, so the letters run from bit 7 down to bit 0: 0x44 has bits 6 and 2 set and
// gives "-Z---P--".
constexpr const char FLAG_LETTERS[] = "SZYHXPNC";

std::string flags_text(uint8_t f)
{
    std::string text;
    for (int b = 7; b >= 0; --b)
        text += (f & (1 << b)) ? FLAG_LETTERS[7 - b] : '-';
    return text;
}

void add(std::string *text, const char *name, unsigned value, int digits)
{
    // The longest item, such as " IFF1=1" or " BC'=0800", fits easily; digits is a minimum width,
    // so 5 with two digits gives "05".
    char item[32];
    std::snprintf(item, sizeof item, "%s%s=%0*X", text->empty() ? "" : " ", name, digits, value);
    *text += item;
}

bool trace_before(void *user, RunMachine *m, bool)
{
    auto *t = static_cast<Tracer *>(user);
    // pc still holds the address of the instruction about to run, so the one at from is itself
    // traced.
    if (!t->active && (t->from < 0 || m->cpu.reg.pc == t->from))
        t->active = true;
    return false;
}

bool trace_after(void *user, RunMachine *m, const RunStep &step)
{
    auto *t = static_cast<Tracer *>(user);
    if (!t->active || t->left == 0)
        return false;
    // The line is written before the test against to, so the instruction at to still appears. The
    // test uses step.pc because the CPU's own pc has already moved on.
    std::fprintf(t->out, "%s\n", trace_line(*m, step).c_str());
    --t->left;
    if (step.pc == t->to)
        t->active = false;
    return false;
}

}  // namespace

std::string trace_changes(const RunMachine &m, const RunStep &step)
{
    // The new values come from the live machine, so this must be called before another instruction
    // runs.
    const CpuRegs &a = step.before, &b = m.cpu.reg;
    std::string text;
    if (a.a != b.a)
        add(&text, "A", b.a, 2);
    if (a.f != b.f)
        text += (text.empty() ? "F=" : " F=") + flags_text(b.f);
    const struct {
        const char *name;
        uint16_t before, after;
    } pairs[] = {{"BC", a.bc, b.bc},    {"DE", a.de, b.de},    {"HL", a.hl, b.hl},
                 {"IX", a.ix, b.ix},    {"IY", a.iy, b.iy},    {"SP", a.sp, b.sp},
                 {"AF'", a.af2, b.af2}, {"BC'", a.bc2, b.bc2}, {"DE'", a.de2, b.de2},
                 {"HL'", a.hl2, b.hl2}};
    for (const auto &p : pairs)
        if (p.before != p.after)
            add(&text, p.name, p.after, 4);
    if (a.i != b.i)
        add(&text, "I", b.i, 2);
    if (a.im != b.im)
        add(&text, "IM", b.im, 1);
    if (a.iff1 != b.iff1)
        add(&text, "IFF1", b.iff1, 1);
    if (a.iff2 != b.iff2)
        add(&text, "IFF2", b.iff2, 1);
    // Writes are listed from the log without comparing old contents, so storing an unchanged value
    // still shows.
    for (size_t i = 0; i < m.cpu.write_count; ++i) {
        char item[32];
        std::snprintf(item, sizeof item, "%s(%04X)=%02X", text.empty() ? "" : " ",
                      m.cpu.write_log[i].address, m.cpu.write_log[i].value);
        text += item;
    }
    return text;
}

std::string trace_line(const RunMachine &m, const RunStep &step)
{
    DisasmLine line = disasm_bytes(step.bytes, sizeof step.bytes, step.pc, m.program);
    std::string place = load_line_of(*m.program, step.pc);
    char text[512];
    std::snprintf(text, sizeof text, TRACE_LINE, static_cast<unsigned long long>(m.cpu.tstates),
                  step.pc, place.c_str(), line.text.c_str(), trace_changes(m, step).c_str());
    std::string shown = text;
    // The padded disassembly column leaves trailing blanks when nothing changed, as after a NOP.
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    return shown;
}

RunObserver trace_observer(Tracer *tracer)
{
    // Only the pointer is stored, and both callbacks update the Tracer through it, so it must
    // outlive the observer.
    return RunObserver{tracer, trace_before, trace_after};
}

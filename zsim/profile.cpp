// The profile (see profile.h): a run observer that charges each
// instruction's T-states to its source line and to the routine on top of a
// shadow of the calls made, and times each routine from its call to its
// return.
#include "zsim/profile.h"

#include <algorithm>
#include <string>

#include "zsim/disasm.h"

namespace {

// Collects two sets of counts in the Profiler while a run goes on, and prints them at the end.
// profile_before opens a frame for the routine the run starts in; profile_after charges each
// finished instruction to the top frame and to its line, then closes or opens frames by comparing
// stack pointers. profile_report closes what is still open, so it must come after the last
// instruction.
constexpr const char *ROUTINES_HEAD =
    "profile of routines (by T-states, callees included):\n"
    "    T-states  share        self  instructions     calls  routine\n";
constexpr const char *ROUTINE_ROW = "%12llu %5.1f%% %11llu  %12llu %9llu  %s\n";
constexpr const char *LINES_HEAD = "profile of source lines (by T-states):\n"
                                   "    T-states  share  instructions  line\n";
constexpr const char *LINE_ROW = "%12llu %5.1f%%  %12llu  %-16s  %s\n";

// Matches CALL, the eight conditional calls (C4h, CCh up to FCh) and the eight RSTs (C7h, CFh up
// to FFh). It does not tell whether a conditional call was taken; profile_after sees that from SP.
bool is_call(const uint8_t *bytes)
{
    uint8_t op = bytes[0];
    return op == 0xCD || (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC7;
}

// sp is the stack pointer after the call, where the return address lies. Only the outermost
// activation notes the time, so a recursive routine's total is not counted several times over.
void enter(Profiler *p, uint16_t routine, uint16_t sp, uint64_t now)
{
    ProfileRoutine &r = p->routines[routine];
    ++r.calls;
    if (r.active++ == 0)
        r.entered = now;
    p->frames.push_back(ProfileFrame{routine, sp});
}

// Must not be called with no frame open. The total grows only when the last activation ends.
void leave(Profiler *p, uint64_t now)
{
    ProfileRoutine &r = p->routines[p->frames.back().routine];
    if (--r.active == 0)
        r.total_tstates += now - r.entered;
    p->frames.pop_back();
}

bool profile_before(void *user, RunMachine *m, bool)
{
    auto *p = static_cast<Profiler *>(user);
    if (!p->started) {
        // The routine the run starts in, returning through the sentinel.
        p->started = true;
        enter(p, m->cpu.reg.pc, static_cast<uint16_t>(m->cpu.reg.sp), m->cpu.tstates);
    }
    return false;
}

bool profile_after(void *user, RunMachine *m, const RunStep &step)
{
    auto *p = static_cast<Profiler *>(user);
    const CpuRegs &r = m->cpu.reg;
    // T-states before this instruction. A routine is entered at this time, so the total of the
    // callee includes its call, while the call's self time stays with the caller.
    uint64_t before = m->cpu.tstates - static_cast<uint64_t>(step.tstates);
    if (!p->frames.empty()) {
        ProfileRoutine &top = p->routines[p->frames.back().routine];
        top.self_tstates += static_cast<uint64_t>(step.tstates);
        ++top.self_count;
    }
    const LoadLine *line = load_line_holding(*m->program, step.pc);
    // A line is keyed by its index, 0 or more. Code without a line gets a negative key from its
    // address: 0000h gives -1 and FFFFh gives -65536, so the two kinds cannot collide.
    int64_t key = line ? line - m->program->lines.data() : -1 - static_cast<int64_t>(step.pc);
    std::array<uint64_t, 2> &counts = p->lines[key];
    counts[0] += static_cast<uint64_t>(step.tstates);
    ++counts[1];
    // Returned: every frame whose return address is now above SP.
    while (!p->frames.empty() && static_cast<int16_t>(r.sp - p->frames.back().sp) > 0 &&
           p->frames.size() > 1)
        leave(p, m->cpu.tstates);
    // A call not taken leaves SP alone, so no frame is opened. One taken at SP FF00h stores FEFEh;
    // the return brings SP back to FF00h, 2 above, and the loop before this closes the frame.
    if (is_call(step.bytes) && r.sp == static_cast<uint16_t>(step.before.sp - 2))
        enter(p, r.pc, r.sp, before);
    return false;
}

}  // namespace

RunObserver profile_observer(Profiler *profiler)
{
    return RunObserver{profiler, profile_before, profile_after};
}

void profile_report(Profiler *p, const RunMachine &m, FILE *out)
{
    // A routine gets its total only when it is left, and profile_after keeps at least one frame
    // open.
    while (!p->frames.empty())
        leave(p, m.cpu.tstates);
    uint64_t all = 0;
    for (const auto &[key, counts] : p->lines)
        all += counts[0];
    // Shares are of all T-states charged to lines. Routine totals include callees, so their shares
    // can add up to more than 100%. With nothing run the share is 0, not a division by zero.
    auto share = [&](uint64_t t) {
        return all ? 100.0 * static_cast<double>(t) / static_cast<double>(all) : 0.0;
    };
    std::vector<std::pair<uint16_t, const ProfileRoutine *>> routines;
    for (const auto &[address, r] : p->routines)
        routines.emplace_back(address, &r);
    std::stable_sort(routines.begin(), routines.end(), [](const auto &a, const auto &b) {
        return a.second->total_tstates > b.second->total_tstates;
    });
    std::fputs(ROUTINES_HEAD, out);
    for (const auto &[address, r] : routines)
        std::fprintf(out, ROUTINE_ROW, static_cast<unsigned long long>(r->total_tstates),
                     share(r->total_tstates), static_cast<unsigned long long>(r->self_tstates),
                     static_cast<unsigned long long>(r->self_count),
                     static_cast<unsigned long long>(r->calls),
                     disasm_address(address, m.program).c_str());
    std::vector<std::pair<int64_t, const uint64_t *>> lines;
    for (const auto &[key, counts] : p->lines)
        lines.emplace_back(key, counts.data());
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto &a, const auto &b) { return a.second[0] > b.second[0]; });
    std::fputs(LINES_HEAD, out);
    for (const auto &[key, counts] : lines) {
        std::string place, text;
        if (key >= 0) {
            const LoadLine &l = m.program->lines[static_cast<size_t>(key)];
            place = m.program->files[static_cast<size_t>(l.file)] + ":" + std::to_string(l.line);
            size_t a = l.text.find_first_not_of(" \t");
            text = a == std::string::npos ? "" : l.text.substr(a);
        } else {
            // Undoes the negative key: -1 gives address 0000h again. The text is disassembled from
            // memory as it is at the end of the run.
            auto address = static_cast<uint16_t>(-1 - key);
            place = disasm_address(address, m.program);
            text = disasm_at(m.mem, address, m.program).text;
        }
        std::fprintf(out, LINE_ROW, static_cast<unsigned long long>(counts[0]), share(counts[0]),
                     static_cast<unsigned long long>(counts[1]), place.c_str(), text.c_str());
    }
}

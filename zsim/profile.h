// zsim's profile (--profile): where a run spends its T-states, per routine
// (each label that is called, and the routine the run starts in) and per
// source line, sorted with the largest first, so that a user sees which
// loop to make faster.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "zsim/run.h"

struct ProfileRoutine {
    uint64_t calls = 0;
    uint64_t self_tstates = 0;  // spent in its own instructions
    uint64_t self_count = 0;
    uint64_t total_tstates = 0;  // from its call to its return, callees included
    int active = 0;              // calls of it not yet returned (recursion)
    uint64_t entered = 0;        // the T-states at the outermost of them
};
struct ProfileFrame {
    uint16_t routine;
    uint16_t sp;  // where its return address is kept
};
struct Profiler {
    std::map<uint16_t, ProfileRoutine> routines;
    std::vector<ProfileFrame> frames;
    std::map<int64_t, std::array<uint64_t, 2>>
        lines;  // per source line (or -1 - address): T-states, count
    bool started = false;
};

RunObserver profile_observer(Profiler *profiler);
// Writes the two tables; the run's T-states so far close the routines
// still running.
void profile_report(Profiler *profiler, const RunMachine &m, FILE *out);

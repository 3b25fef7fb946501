// zsim's debugger (--debug): one routine run under commands read line by
// line, from a person at a terminal or from a script: step, step over a
// call, continue, run to a label, breakpoints and watches of memory, the
// registers, memory and labels shown and set, the return addresses on the
// stack; every stop says where in the source it is.
#pragma once
#include <cstdio>
#include <vector>

#include "zsim/run.h"

// Runs the prepared machine under the commands of in, writing to out
// (messages about commands too, so that a transcript keeps its order).
// observers (the trace, the profile) see the run as well. The exit status
// of zsim: 0 when the run ended as a routine should, or did not end before
// the commands did; 1 when it ended in a failure.
int debug_session(RunMachine *m, FILE *in, FILE *out, const std::vector<RunObserver> &observers);

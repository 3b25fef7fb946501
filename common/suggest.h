// "Did you mean": the known name closest to one that is not known, for the
// notes that follow a message about an unknown label, instruction, macro,
// directive, option or format. A name is close when it differs from the
// unknown one in case only, or by a few edits (a letter added, dropped,
// changed, or two neighbours swapped): at most one for names of up to five
// characters, two for longer ones; names of one or two characters are
// close only when they differ in case alone. Looking at a candidate costs
// little whatever the names: names apart in length, or in the letters they
// hold, by more than the edits allowed are set aside at once, and the edits
// are counted only near the diagonal and only while they stay within the
// number allowed, so a long name costs a few steps per character at most.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The note that offers the closest name, after a message about the unknown
// one ("FILE:LINE: note: " or "PROGRAM: note: " in front).
constexpr const char *SUGGEST_NOTE = "did you mean '%s'?";

// The best candidate seen so far for one unknown name, and the work the
// search has done: a search may be given a limit of work, past which it
// looks at no more candidates and is `cut` (its best is then no answer).
struct SuggestBest {
    std::string name;        // empty while no candidate is close
    int distance = 1 << 30;  // of `name`, in edits after case is set aside (0: case only)
    uint64_t steps = 0;      // characters looked at and cells of edit counts worked out
    uint64_t step_limit = UINT64_MAX;
    bool cut = false;
};

// The answer of a finished search: the close name, or empty (also for a
// search that was cut).
inline const std::string &suggest_answer(const SuggestBest &best)
{
    static const std::string none;
    return best.cut ? none : best.name;
}

// The edits between two names with case set aside (letters swapped next
// to each other count as one edit).
int suggest_distance(std::string_view a, std::string_view b);

// The same when it is at most `limit` (0 or more), else limit + 1: only the
// cells of the count within `limit` of the diagonal are worked out, and
// the count stops at the first row that passes the limit everywhere.
int suggest_distance_within(std::string_view a, std::string_view b, int limit);

// Takes `candidate` into account for `unknown`: it becomes the best when it
// is close and closer than the best so far (a difference of case only beats
// every other; among equals the first one seen stays). Once the search has
// reached its step limit, the candidate is not looked at and the search is
// cut.
void suggest_consider(SuggestBest &best, std::string_view unknown, std::string_view candidate);

// The closest of a list of known names, or empty.
template <typename Names>
std::string suggest_closest(std::string_view unknown, const Names &names)
{
    SuggestBest best;
    for (const auto &name : names)
        suggest_consider(best, unknown, name);
    return suggest_answer(best);
}

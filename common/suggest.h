// "Did you mean": the known name closest to one that is not known, for the
// notes that follow a message about an unknown label, instruction, macro,
// directive, option or format. A name is close when it differs from the
// unknown one in case only, or by a few edits (a letter added, dropped,
// changed, or two neighbours swapped): at most one for names of up to five
// characters, two for longer ones; names of one or two characters are
// close only when they differ in case alone.
#pragma once
#include <string>
#include <string_view>

// The note that offers the closest name, after a message about the unknown
// one ("FILE:LINE: note: " or "PROGRAM: note: " in front).
constexpr const char *SUGGEST_NOTE = "did you mean '%s'?";

// The best candidate seen so far for one unknown name.
struct SuggestBest {
    std::string name;        // empty while no candidate is close
    int distance = 1 << 30;  // of `name`, in edits after case is set aside (0: case only)
};

// The edits between two names with case set aside (letters swapped next
// to each other count as one edit).
int suggest_distance(std::string_view a, std::string_view b);

// Takes `candidate` into account for `unknown`: it becomes the best when it
// is close and closer than the best so far (a difference of case only beats
// every other; among equals the first one seen stays).
void suggest_consider(SuggestBest &best, std::string_view unknown, std::string_view candidate);

// The closest of a list of known names, or empty.
template <typename Names>
std::string suggest_closest(std::string_view unknown, const Names &names)
{
    SuggestBest best;
    for (const auto &name : names)
        suggest_consider(best, unknown, name);
    return best.name;
}

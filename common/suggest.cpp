// The closest known name to an unknown one (see suggest.h).
#include "common/suggest.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits allowed between an unknown name of this length and a close one.
int allowed_edits(size_t length)
{
    if (length <= 2)
        return 0;
    return length <= 5 ? 1 : 2;
}

// The characters of a name as a set, case set aside, folded into 64 bits.
// An edit adds or removes at most two members of the set (folding can only
// hide a difference), so names whose sets differ by more than twice the
// edits allowed are not close: most names are set aside without counting
// their edits.
uint64_t character_set(std::string_view name)
{
    uint64_t set = 0;
    for (char c : name)
        set |= uint64_t{1} << (static_cast<unsigned char>(lower(c)) & 63u);
    return set;
}

}  // namespace

int suggest_distance(std::string_view a, std::string_view b)
{
    // Optimal string alignment distance over three rows.
    size_t n = b.size();
    std::vector<int> before(n + 1), previous(n + 1), row(n + 1);
    for (size_t j = 0; j <= n; ++j)
        previous[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= n; ++j) {
            int cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            int best = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                best = std::min(best, before[j - 2] + 1);
            row[j] = best;
        }
        std::swap(before, previous);
        std::swap(previous, row);
    }
    return previous[n];
}

void suggest_consider(SuggestBest &best, std::string_view unknown, std::string_view candidate)
{
    if (candidate.empty() || candidate == unknown)
        return;
    // A length apart by more than the edits allowed can never be close.
    int allowed = allowed_edits(unknown.size());
    size_t gap = unknown.size() > candidate.size() ? unknown.size() - candidate.size()
                                                   : candidate.size() - unknown.size();
    if (gap > static_cast<size_t>(allowed) || best.distance == 0)
        return;
    if (std::popcount(character_set(unknown) ^ character_set(candidate)) > 2 * allowed)
        return;
    int distance = suggest_distance(unknown, candidate);
    if (distance > allowed || distance >= best.distance)
        return;
    best.name.assign(candidate);
    best.distance = distance;
}

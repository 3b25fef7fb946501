// The closest known name to an unknown one (see suggest.h).
#include "common/suggest.h"

#include <algorithm>
#include <bit>
#include <cstddef>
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

// suggest_distance_within, adding the cells it works out to *cells.
int distance_within(std::string_view a, std::string_view b, int limit, uint64_t *cells)
{
    // Optimal string alignment distance over a band of the rows: cell
    // (i, j) is kept at index j - i + limit, and a cell outside the band
    // is more than `limit` edits away (|i - j| at least), as is every
    // value kept as `over`. A row's least value never falls in the rows
    // after it, so a row wholly past the limit ends the count.
    const int over = limit + 1;
    size_t m = a.size(), n = b.size();
    if ((m > n ? m - n : n - m) > static_cast<size_t>(limit))
        return over;
    const size_t width = 2 * static_cast<size_t>(limit) + 1;
    const auto band = static_cast<std::ptrdiff_t>(limit);
    // Three rows of the band: on the stack for the limits names are given.
    constexpr size_t SMALL_WIDTH = 16;
    int small[3 * SMALL_WIDTH];
    std::vector<int> large;
    int *rows = small;
    if (width > SMALL_WIDTH) {
        large.resize(3 * width);
        rows = large.data();
    }
    std::fill(rows, rows + 3 * width, over);
    int *before = rows, *previous = rows + width, *row = rows + 2 * width;
    for (size_t j = 0; j <= n && j <= static_cast<size_t>(limit); ++j)
        previous[j + static_cast<size_t>(limit)] = static_cast<int>(j);
    for (size_t i = 1; i <= m; ++i) {
        int least = over;
        for (size_t d = 0; d < width; ++d) {
            std::ptrdiff_t signed_j = static_cast<std::ptrdiff_t>(i + d) - band;
            if (signed_j < 0 || signed_j > static_cast<std::ptrdiff_t>(n)) {
                row[d] = over;
                continue;
            }
            auto j = static_cast<size_t>(signed_j);
            int value = static_cast<int>(i);
            if (j > 0) {
                int cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
                value = previous[d] + cost;
                if (d + 1 < width)
                    value = std::min(value, previous[d + 1] + 1);
                if (d > 0)
                    value = std::min(value, row[d - 1] + 1);
                if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                    lower(a[i - 2]) == lower(b[j - 1]))
                    value = std::min(value, before[d] + 1);
            }
            row[d] = std::min(value, over);
            least = std::min(least, row[d]);
        }
        *cells += width;
        if (least > limit)
            return over;
        std::swap(before, previous);
        std::swap(previous, row);
    }
    return previous[n + static_cast<size_t>(limit) - m];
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

int suggest_distance_within(std::string_view a, std::string_view b, int limit)
{
    uint64_t cells = 0;
    return distance_within(a, b, limit, &cells);
}

void suggest_consider(SuggestBest &best, std::string_view unknown, std::string_view candidate)
{
    if (best.steps >= best.step_limit) {
        best.cut = true;
        return;
    }
    if (candidate.empty() || candidate == unknown)
        return;
    // Only a candidate closer than the best so far can take its place (a
    // tie keeps the first), and never one past the edits allowed.
    int limit = std::min(allowed_edits(unknown.size()), best.distance - 1);
    if (limit < 0)
        return;
    size_t gap = unknown.size() > candidate.size() ? unknown.size() - candidate.size()
                                                   : candidate.size() - unknown.size();
    if (gap > static_cast<size_t>(limit))
        return;
    best.steps += unknown.size() + candidate.size();
    if (std::popcount(character_set(unknown) ^ character_set(candidate)) > 2 * limit)
        return;
    int distance = distance_within(unknown, candidate, limit, &best.steps);
    if (distance > limit)
        return;
    best.name.assign(candidate);
    best.distance = distance;
}

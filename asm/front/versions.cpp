// The ROM versions of a run: the default list, the names quarn knows (the
// default list and ANY), a list given with -v (split at commas, blanks
// around each name dropped, upper case), and merging: each version whose
// image (and the space it reserves past it) is identical to that of an
// earlier one joins it, and the set's name lists its versions in request
// order. A set that holds the whole default list is a program for every
// version, "ANY".
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "asm/front/front.h"
#include "common/cli.h"
#include "common/xalloc.h"

namespace {

constexpr const char *MSG_UNKNOWN_VERSION = "%s: warning: unknown ROM version '%s' (known: %s)\n";

// Two versions share their outputs when their images are the same and so
// is the room they take: one RAM check then holds for both.
bool same_image(const VersionImage &a, const VersionImage &b)
{
    return a.bytes && b.bytes && a.start == b.start && a.end == b.end && a.reserved == b.reserved &&
           std::memcmp(a.bytes, b.bytes,
                       static_cast<size_t>(static_cast<int64_t>(a.end) - a.start)) == 0;
}

// What stands between the names of a list in a message.
constexpr const char *LIST_SEPARATOR = ", ";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

template <typename Names>
std::string joined(const Names &names)
{
    std::string text;
    for (const char *name : names) {
        if (!text.empty())
            text += LIST_SEPARATOR;
        text += name;
    }
    return text;
}

}  // namespace

std::string versions_usage_text() { return joined(DEFAULT_ROM_VERSIONS); }

std::vector<const char *> versions_known()
{
    std::vector<const char *> names(std::begin(DEFAULT_ROM_VERSIONS),
                                    std::end(DEFAULT_ROM_VERSIONS));
    names.push_back(SHARED_VERSION);
    return names;
}

std::string versions_known_text() { return joined(versions_known()); }

bool versions_is_known(const char *name)
{
    for (const char *known : versions_known())
        if (std::strcmp(name, known) == 0)
            return true;
    return false;
}

void versions_warn_unknown(const char *program, const char *name)
{
    if (versions_is_known(name))
        return;
    std::fprintf(stderr, MSG_UNKNOWN_VERSION, program, name, versions_known_text().c_str());
    cli_note_closest(program, name, versions_known());
}

std::vector<char *> versions_default()
{
    std::vector<char *> versions;
    for (const char *name : DEFAULT_ROM_VERSIONS)
        versions.push_back(xstrdup(name));
    return versions;
}

std::vector<char *> versions_split(const char *list)
{
    std::vector<char *> versions;
    const char *p = list;
    while (*p) {
        while (is_blank(*p))
            ++p;
        const char *comma = std::strchr(p, ',');
        const char *end = comma ? comma : p + std::strlen(p);
        const char *last = end;
        while (last > p && is_blank(last[-1]))
            --last;
        char *item = xstrndup(p, static_cast<size_t>(last - p));
        for (char *c = item; *c; ++c)
            if (*c >= 'a' && *c <= 'z')
                *c = static_cast<char>(*c - 'a' + 'A');
        versions.push_back(item);
        p = comma ? comma + 1 : end;
    }
    return versions;
}

std::vector<VersionSet> versions_merge(const std::vector<char *> &names,
                                       std::vector<VersionImage> &images, bool defaulted)
{
    // The versions of each set, in request order.
    std::vector<std::vector<std::string>> members(names.size());
    for (size_t m = 0; m < names.size(); ++m) {
        members[m].push_back(names[m]);
        for (size_t k = 0; k < m; ++k) {
            if (!same_image(images[k], images[m]))
                continue;
            xmalloc(images[m].bytes, 0);
            images[m] = VersionImage{nullptr, 0, 0};
            members[k].push_back(names[m]);
            members[m].clear();
            break;
        }
    }
    std::vector<VersionSet> sets;
    for (std::vector<std::string> &versions : members)
        sets.push_back(versions.empty() ? VersionSet{}
                                        : versions_set_of(std::move(versions), defaulted));
    return sets;
}

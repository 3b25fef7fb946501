// The ROM versions of a run: the default list, a list given with -v (split
// at commas, blanks before each name dropped, upper case), and merging:
// each version whose image is identical to that of an earlier one joins
// it, and the set's name lists its versions in request order. A set that
// holds the whole default list is a program for every version, "ANY".
#include <cstring>
#include <string>
#include <vector>

#include "asm/front/front.h"
#include "common/xalloc.h"

namespace {

// What stands between the names of the versions of one set.
constexpr const char *MERGE_SEPARATOR = ", ";

bool same_image(const VersionImage &a, const VersionImage &b)
{
    return a.bytes && b.bytes && a.start == b.start && a.end == b.end &&
           std::memcmp(a.bytes, b.bytes,
                       static_cast<size_t>(static_cast<int64_t>(a.end) - a.start)) == 0;
}

}  // namespace

std::string versions_usage_text()
{
    std::string text;
    for (const char *name : DEFAULT_ROM_VERSIONS) {
        if (!text.empty())
            text += ", ";
        text += name;
    }
    return text;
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
        while (*p == ' ')
            ++p;
        const char *comma = std::strchr(p, ',');
        const char *end = comma ? comma : p + std::strlen(p);
        char *item = xstrndup(p, static_cast<size_t>(end - p));
        for (char *c = item; *c; ++c)
            if (*c >= 'a' && *c <= 'z')
                *c = static_cast<char>(*c - 'a' + 'A');
        versions.push_back(item);
        p = comma ? comma + 1 : end;
    }
    return versions;
}

void versions_merge(std::vector<char *> &names, std::vector<VersionImage> &images, bool defaulted)
{
    // How many versions each set holds.
    std::vector<size_t> members(names.size(), 1);
    for (size_t m = 1; m < names.size(); ++m) {
        for (size_t k = 0; k < m; ++k) {
            if (!same_image(images[k], images[m]))
                continue;
            xmalloc(images[m].bytes, 0);
            images[m] = VersionImage{nullptr, 0, 0};
            char *joined = xconcat(names[k], MERGE_SEPARATOR, names[m], nullptr);
            xmalloc(names[k], 0);
            names[k] = joined;
            members[k] += members[m];
            members[m] = 0;
            break;
        }
    }
    constexpr size_t DEFAULT_COUNT = sizeof DEFAULT_ROM_VERSIONS / sizeof DEFAULT_ROM_VERSIONS[0];
    if (defaulted && !names.empty() && members[0] == DEFAULT_COUNT) {
        xmalloc(names[0], 0);
        names[0] = xstrdup(SHARED_VERSION);
    }
}

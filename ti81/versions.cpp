// Sets of ROM versions and their names (see versions.h).
#include "ti81/versions.h"

#include <utility>

namespace {

// What stands between the names of the versions of one set.
constexpr const char *SET_SEPARATOR = ", ";

}  // namespace

VersionSet versions_set_of(std::vector<std::string> versions, bool defaulted)
{
    VersionSet set;
    set.versions = std::move(versions);
    if (defaulted && set.versions.size() == DEFAULT_ROM_VERSION_COUNT) {
        set.name = SHARED_VERSION;
        return set;
    }
    for (const std::string &version : set.versions) {
        if (!set.name.empty())
            set.name += SET_SEPARATOR;
        set.name += version;
    }
    return set;
}

bool versions_set_is_shared(const VersionSet &set) { return set.name == SHARED_VERSION; }

bool versions_set_is_many(const VersionSet &set)
{
    return set.versions.size() > 1 && !versions_set_is_shared(set);
}

const char *versions_set_ram_version(const VersionSet &set)
{
    return versions_set_is_shared(set) || set.versions.empty() ? SHARED_VERSION
                                                               : set.versions[0].c_str();
}

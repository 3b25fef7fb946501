// The TI-81's ROM version names: the default list a program is made for,
// the name of a program that runs on every ROM version, and sets of
// versions that share their outputs, with the one rule for their names.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The version name of a program that runs on every ROM version: what a
// full merge of the default list becomes, and what -v any asks for.
constexpr const char *SHARED_VERSION = "ANY";

// The default version list, in order.
constexpr const char *DEFAULT_ROM_VERSIONS[] = {"1.1K", "1.6K", "1.8K", "2.0V"};
constexpr size_t DEFAULT_ROM_VERSION_COUNT =
    sizeof DEFAULT_ROM_VERSIONS / sizeof DEFAULT_ROM_VERSIONS[0];

// A set of ROM versions that share one set of outputs (their images are
// identical), and its name as the messages print it and the outputs are
// named after it: the versions joined by ", " in request order
// ("1.1K, 1.6K"), or SHARED_VERSION for the whole default list.
struct VersionSet {
    std::vector<std::string> versions;  // empty: no set (merged into an earlier one)
    std::string name;
};
// The set of the versions, of a list that was the default one or not.
VersionSet versions_set_of(std::vector<std::string> versions, bool defaulted);
// Whether the set's outputs are for any ROM version (it is named "ANY").
bool versions_set_is_shared(const VersionSet &set);
// Whether the set's name lists several versions.
bool versions_set_is_many(const VersionSet &set);
// The version whose RAM map the set is judged by: "ANY" for a shared set,
// else its first version.
const char *versions_set_ram_version(const VersionSet &set);

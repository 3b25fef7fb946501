// The TI-81's ROM version names: the default list a program is made for,
// and the name of a program that runs on every ROM version.
#pragma once
#include <cstddef>

// The version name of a program that runs on every ROM version: what a
// full merge of the default list becomes, and what -v any asks for.
constexpr const char *SHARED_VERSION = "ANY";

// The default version list, in order.
constexpr const char *DEFAULT_ROM_VERSIONS[] = {"1.1K", "1.6K", "1.8K", "2.0V"};
constexpr size_t DEFAULT_ROM_VERSION_COUNT =
    sizeof DEFAULT_ROM_VERSIONS / sizeof DEFAULT_ROM_VERSIONS[0];

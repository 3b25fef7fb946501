// Names for the cases of a parameterised test that stay the same from
// build to build: the case's index, then its text with every run of
// characters that a test name cannot hold written as one '_'.
#pragma once
#include <cctype>
#include <cstddef>
#include <string>

inline std::string param_name(size_t index, const char *text)
{
    std::string name = std::to_string(index);
    bool gap = true;
    for (const char *p = text; *p && name.size() < 48; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            if (gap)
                name += '_';
            name += *p;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

// Support for the tests of the engine's source reading: every line a
// reader of the run's texts hands out.
#pragma once
#include <string>
#include <vector>

#include "asm/engine/internal.h"

// Every line a source gives, with its line ending, until it ends.
inline std::vector<std::string> read_lines(SourceHandle *handle)
{
    std::vector<std::string> lines;
    while (const char *line = src_next_line(handle))
        lines.push_back(line);
    return lines;
}

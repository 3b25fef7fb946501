// Runs one whole assembly of source texts written into a fresh temporary
// directory (the working directory while it runs) and keeps what came out:
// the image, the counts and every message as printed on standard error.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "spine_run.h"

// The image, the counts, every message and the asked-for symbol values.
using AssembleRun = spine::Result;

// files: name -> contents; the main source is "main.asm" unless given.
inline AssembleRun assemble_files(const std::map<std::string, std::string> &files,
                                  const std::vector<std::string> &want_symbols = {},
                                  const char *main_name = "main.asm")
{
    spine::TempDir dir;
    spine::Options options;
    options.symbols = want_symbols;
    options.main_name = main_name;
    return spine::assemble(files, options);
}

inline AssembleRun assemble_text(const std::string &text,
                                 const std::vector<std::string> &want_symbols = {})
{
    return assemble_files({{"main.asm", text}}, want_symbols);
}

using spine::bytes;

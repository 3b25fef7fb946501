// The command lines of the four programs: each program's table of its
// one-letter options, the names those options are written with, and the
// notes after a command-line message ("PROGRAM: note: TEXT"), among them
// "did you mean" over the program's own option names.
#pragma once
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/suggest.h"
#include "common/version.h"

// One option of a program: recognised by the letter after the '-' alone.
struct CliOption {
    char letter;
    bool takes_value;  // the rest of the argument, or the next argument
};

constexpr const char *CLI_MSG_UNKNOWN_OPTION = "%s: unknown option %s\n";
constexpr const char *CLI_MSG_DID_YOU_MEAN = "%s: note: did you mean '%s'?\n";

// The option of a letter, or null.
inline const CliOption *cli_find_option(std::span<const CliOption> options, char letter)
{
    for (const CliOption &option : options)
        if (option.letter == letter)
            return &option;
    return nullptr;
}

// How a program's options are written: "-r" and the like for its table,
// then the long options every program knows.
inline std::vector<std::string> cli_option_names(std::span<const CliOption> options)
{
    std::vector<std::string> names;
    for (const CliOption &option : options)
        names.push_back(std::string("-") + option.letter);
    for (const AboutName &about : ABOUT_NAMES)
        names.push_back(about.name);
    return names;
}

// After a message about the unknown name: "PROGRAM: note: did you mean
// 'NAME'?" when one of the known names is close to it. True when a note
// was printed.
template <typename Names>
bool cli_note_closest(const char *program, std::string_view unknown, const Names &names)
{
    std::string best = suggest_closest(unknown, names);
    if (best.empty())
        return false;
    std::fprintf(stderr, CLI_MSG_DID_YOU_MEAN, program, best.c_str());
    return true;
}

// An unknown option: "PROGRAM: unknown option ARG", then the closest of
// the program's own options when one is close.
inline void cli_report_unknown_option(const char *program, const char *arg,
                                      std::span<const CliOption> options)
{
    std::fprintf(stderr, CLI_MSG_UNKNOWN_OPTION, program, arg);
    cli_note_closest(program, arg, cli_option_names(options));
}

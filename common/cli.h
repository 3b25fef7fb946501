// The command lines of the five programs, read by one parser. A program
// describes itself once (its options, what an option without its value
// does, its usage text and the exit status of a mistake); cli_next then
// hands out its arguments one by one, each file or word and each option
// with its value, answers the two long options every program knows, and
// reports a mistake before the run ends.
//
// The rules, the same for every program: an argument that begins with '-'
// and goes on is an option ("-" alone is a file: standard input or
// output). "--help", "--version" and a program's long options ("--start")
// are known by the whole argument, any other option by the letter after
// the '-' alone. What follows that letter in the same argument is the
// option's value, or is ignored when the option takes none; an option
// whose value is not in its argument takes the next argument, whatever it
// looks like (a long option's value is always the next argument). An
// unknown option is reported with the "did you mean" note over the
// program's own options, then the usage; --help writes the usage on
// standard output, --version the program's name and the tool-chain's
// version, and nothing else is done then.
#pragma once
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/suggest.h"

// One option of a program: "-o" (one letter) or "--start" (long).
struct CliOption {
    const char *name;
    bool takes_value;
};

// What an option without its value (the last argument) does.
enum CliMissingValue {
    CLI_MISSING_REFUSED,        // "PROGRAM: -o: requires an argument"; the run ends
    CLI_MISSING_REFUSED_TERSE,  // "PROGRAM: -o: requires argument", lister's text; the run ends
    CLI_MISSING_UNSET,          // no message: the option is handed out without a value
};

// A program as its command line is read.
struct CliProgram {
    const char *name;  // as --version names it
    std::span<const CliOption> options;
    CliMissingValue missing;
    int usage_status;  // the exit status after a command-line mistake
    // The usage text, after an unknown option (standard error) and for
    // --help (standard output); `invoked` is the name the program was run by.
    void (*print_usage)(FILE *stream, const char *invoked);
    const char *help;  // what --help writes after the usage, or null
};

// The messages of a command-line mistake.
constexpr const char *CLI_MSG_UNKNOWN_OPTION = "%s: unknown option %s\n";
constexpr const char *CLI_MSG_REQUIRES_AN_ARGUMENT = "%s: %s: requires an argument\n";
constexpr const char *CLI_MSG_REQUIRES_ARGUMENT = "%s: %s: requires argument\n";
// What starts a note after a command-line message: "PROGRAM: note: ".
constexpr const char *CLI_NOTE_START = "%s: note: ";
// The line of --version: the program's name and the tool-chain's version.
constexpr const char *CLI_VERSION_LINE = "%s %s\n";

// The two long options every program knows.
constexpr const char *CLI_HELP = "--help";
constexpr const char *CLI_VERSION = "--version";

// A walk over the arguments. `status` is CLI_GOES_ON until the walk ends
// early: then it is the exit status of the run, which ends there (after
// --help or --version, or after the message of a mistake).
constexpr int CLI_GOES_ON = -1;
struct CliScan {
    const CliProgram *program;
    int argc;
    char **argv;
    const char *invoked;  // the program's name in messages: argv[0]
    int next;             // the argument to look at next
    int status;
};

// One argument handed out, in the program's own argument vector.
struct CliItem {
    char *arg;                // the argument as written (for an option: the option)
    const CliOption *option;  // null for a file or word
    char letter;              // a one-letter option's letter; 0 otherwise
    // An option's value (null: it takes none, or none was given under
    // CLI_MISSING_UNSET); a file or word itself.
    char *value;
};

// A walk from the first argument after the program's name.
CliScan cli_scan(const CliProgram &program, int argc, char **argv);
// The next argument; false when there is none left or the walk has ended
// (scan->status says which).
bool cli_next(CliScan *scan, CliItem *item);

// Whether an item is the option written `name` ("--cpm", "-o").
bool cli_is(const CliItem &item, const char *name);

// "PROGRAM: note: TEXT" and a line end on standard error.
__attribute__((format(printf, 2, 3))) void cli_note(const char *invoked, const char *format, ...);

// How a program's options are written, then the long options every
// program knows: the names that "did you mean" offers.
std::vector<std::string> cli_option_names(std::span<const CliOption> options);

// After a message about the unknown name: "PROGRAM: note: did you mean
// 'NAME'?" when one of the known names is close to it. True when a note
// was printed.
template <typename Names>
bool cli_note_closest(const char *invoked, std::string_view unknown, const Names &names)
{
    std::string best = suggest_closest(unknown, names);
    if (best.empty())
        return false;
    cli_note(invoked, SUGGEST_NOTE, best.c_str());
    return true;
}

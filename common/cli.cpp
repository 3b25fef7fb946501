// The one command-line parser of the five programs (see cli.h).
#include "common/cli.h"

#include <cstdarg>
#include <cstring>

#include "common/stdio_name.h"
#include "common/version.h"

namespace {

constexpr const char *ABOUT_NAMES[] = {CLI_HELP, CLI_VERSION};

// An option begins with '-' and goes on; a long one with two.
bool is_option(const char *arg) { return arg[0] == '-' && arg[1] != '\0'; }
bool is_long(const char *arg) { return arg[0] == '-' && arg[1] == '-'; }

const CliOption *find_option(std::span<const CliOption> options, const char *arg)
{
    for (const CliOption &option : options) {
        bool found = is_long(option.name) ? std::strcmp(arg, option.name) == 0
                                          : !is_long(arg) && option.name[1] == arg[1];
        if (found)
            return &option;
    }
    return nullptr;
}

// --help or --version: the text on standard output, and the exit status:
// 0, or 1 after the system's message when standard output could not take
// it.
int answer(const CliScan &scan, bool help)
{
    const CliProgram &program = *scan.program;
    if (help) {
        program.print_usage(stdout, scan.invoked);
        if (program.help)
            std::fputs(program.help, stdout);
    } else {
        std::printf(CLI_VERSION_LINE, program.name, TOOLCHAIN_VERSION);
    }
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::perror(STDOUT_IN_MESSAGES);
    return 1;
}

bool end_scan(CliScan *scan, int status)
{
    scan->status = status;
    scan->next = scan->argc;
    return false;
}

}  // namespace

CliScan cli_scan(const CliProgram &program, int argc, char **argv)
{
    const char *invoked = argc > 0 && argv[0] ? argv[0] : program.name;
    return CliScan{&program, argc, argv, invoked, 1, CLI_GOES_ON};
}

bool cli_is(const CliItem &item, const char *name)
{
    return item.option && std::strcmp(item.option->name, name) == 0;
}

bool cli_next(CliScan *scan, CliItem *item)
{
    if (scan->status != CLI_GOES_ON || scan->next >= scan->argc)
        return false;
    const CliProgram &program = *scan->program;
    char *arg = scan->argv[scan->next++];
    *item = CliItem{arg, nullptr, 0, arg};
    if (!is_option(arg))
        return true;
    if (std::strcmp(arg, CLI_HELP) == 0 || std::strcmp(arg, CLI_VERSION) == 0)
        return end_scan(scan, answer(*scan, std::strcmp(arg, CLI_HELP) == 0));
    const CliOption *option = find_option(program.options, arg);
    if (!option) {
        std::fprintf(stderr, CLI_MSG_UNKNOWN_OPTION, scan->invoked, arg);
        cli_note_closest(scan->invoked, arg, cli_option_names(program.options));
        program.print_usage(stderr, scan->invoked);
        return end_scan(scan, program.usage_status);
    }
    item->option = option;
    item->letter = is_long(option->name) ? '\0' : option->name[1];
    item->value = nullptr;
    if (!option->takes_value)
        return true;
    if (item->letter && arg[2] != '\0') {
        item->value = arg + 2;
        return true;
    }
    if (scan->next < scan->argc) {
        item->value = scan->argv[scan->next++];
        return true;
    }
    switch (program.missing) {
    case CLI_MISSING_UNSET: return true;
    case CLI_MISSING_REFUSED:
        std::fprintf(stderr, CLI_MSG_REQUIRES_AN_ARGUMENT, scan->invoked, option->name);
        break;
    case CLI_MISSING_REFUSED_TERSE:
        std::fprintf(stderr, CLI_MSG_REQUIRES_ARGUMENT, scan->invoked, option->name);
        break;
    }
    return end_scan(scan, program.usage_status);
}

void cli_note(const char *invoked, const char *format, ...)
{
    std::fprintf(stderr, CLI_NOTE_START, invoked);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

std::vector<std::string> cli_option_names(std::span<const CliOption> options)
{
    std::vector<std::string> names;
    for (const CliOption &option : options)
        names.push_back(option.name);
    for (const char *about : ABOUT_NAMES)
        names.push_back(about);
    return names;
}

// The one command-line parser: values attached or in the next argument,
// flags, files, long options, the three ways of an option without its
// value, unknown options with their note and the usage, and --help and
// --version, which end the walk.
#include "common/cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture.h"
#include "common/version.h"
#include "param_name.h"
#include "test_system.h"

namespace {

// One letter option and one long option take a value, and one of each is a flag, so the cases
// reach both kinds in both spellings. The names also decide the notes expected below: "-O" is
// answered with '-o' and "--startx" with '--start', while "-q" is close to none of them.
constexpr CliOption OPTIONS[] = {{"-o", true}, {"-r", false}, {"--start", true}, {"--cpm", false}};

void print_usage(FILE *stream, const char *invoked)
{
    std::fprintf(stream, "Usage: %s [-o file] [-r]\n", invoked);
}

// The three programs share the options and the usage and differ in three ways: what an option
// without its value does, the exit status of a refused command line (2 here, 1 for the others),
// and whether --help prints more text after the usage.
constexpr CliProgram REFUSED = {"prog", OPTIONS, CLI_MISSING_REFUSED, 2, print_usage, "Help.\n"};
constexpr CliProgram TERSE = {"prog", OPTIONS, CLI_MISSING_REFUSED_TERSE, 1, print_usage, nullptr};
constexpr CliProgram UNSET = {"prog", OPTIONS, CLI_MISSING_UNSET, 1, print_usage, nullptr};

// One command line and all that its walk must produce. When the walk stops early, items holds just
// what was handed out before the stop: "a -O b" gives "file:a" and never reaches "b".
struct CliCase {
    const char *name;
    const CliProgram *program;
    std::vector<const char *> args;  // after the program's name, "prog"
    std::vector<std::string> items;  // "file:NAME", "OPTION" or "OPTION=VALUE" ("OPTION=" for none)
    int status;                      // CLI_GOES_ON when every argument was handed out
    const char *err;
    const char *out;  // @VERSION@ stands for the tool-chain's version
};

// What print_usage writes when the invoked name is "prog"; the two texts have to change together,
// as do the usage lines spelled out in the cases.
constexpr const char *USAGE = "Usage: prog [-o file] [-r]\n";

// clang-format off
const CliCase CLI_CASES[] = {
    {"value attached", &REFUSED, {"-ofile", "a"}, {"-o=file", "file:a"}, CLI_GOES_ON, "", ""},
    {"value in the next argument whatever it is", &REFUSED, {"-o", "-r", "-o", "--help"},
     {"-o=-r", "-o=--help"}, CLI_GOES_ON, "", ""},
    {"flag ignores the rest of its argument", &REFUSED, {"-rjunk", "x"}, {"-r", "file:x"},
     CLI_GOES_ON, "", ""},
    {"dash alone and empty are files", &REFUSED, {"-", ""}, {"file:-", "file:"}, CLI_GOES_ON, "", ""},
    {"long option takes the next argument", &REFUSED, {"--start", "--cpm", "--cpm"},
     {"--start=--cpm", "--cpm"}, CLI_GOES_ON, "", ""},
    {"long option known by its whole name", &REFUSED, {"--startx"}, {}, 2,
     "prog: unknown option --startx\nprog: note: did you mean '--start'?\n"
     "Usage: prog [-o file] [-r]\n", ""},
    {"unknown letter with its note", &REFUSED, {"a", "-O", "b"}, {"file:a"}, 2,
     "prog: unknown option -O\nprog: note: did you mean '-o'?\nUsage: prog [-o file] [-r]\n", ""},
    {"unknown letter nothing close", &TERSE, {"-q"}, {}, 1,
     "prog: unknown option -q\nUsage: prog [-o file] [-r]\n", ""},
    {"two dashes alone", &REFUSED, {"--"}, {}, 2,
     "prog: unknown option --\nUsage: prog [-o file] [-r]\n", ""},
    {"long option of every program in another case", &UNSET, {"--Help"}, {}, 1,
     "prog: unknown option --Help\nprog: note: did you mean '--help'?\n"
     "Usage: prog [-o file] [-r]\n", ""},
    {"missing value refused", &REFUSED, {"x", "-o"}, {"file:x"}, 2,
     "prog: -o: requires an argument\n", ""},
    {"missing value of a long option refused", &REFUSED, {"--start"}, {}, 2,
     "prog: --start: requires an argument\n", ""},
    {"missing value refused tersely", &TERSE, {"-o"}, {}, 1, "prog: -o: requires argument\n", ""},
    {"missing value left unset", &UNSET, {"-ofile", "-o"}, {"-o=file", "-o="}, CLI_GOES_ON, "", ""},
    {"help ends the walk", &REFUSED, {"a", "--help", "-q"}, {"file:a"}, 0, "",
     "Usage: prog [-o file] [-r]\nHelp.\n"},
    {"help without more text", &TERSE, {"--help"}, {}, 0, "", USAGE},
    {"version ends the walk", &UNSET, {"--version", "--help"}, {}, 0, "", "prog @VERSION@\n"},
};
// clang-format on

std::vector<char *> argument_vector(const CliCase &c)
{
    // The pointers go straight to the string literals, with the const cast away only to fit the
    // type of main's argv, so nothing may write through them.
    std::vector<char *> argv{const_cast<char *>("prog")};
    for (const char *arg : c.args)
        argv.push_back(const_cast<char *>(arg));
    // The closing null stands where main's argv has it and is not counted in argc: {"-ofile", "a"}
    // makes a vector of four entries and an argc of 3.
    argv.push_back(nullptr);
    return argv;
}

// Flattens an item into the spelling of CliCase::items. An unset value (null) becomes an empty
// text after the sign, so the last "-o" of "-ofile -o" reads "-o=". A flag shows its name alone,
// which is why "-rjunk" reads "-r".
std::string item_text(const CliItem &item)
{
    // An item without an option is a file, and its value is then the name, which may be empty: the
    // argument "" gives "file:".
    if (!item.option)
        return std::string("file:") + item.value;
    std::string text = item.option->name;
    if (item.option->takes_value)
        text += std::string("=") + (item.value ? item.value : "");
    return text;
}

// Puts the real version in place of the first mark, so the table need not change with each
// version; a text without the mark comes back as it was.
std::string with_version(std::string text)
{
    const std::string mark = "@VERSION@";
    size_t at = text.find(mark);
    if (at != std::string::npos)
        text.replace(at, mark.size(), TOOLCHAIN_VERSION);
    return text;
}

class CliTable : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliTable, HandsOutEachArgumentAndEndsAsTheRulesSay)
{
    const CliCase &c = GetParam();
    std::vector<char *> argv = argument_vector(c);
    CliScan scan = cli_scan(*c.program, static_cast<int>(argv.size() - 1), argv.data());
    std::vector<std::string> items;
    CliItem item;
    // Both streams are caught before the first step, because cli_next itself prints the messages,
    // the help and the version. Both captures end before the first check, since GoogleTest reports
    // a failed check on standard output and the report would land in the scratch file.
    capture_begin(stdout);
    capture_begin(stderr);
    while (cli_next(&scan, &item))
        items.push_back(item_text(item));
    std::string err = capture_end(stderr);
    std::string out = capture_end(stdout);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(scan.status, c.status);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(out, with_version(c.out));
    EXPECT_FALSE(cli_next(&scan, &item)) << "a walk that ended stays ended";
}
// GoogleTest accepts only letters, digits and underscores in the name of a case, and the names in
// the table hold spaces, so param_name makes the name from the index and the text.
INSTANTIATE_TEST_SUITE_P(Cli, CliTable, ::testing::ValuesIn(CLI_CASES),
                         [](const auto &info) { return param_name(info.index, info.param.name); });

TEST(Cli, TheProgramIsNamedAsItWasInvoked)
{
    // The path in argv[0] has to appear unshortened both in the message and in the usage. With an
    // argc of 0 there is no such name, and the program's own, "prog", takes its place.
    char *argv[] = {const_cast<char *>("./bin/prog"), const_cast<char *>("-q"), nullptr};
    CliScan scan = cli_scan(UNSET, 2, argv);
    CliItem item;
    capture_begin(stderr);
    EXPECT_FALSE(cli_next(&scan, &item));
    EXPECT_EQ(capture_end(stderr),
              "./bin/prog: unknown option -q\nUsage: ./bin/prog [-o file] [-r]\n");
    char *none[] = {nullptr};
    EXPECT_STREQ(cli_scan(UNSET, 0, none).invoked, "prog") << "no name: the program's own";
}

TEST(Cli, ItemsNameTheirOptionAndLetter)
{
    char *argv[] = {const_cast<char *>("prog"), const_cast<char *>("-rx"),
                    const_cast<char *>("--cpm"), nullptr};
    CliScan scan = cli_scan(REFUSED, 3, argv);
    CliItem item;
    ASSERT_TRUE(cli_next(&scan, &item));
    // A letter option is told by its letter, while arg keeps the whole argument, "-rx", with the
    // part the flag ignores. A long option has the letter '\0' and has to be told by cli_is.
    EXPECT_EQ(item.letter, 'r');
    EXPECT_STREQ(item.arg, "-rx");
    EXPECT_FALSE(cli_is(item, "--cpm"));
    ASSERT_TRUE(cli_next(&scan, &item));
    EXPECT_EQ(item.letter, '\0');
    EXPECT_TRUE(cli_is(item, "--cpm"));
    EXPECT_FALSE(cli_next(&scan, &item));
    EXPECT_EQ(scan.status, CLI_GOES_ON);
}

// Help normally ends with status 0, but output that could not be written must turn that into 1.
// This is not the status 2 REFUSED gives for a bad command line.
TEST(Cli, HelpOnAFullStandardOutputFails)
{
    if (test_on_windows())
        GTEST_SKIP() << "no full device (/dev/full) on Windows";
    char *argv[] = {const_cast<char *>("prog"), const_cast<char *>("--help"), nullptr};
    CliScan scan = cli_scan(REFUSED, 2, argv);
    CliItem item;
    // Text still in the buffer is sent to the real output first, and a duplicate of the descriptor
    // is kept, because freopen closes the file that stdout had.
    std::fflush(stdout);
    int saved = dup(fileno(stdout));
    ASSERT_NE(std::freopen("/dev/full", "w", stdout), nullptr);
    // Only standard error is captured: capturing stdout too would point its descriptor at a
    // scratch file, and the write would no longer fail.
    capture_begin(stderr);
    EXPECT_FALSE(cli_next(&scan, &item));
    std::string err = capture_end(stderr);
    // The failed write leaves the stream's error indicator set. Without clearing it, later tests
    // in the same process would find stdout failing even after its descriptor is restored.
    std::clearerr(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    EXPECT_EQ(scan.status, 1);
    EXPECT_EQ(err, "standard output: No space left on device\n");
}

TEST(Cli, OptionNamesEndWithTheLongOptionsOfEveryProgram)
{
    // The program's own options come first, in the order of the table, followed by the two that no
    // table lists. The order is part of what is checked.
    EXPECT_EQ(cli_option_names(OPTIONS),
              (std::vector<std::string>{"-o", "-r", "--start", "--cpm", "--help", "--version"}));
}

}  // namespace

// zsim: the driver. Reads the command line, loads the source (assembled
// in-process for one ROM version), raw image or program file, then either
// runs one routine and prints how it ended, its registers, flags, T-states
// and the memory asked for, or runs every test of a test file and prints
// one line per test and "N passed, N failed". Exit status 0 when the run
// ended as a routine should (every test passed), 1 when not, 2 for a
// command-line error.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "asm/front/front.h"
#include "common/cli.h"
#include "common/fileid.h"
#include "common/platform.h"
#include "common/staged_file.h"
#include "zsim/debug.h"
#include "zsim/load.h"
#include "zsim/png.h"
#include "zsim/profile.h"
#include "zsim/run.h"
#include "zsim/trace.h"
#include "zsim/zsim.h"

namespace {

// Turns the command line into a run in two passes, because a label has no address until the file
// is loaded. scan_options fills Options and checks what needs no labels; load builds the
// LoadedProgram; build_settings then resolves the remaining texts into o.settings. After that one
// RunMachine goes to run_one or run_tests, which prepare it, attach the observers asked for, run
// it and print the result. The parsing helpers return false once a message is out, so their
// callers just stop with an exit status.
constexpr const char *USAGE =
    "Usage: %s file [-v version] [-I dir] [-D symbol[=value]] [-r origin] [--cpm]\n"
    "         [--start where] [--set reg=value] [--stub where[:reg=value,...]]\n"
    "         [--break where] [--limit tstates] [--test]\n"
    "         [--dump where[:length]] [--text where[:length]] [--screen file[:where]]\n"
    "         [--continue] [--trace] [--trace-from where] [--trace-to where]\n"
    "         [--trace-count n] [--poke where=byte,...] [--fill byte|random[:seed]]\n"
    "         [--debug] [--profile]\n"
    "Runs a Z80 routine as the TI-81 would, or every test of a test file.\n"
    "The file is a source, a program file (.prg), with -r a raw image, or with\n"
    "--cpm a CP/M program (.com).\n"
    "Options:\n"
    "  -v VERSION        assemble for this ROM version (default ANY)\n"
    "  -I DIRECTORY      search for header files in DIRECTORY\n"
    "  -D SYM=VALUE      pre-define a symbol\n"
    "  -r ORIGIN         the file is a raw image to be placed at ORIGIN\n"
    "  --cpm             flat 64 KiB memory with a CP/M BDOS, program at 0100h\n"
    "  --start WHERE     start at a label or address (default: the origin)\n"
    "  --set REG=VALUE   set a register before the start\n"
    "  --stub WHERE:...  a call to WHERE sets the registers given and returns\n"
    "  --break WHERE     stop when execution reaches WHERE\n"
    "  --limit T         stop after T T-states (default 100000000; --cpm: none)\n"
    "  --test            run every routine whose name begins with test_\n"
    "  --dump WHERE:N    print N bytes of memory in hexadecimal (default 16)\n"
    "  --text WHERE:N    print N bytes of memory as text (default up to a zero byte)\n"
    "  --screen FILE:W   write the 96x64 screen buffer at W (default plotSScreen) as PNG\n"
    "Looking inside a run:\n"
    "  --break WHERE:N   stop at the Nth arrival at WHERE (and every later one)\n"
    "  --continue        at a breakpoint print where and the registers, then go on\n"
    "  --trace           print each instruction run, with what it changed\n"
    "  --trace-from W    ... from each arrival at W\n"
    "  --trace-to W      ... up to the instruction at W\n"
    "  --trace-count N   ... for at most N instructions\n"
    "  --poke WHERE=B,.. place bytes in memory before the start\n"
    "  --fill BYTE       fill RAM with BYTE at the start (default 0), or with\n"
    "  --fill random:SEED  bytes from SEED (default 1)\n"
    "  --debug           run under commands read from standard input (help lists them)\n"
    "  --profile         T-states and instructions per routine and per source line\n"
    "  --help, --version\n"
    "WHERE is a label (scope.local for a local one, label+N) or a number\n"
    "(1234h, 0x1234, $1234 or decimal).\n";
constexpr const char *MSG_BAD_NUMBER = "%s: %s: not a number: '%s'\n";
constexpr const char *MSG_BAD_ASSIGNMENT = "%s: %s: not REGISTER=VALUE: '%s'\n";
constexpr const char *MSG_UNKNOWN_REGISTER = "%s: unknown register '%s'\n";
// Takes the text, what was expected and the largest value as unsigned, but no program name, unlike
// the messages around it.
constexpr const char *MSG_OUT_OF_RANGE = LOAD_MSG_OUT_OF_RANGE;
// As quarn warns of a ROM version it does not know.
constexpr const char *MSG_NO_TESTS =
    "zsim: '%s' has no tests (routines whose name begins with test_)\n";
constexpr const char *MSG_NO_SCREEN =
    "zsim: version %s has no plotSScreen: give the screen's address\n";
// Goes to stderr, for an end other than a return, a halt or a breakpoint; those three are reported
// on stdout.
constexpr const char *MSG_END_FAILED = "zsim: %s (%llu T-states)\n";
constexpr const char *MSG_RETURNED = "returned after %llu T-states\n";
constexpr const char *MSG_HALTED = "halted at %04Xh after %llu T-states\n";
constexpr const char *MSG_BREAK = "breakpoint at %04Xh after %llu T-states\n";
constexpr const char *MSG_DEBUG_TEST = "%s: --debug runs one routine, not the tests of --test\n";
constexpr const char *MSG_COUNT_ZERO = "zsim: --break: a count is 1 or more: '%s'\n";
constexpr const char *MSG_BAD_POKE = "%s: --poke: not WHERE=BYTE,...: '%s'\n";
constexpr const char *MSG_BAD_FILL = "%s: --fill: not a byte or random[:SEED]: '%s'\n";
constexpr const char *MSG_TEST_LINE = "%s: %s (%llu T-states)\n";
constexpr const char *MSG_TEST_FAILURE = "  %s: %s\n";
constexpr const char *MSG_TEST_END = "  %s\n";
constexpr const char *MSG_SUMMARY = "%d passed, %d failed\n";

// A name must be longer than this to count as a test, so a label that is just test_ is not run.
constexpr const char *TEST_PREFIX = "test_";
constexpr const char *DEFAULT_VERSION = "ANY";
// The 96x64 screen becomes a picture of 384x256 pixels.
constexpr int SCREEN_SCALE = 4;
constexpr int EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2;

// One output to print after the run. The requests are kept in command-line order and carried out
// in that order by print_requests.
struct Request {
    std::string kind;  // "dump", "text" or "screen"
    // Still text, resolved when the output is made. Empty for a screen means the version's
    // plotSScreen.
    std::string where;
    // Empty when not given: a dump then takes 16 bytes and a text runs up to a zero byte.
    std::string length;  // or the screen's file
};

// Must stay where it was built: version points into version_name, and entries of defines may point
// into define_names, so a copy would still refer to the strings of the first object. It is passed
// by reference throughout.
struct Options {
    const char *file = nullptr;
    const char *version = DEFAULT_VERSION;
    // Null unless -r was given. Its text is not checked until load, which also prefers it over the
    // file's extension.
    const char *raw_origin = nullptr;
    std::vector<LoadDefine> defines;
    std::deque<std::string> define_names;    // the names of -D SYM=VALUE (stable in place)
    std::vector<const char *> include_dirs;  // -I, in order
    // Empty means the program's origin.
    std::string start;
    // Kept as typed, since they may name labels; build_settings turns them into addresses and
    // values.
    std::vector<std::string> sets, stubs, breaks;
    std::vector<Request> requests;
    // Filled in two steps: model, limit and fill while the command line is read, then sets, stubs,
    // breakpoints and pokes by build_settings.
    RunSettings settings;
    std::string version_name;  // -v in upper case, as quarn reads it
    // Tells a limit typed by the user from the default one, so that --cpm lifts just the default.
    bool limit_given = false;
    bool test = false;
    // Looking inside a run: the trace, going on after breakpoints, memory
    // set before the start.
    bool trace = false;
    // Giving either one also turns the trace on; an empty one leaves the Tracer's own default.
    std::string trace_from, trace_to;
    // The default is so large that it amounts to no limit on the instructions traced.
    uint64_t trace_count = UINT64_MAX;
    bool go_on = false;  // --continue
    std::vector<std::string> pokes;
    bool debug = false;
    bool profile = false;
};

// Replaced by argv[0] as the first step of zsim_main, before anything can print a message.
const char *program_name = "zsim";

// USAGE is itself the format string, with one %s for the program, so a percent sign added to that
// text has to be doubled.
void print_usage(FILE *stream, const char *program) { std::fprintf(stream, USAGE, program); }

// The options: four of quarn's letters, and long ones, whose value is the
// next argument.
constexpr CliOption ZSIM_OPTIONS[] = {
    {"-v", true},
    {"-I", true},
    {"-D", true},
    {"-r", true},
    {"--cpm", false},
    {"--test", false},
    {"--start", true},
    {"--set", true},
    {"--stub", true},
    {"--break", true},
    {"--limit", true},
    {"--dump", true},
    {"--text", true},
    {"--screen", true},
    // The options that look inside a run.
    {"--trace", false},
    {"--trace-from", true},
    {"--trace-to", true},
    {"--trace-count", true},
    {"--continue", false},
    {"--poke", true},
    {"--fill", true},
    {"--debug", false},
    {"--profile", false},
};
constexpr CliProgram ZSIM_CLI = {
    .name = "zsim",
    .options = ZSIM_OPTIONS,
    .missing = CLI_MISSING_REFUSED,
    .usage_status = EXIT_USAGE,
    .print_usage = print_usage,
    .help = nullptr,
};

bool parse_number(const std::string &text, uint32_t *value) { return load_number(text, value); }

// max bounds the value and what names it in the message, so the same path serves addresses, up to
// FFFFh, and registers with a smaller range.
bool resolve_to(const LoadedProgram &program, const std::string &where, uint32_t max,
                const char *what, uint16_t *value)
{
    return load_resolve(program, where, max, what, value, stderr);
}

bool resolve(const LoadedProgram &program, const std::string &where, uint16_t *address)
{
    return resolve_to(program, where, 0xFFFF, "an address", address);
}

// A number from 0 to max; false, with a message, when it is none or out of
// range.
bool number_in_range(const char *option, const std::string &text, uint32_t max, const char *what,
                     uint32_t *value)
{
    // The number is stored before its range is checked, so *value may hold an out-of-range number
    // after a false return and must not be used then.
    if (!parse_number(text, value)) {
        std::fprintf(stderr, MSG_BAD_NUMBER, program_name, option, text.c_str());
        return false;
    }
    if (*value > max) {
        std::fprintf(stderr, MSG_OUT_OF_RANGE, text.c_str(), what, max);
        return false;
    }
    return true;
}

// Whether a text can be a WHERE: a number or a name as a label is written.
bool looks_like_where(const std::string &text)
{
    uint32_t n;
    if (parse_number(text, &n))
        return true;
    // An empty text is no WHERE, so in "x.png:" the colon stays part of the file name.
    if (text.empty() || !asm_is_ident_start(static_cast<unsigned char>(text[0])))
        return false;
    for (char c : text)
        if (!asm_is_ident_char(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// FILE[:WHERE] is split at its last colon when a WHERE follows it; a drive
// letter's colon (C:\pics\x.png) belongs to the file name.
void split_file_where(const std::string &value, std::string *file, std::string *where)
{
    // "x.png:8000h" gives the file x.png and the place 8000h. A colon in second position after a
    // letter is taken for a drive even if a number follows, so "a:1234h" is a file name as a
    // whole. In "C:\x.png:8000h" the last colon comes later, and the split is made there.
    size_t colon = value.rfind(':');
    bool drive = colon == 1 && std::isalpha(static_cast<unsigned char>(value[0]));
    if (colon == std::string::npos || drive || !looks_like_where(value.substr(colon + 1))) {
        *file = value, *where = "";
        return;
    }
    *file = value.substr(0, colon), *where = value.substr(colon + 1);
}

// False after a message.
bool split_request(const char *kind, const char *value, Options &o)
{
    std::string v = value;
    Request r{kind, "", ""};
    if (r.kind == "screen") {
        split_file_where(v, &r.length, &r.where);  // FILE[:WHERE]
    } else {
        // Dump and text split at the first colon, so "8000h:20" gives the place 8000h and the
        // length 20. With nothing after the colon the length stays empty and the default applies.
        size_t colon = v.find(':');
        r.where = colon == std::string::npos ? v : v.substr(0, colon);
        r.length = colon == std::string::npos ? "" : v.substr(colon + 1);
        // Checked here just to refuse a bad length before anything runs; the value is dropped and
        // print_requests reads the text again. The limit of 10000h is the whole memory once.
        uint32_t length;
        if (!r.length.empty() &&
            !number_in_range(("--" + r.kind).c_str(), r.length, 0x10000, "a length", &length))
            return false;
    }
    o.requests.push_back(r);
    return true;
}

// REG=VALUE with VALUE a number or a label; without a program only the
// register and the form are checked.
bool parse_assign(const char *option, const std::string &text, const LoadedProgram *program,
                  RunAssign *out)
{
    // Called twice for an assignment: by scan_options without a program, to refuse mistakes before
    // the file is loaded, and by build_settings with it. Only the second call sets out->value.
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, MSG_BAD_ASSIGNMENT, program_name, option, text.c_str());
        return false;
    }
    out->reg = text.substr(0, eq);
    // The register's largest value, negative for a name that is no register. It limits numbers and
    // labels alike.
    int max = run_register_max(out->reg);
    if (max < 0) {
        std::fprintf(stderr, MSG_UNKNOWN_REGISTER, program_name, out->reg.c_str());
        return false;
    }
    // The upper-case name is for messages only; out->reg keeps the spelling typed.
    std::string value = text.substr(eq + 1), name;
    for (char c : out->reg)
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // For a register whose largest value is 255, 300 is refused at once, while a text that is no
    // number passes here as a possible label.
    uint32_t n;
    // A number is checked now; a label once the file is loaded.
    if (!program && parse_number(value, &n) && n > static_cast<uint32_t>(max)) {
        std::fprintf(stderr, MSG_OUT_OF_RANGE, value.c_str(), name.c_str(),
                     static_cast<unsigned>(max));
        return false;
    }
    return !program ||
           resolve_to(*program, value, static_cast<uint32_t>(max), name.c_str(), &out->value);
}

// ---- the options that look inside a run -------------------------------------
// --trace, --trace-from, --trace-to, --trace-count, --continue, --poke,
// --fill, --debug and --profile (--break's count is read with the
// breakpoint). 1 when the item is one of them, -1 when its value is
// refused (after the message), 0 for any other.
int scan_inside_option(const CliItem &item, Options &o)
{
    const char *value = item.value;
    if (cli_is(item, "--trace")) {
        o.trace = true;
    } else if (cli_is(item, "--trace-from") || cli_is(item, "--trace-to")) {
        (cli_is(item, "--trace-from") ? o.trace_from : o.trace_to) = value;
        o.trace = true;
    } else if (cli_is(item, "--trace-count")) {
        // Zero is accepted, and FFFFFFFFh is the largest count that can be given, well below the
        // default of trace_count.
        uint32_t n;
        if (!number_in_range("--trace-count", value, 0xFFFFFFFF, "a count", &n))
            return -1;
        o.trace_count = n;
        o.trace = true;
    } else if (cli_is(item, "--continue")) {
        o.go_on = true;
    } else if (cli_is(item, "--debug")) {
        o.debug = true;
    } else if (cli_is(item, "--profile")) {
        o.profile = true;
    } else if (cli_is(item, "--poke")) {
        o.pokes.push_back(value);
    } else if (cli_is(item, "--fill")) {
        std::string v = value;
        uint32_t n;
        // "random:" has 7 characters, so a longer text has a seed from position 7: "random:5"
        // gives 5. Both "random" and "random:" leave the seed at its default.
        if (v == "random" || v.rfind("random:", 0) == 0) {
            o.settings.fill = RUN_FILL_RANDOM;
            if (v.size() > 7 && !number_in_range("--fill", v.substr(7), 0xFFFFFFFF, "a seed",
                                                 &o.settings.fill_seed))
                return -1;
        } else if (parse_number(v, &n)) {
            // The text is known to be a number here; this second reading checks its range. So 300
            // is reported as out of range, while a word gets the message of MSG_BAD_FILL.
            if (!number_in_range("--fill", v, 0xFF, "a byte", &n))
                return -1;
            o.settings.fill = RUN_FILL_BYTE;
            o.settings.fill_byte = static_cast<uint8_t>(n);
        } else {
            std::fprintf(stderr, MSG_BAD_FILL, program_name, v.c_str());
            return -1;
        }
    } else {
        // Not one of these options: the zero makes scan_options go on to its remaining branches.
        return 0;
    }
    return 1;
}

// WHERE=BYTE,BYTE,... of --poke, with WHERE resolved; false after a message.
bool parse_poke(const LoadedProgram &program, const std::string &text, RunPoke *poke)
{
    // "8000h=1,2,3" gives the address 8000h and the bytes 1, 2 and 3. A missing place or an empty
    // list is refused before the label is looked up.
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
        std::fprintf(stderr, MSG_BAD_POKE, program_name, text.c_str());
        return false;
    }
    if (!resolve(program, text.substr(0, eq), &poke->address))
        return false;
    std::string rest = text.substr(eq + 1);
    while (true) {
        // Without a further comma this is npos, and substr then takes all that is left, which
        // makes this the last byte.
        size_t comma = rest.find(',');
        uint32_t byte;
        if (!number_in_range("--poke", rest.substr(0, comma), 0xFF, "a byte", &byte))
            return false;
        // Bytes are appended, so the caller must pass a poke whose list is empty.
        poke->bytes.push_back(static_cast<uint8_t>(byte));
        if (comma == std::string::npos)
            break;
        rest = rest.substr(comma + 1);
    }
    return true;
}

// Reads the command line into the options; false when the run ends here,
// with *status its exit status: after --help or --version, or after the
// message of a command-line error.
bool scan_options(int argc, char **argv, Options &o, int *status)
{
    *status = EXIT_USAGE;
    if (argc < 2) {
        print_usage(stderr, program_name);
        return false;
    }
    CliScan scan = cli_scan(ZSIM_CLI, argc, argv);
    CliItem item;
    // The chain of branches has no final else: an option added to ZSIM_OPTIONS also needs a branch
    // here or in scan_inside_option, or it would be accepted without effect.
    while (cli_next(&scan, &item)) {
        const char *value = item.value;
        if (!item.option) {
            // With more than one file name the last one counts.
            o.file = value;
        } else if (cli_is(item, "--cpm")) {
            o.settings.model = RUN_CPM;
        } else if (cli_is(item, "--test")) {
            o.test = true;
        } else if (cli_is(item, "--start")) {
            o.start = value;
        } else if (cli_is(item, "--set")) {
            o.sets.push_back(value);
        } else if (cli_is(item, "--stub")) {
            o.stubs.push_back(value);
        } else if (cli_is(item, "--break")) {
            o.breaks.push_back(value);
        } else if (cli_is(item, "--limit")) {
            // strtoull alone would skip leading blanks and turn "-1" into a huge number, so the
            // first character must be a digit. *end catches trailing text such as "100x", and
            // ERANGE a number too large; errno is cleared first because a successful call does not
            // reset it.
            char *end = nullptr;
            errno = 0;
            unsigned long long limit = std::strtoull(value, &end, 10);
            if (*value < '0' || *value > '9' || *end || errno == ERANGE) {
                std::fprintf(stderr, MSG_BAD_NUMBER, program_name, "--limit", value);
                return false;
            }
            o.settings.limit = limit;
            o.limit_given = true;
        } else if (int inside = scan_inside_option(item, o)) {
            // 1 means the option has been dealt with and the scan goes on; -1 means its message is
            // already out.
            if (inside < 0)
                return false;
        } else if (cli_is(item, "--dump") || cli_is(item, "--text") || cli_is(item, "--screen")) {
            // Skipping the two dashes turns the option's name into the request's kind, so "--dump"
            // becomes "dump".
            if (!split_request(item.option->name + 2, value, o))
                return false;
        } else if (item.letter == 'v') {
            o.version = value;
        } else if (item.letter == 'I') {
            o.include_dirs.push_back(value);
        } else if (item.letter == 'r') {
            o.raw_origin = value;
        } else if (item.letter == 'D') {
            std::string d = value;
            size_t eq = d.find('=');
            // Without an equals sign the whole argument is the name and the value is 1; the name
            // then points straight into argv.
            LoadDefine def{value, 1};
            if (eq != std::string::npos) {
                // In "N=5" the name has no terminator of its own within argv, so it is copied. The
                // list is a deque because push_back there leaves earlier strings in place; a
                // growing vector could move them and leave earlier def.name pointers dangling.
                o.define_names.push_back(d.substr(0, eq));
                def.name = o.define_names.back().c_str();
                predefined_value(value + eq + 1, &def.value);
            }
            o.defines.push_back(def);
        }
    }
    if (scan.status != CLI_GOES_ON) {
        *status = scan.status;
        return false;
    }
    if (!o.file) {
        print_usage(stderr, program_name);
        return false;
    }
    // Checked after the scan, so the order of the two options does not matter.
    if (o.debug && o.test) {
        std::fprintf(stderr, MSG_DEBUG_TEST, program_name);
        return false;
    }
    // version_name must be complete before its c_str is taken, since appending may move its
    // buffer. From here on version points to the upper-case copy, which load and print_requests
    // use.
    for (const char *c = o.version; *c; ++c)
        o.version_name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    o.version = o.version_name.c_str();
    versions_warn_unknown(program_name, o.version);
    // A CP/M program runs until it ends, unless a limit is given; a test
    // keeps the default one, so that a test that never returns fails.
    if (o.settings.model == RUN_CPM && !o.limit_given && !o.test)
        o.settings.limit = RUN_NO_LIMIT;
    // The register assignments are checked now; their values may be labels,
    // known only once the file is loaded.
    RunAssign probe;
    for (const std::string &s : o.sets)
        if (!parse_assign("--set", s, nullptr, &probe))
            return false;
    for (const std::string &s : o.stubs) {
        // A stub without a colon sets no registers. Its place is not looked at here, as it may be
        // a label; just the assignments after the colon are checked.
        size_t colon = s.find(':');
        std::string rest = colon == std::string::npos ? "" : s.substr(colon + 1);
        while (!rest.empty()) {
            // Takes one assignment per pass: "A=1,B=2" is cut to "A=1", leaving "B=2", and then to
            // nothing, which ends the loop.
            size_t comma = rest.find(',');
            if (!parse_assign("--stub", rest.substr(0, comma), nullptr, &probe))
                return false;
            rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        }
    }
    return true;
}

// Needs the loaded program, and appends to o.settings, so a second call on the same Options would
// enter everything twice.
bool build_settings(Options &o, const LoadedProgram &program)
{
    for (const std::string &s : o.sets) {
        RunAssign a;
        if (!parse_assign("--set", s, &program, &a))
            return false;
        o.settings.sets.push_back(a);
    }
    for (const std::string &s : o.stubs) {
        // "wait:A=1,HL=table" becomes the address of wait with two assignments. Without a colon,
        // substr up to npos takes the whole text as the place.
        size_t colon = s.find(':');
        RunStub stub;
        if (!resolve(program, s.substr(0, colon), &stub.address))
            return false;
        std::string rest = colon == std::string::npos ? "" : s.substr(colon + 1);
        while (!rest.empty()) {
            size_t comma = rest.find(',');
            RunAssign a;
            if (!parse_assign("--stub", rest.substr(0, comma), &program, &a))
                return false;
            stub.sets.push_back(a);
            rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        }
        o.settings.stubs.push_back(stub);
    }
    // No output may replace a file the run has read.
    for (const Request &r : o.requests)
        if (r.kind == "screen" && load_is_input(program, r.length.c_str())) {
            std::fprintf(stderr, FILE_MSG_OUTPUT_IS_INPUT, r.length.c_str());
            return false;
        }
    for (const std::string &b : o.breaks) {
        // WHERE[:COUNT]
        size_t colon = b.find(':');
        // Without a count, brk.count keeps the default RunBreak gives it.
        RunBreak brk;
        if (!resolve(program, b.substr(0, colon), &brk.address))
            return false;
        if (colon != std::string::npos) {
            uint32_t count;
            if (!number_in_range("--break", b.substr(colon + 1), 0xFFFFFFFF, "a count", &count))
                return false;
            // number_in_range has no lower bound, so zero has to be refused separately.
            if (count == 0) {
                std::fprintf(stderr, MSG_COUNT_ZERO, b.c_str());
                return false;
            }
            brk.count = count;
        }
        o.settings.breakpoints.push_back(brk);
    }
    for (const std::string &p : o.pokes) {
        RunPoke poke;
        if (!parse_poke(program, p, &poke))
            return false;
        o.settings.pokes.push_back(poke);
    }
    return true;
}

bool load(const Options &o, LoadedProgram *program)
{
    if (o.raw_origin) {
        uint32_t origin;
        // Exits directly because a false return would make zsim_main end with status 1, and a bad
        // origin is a command-line error, status 2.
        if (!number_in_range("-r", o.raw_origin, 0xFFFF, "an origin", &origin))
            std::exit(EXIT_USAGE);
        return load_raw(o.file, origin, program);
    }
    // More than 4 characters are required so that the last four can be compared without reading
    // before the name; a file called just ".prg" is read as source.
    size_t n = std::strlen(o.file);
    if (n > 4 && load_same_text(o.file + n - 4, ".prg"))
        return load_program_file(o.file, program);
    // A CP/M program file is its image, run at 0100h.
    if (n > 4 && o.settings.model == RUN_CPM && load_same_text(o.file + n - 4, ".com"))
        return load_raw(o.file, RUN_CPM_ORIGIN, program);
    return load_source(o.file, o.version, o.defines, o.include_dirs, program);
}

// A request that fails does not stop the others; it makes the result false, which the caller turns
// into a failed exit status.
bool print_requests(const Options &o, const RunMachine &m)
{
    bool ok = true;
    for (const Request &r : o.requests) {
        uint16_t address;
        if (r.kind == "screen") {
            if (r.where.empty()) {
                int count = 0;
                // The address of plotSScreen depends on the ROM version, so it is looked up in
                // that version's list of RAM areas.
                const RamArea *areas = ram_areas_for(o.version, &count);
                bool found = false;
                for (int i = 0; i < count; ++i)
                    if (std::strcmp(areas[i].name, "plotSScreen") == 0) {
                        address = static_cast<uint16_t>(areas[i].address);
                        found = true;
                    }
                if (!found) {
                    std::fprintf(stderr, MSG_NO_SCREEN, o.version);
                    ok = false;
                    continue;
                }
            } else if (!resolve(*m.program, r.where, &address)) {
                ok = false;
                continue;
            }
            // The cast wraps addresses at 64 KiB: a buffer at FF00h gives 256 bytes up to FFFFh
            // and continues at 0000h.
            uint8_t screen[PNG_SCREEN_BYTES];
            for (int i = 0; i < PNG_SCREEN_BYTES; ++i)
                screen[i] = m.mem[static_cast<uint16_t>(address + i)];
            std::vector<uint8_t> png = png_screen(screen, SCREEN_SCALE);
            StagedFile out;
            if (!staged_open(&out, r.length.c_str())) {
                ok = false;
                continue;
            }
            // A short write has to be recorded before the commit, whose result then decides
            // whether the request failed.
            if (std::fwrite(png.data(), 1, png.size(), out.stream) != png.size())
                staged_fail(&out, 0);
            if (!staged_commit(&out))
                ok = false;
            continue;
        }
        if (!resolve(*m.program, r.where, &address)) {
            ok = false;
            continue;
        }
        // The 0 for text is never used as a length: with none given, the loop below stops at a
        // zero byte instead.
        uint32_t length = r.kind == "dump" ? 16 : 0;
        if (!r.length.empty())
            parse_number(r.length, &length);  // checked with the options
        if (r.kind == "text") {
            std::string text;
            // Without a length the loop still stops after 10000h bytes, so memory without a zero
            // byte cannot keep it going for ever. With a length, zero bytes do not end the text
            // and show as dots.
            for (uint32_t i = 0; r.length.empty() ? i < 0x10000 : i < length; ++i) {
                uint8_t c = m.mem[static_cast<uint16_t>(address + i)];
                if (r.length.empty() && c == 0)
                    break;
                text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
            }
            std::printf("%04X: \"%s\"\n", address, text.c_str());
            continue;
        }
        // A length of 20 gives one row of 16 bytes and one of 4; a length of 0 prints nothing.
        for (uint32_t row = 0; row < length; row += 16) {
            std::printf("%04X:", static_cast<uint16_t>(address + row));
            for (uint32_t i = row; i < row + 16 && i < length; ++i)
                std::printf(" %02X", m.mem[static_cast<uint16_t>(address + i)]);
            std::printf("\n");
        }
    }
    return ok;
}

// The Tracer's bounds are int32_t while resolve writes a uint16_t, hence the local variable. On
// failure *address is left unchanged.
bool resolve_trace(const LoadedProgram &program, const std::string &where, int32_t *address)
{
    uint16_t a;
    if (!resolve(program, where, &a))
        return false;
    *address = a;
    return true;
}

// The observers the options ask for: the trace and the profile.
bool make_observers(const Options &o, const LoadedProgram &program, Tracer *tracer,
                    Profiler *profiler, std::vector<RunObserver> *observers)
{
    // The observers work on the caller's Tracer and Profiler through pointers, so both must
    // outlive the list; run_one and run_tests declare them before it.
    if (o.trace) {
        if ((!o.trace_from.empty() && !resolve_trace(program, o.trace_from, &tracer->from)) ||
            (!o.trace_to.empty() && !resolve_trace(program, o.trace_to, &tracer->to)))
            return false;
        tracer->left = o.trace_count;
        observers->push_back(trace_observer(tracer));
    }
    if (o.profile)
        observers->push_back(profile_observer(profiler));
    return true;
}

// The console's last line ended, so that what follows starts a line.
void end_console(const RunMachine &m)
{
    // A negative console_last means that nothing has been written, so no line needs ending.
    if (m.console_last >= 0 && m.console_last != '\n')
        std::printf("\n");
}

int run_one(const Options &o, const LoadedProgram &program, RunMachine *m)
{
    uint16_t start = static_cast<uint16_t>(program.origin);
    if (!o.start.empty() && !resolve(program, o.start, &start))
        return EXIT_FAILED;
    if (!run_prepare(m, program, o.settings, start))
        return EXIT_FAILED;
    Tracer tracer;
    Profiler profiler;
    std::vector<RunObserver> observers;
    if (!make_observers(o, program, &tracer, &profiler, &observers))
        return EXIT_FAILED;
    // The debugger drives the run itself, so the loop and the end messages below are skipped. Its
    // status stands unless a request fails.
    if (o.debug) {
        int status = debug_session(m, stdin, stdout, observers);
        if (o.profile)
            profile_report(&profiler, *m, stdout);
        return print_requests(o, *m) ? status : EXIT_FAILED;
    }
    RunEnd end;
    for (;;) {
        // Without observers the plain run is used, so nothing is called around each instruction.
        end = observers.empty() ? run_until_end(m) : run_observed(m, observers);
        if (end != RUN_BREAKPOINT || !o.go_on)
            break;
        // --continue: where and the registers at each breakpoint, then on.
        end_console(*m);
        // The driver's own lines end with a newline the machine does not know of. Without this
        // reset, a next stop with no console output in between would print an empty line.
        m->console_last = -1;
        std::printf(MSG_BREAK, m->stop_pc, static_cast<unsigned long long>(m->cpu.tstates));
        std::fputs(run_registers_text(m->cpu.reg).c_str(), stdout);
    }
    end_console(*m);
    auto t = static_cast<unsigned long long>(m->cpu.tstates);
    int status = EXIT_OK;
    switch (end) {
    case RUN_RETURNED: std::printf(MSG_RETURNED, t); break;
    case RUN_HALTED: std::printf(MSG_HALTED, m->stop_pc, t); break;
    case RUN_BREAKPOINT: std::printf(MSG_BREAK, m->stop_pc, t); break;
    default:
        // stdout may be buffered and stderr is not, so the console's text is pushed out first to
        // keep it ahead of the message when both go to one place.
        std::fflush(stdout);
        std::fprintf(stderr, MSG_END_FAILED, run_end_message(*m, end).c_str(), t);
        status = EXIT_FAILED;
        break;
    }
    std::fputs(run_registers_text(m->cpu.reg).c_str(), stdout);
    // Recorded failures make the status 1 even when the routine returned normally.
    for (const RunFailure &f : m->failures)
        std::printf(MSG_TEST_FAILURE, f.place.c_str(), f.text.c_str());
    if (!m->failures.empty())
        status = EXIT_FAILED;
    if (!print_requests(o, *m))
        status = EXIT_FAILED;
    if (o.profile)
        profile_report(&profiler, *m, stdout);
    return status;
}

int run_tests(const Options &o, const LoadedProgram &program, RunMachine *m)
{
    size_t prefix = std::strlen(TEST_PREFIX);
    // One past the last byte, in 32 bits: a program that fills memory up to FFFFh gives 10000h
    // here, which 16 bits would turn into 0.
    uint32_t end = program.origin + static_cast<uint32_t>(program.bytes.size());
    int passed = 0, failed = 0;
    Tracer tracer;
    Profiler profiler;
    std::vector<RunObserver> observers;
    if (!make_observers(o, program, &tracer, &profiler, &observers))
        return EXIT_FAILED;
    for (const LoadSymbol &s : program.symbols) {
        // A test is a routine: a label outside any scope whose line (or the
        // first line after it that has bytes) is an instruction or a macro
        // call.
        uint32_t at = static_cast<uint32_t>(s.value);
        // A local label is part of the routine it stands in, never a test.
        if (!s.local.empty() || s.name.size() <= prefix ||
            !load_same_text(s.name.substr(0, prefix).c_str(), TEST_PREFIX) || at < program.origin ||
            at >= end)
            continue;
        // A label on data, say a table called test_table, has no code line and is passed over
        // rather than run.
        const LoadLine *line = load_line_at(program, at);
        if (!line || !line->code)
            continue;
        // The same machine is prepared again for each test, with the same settings. If that fails,
        // the whole run ends without a summary.
        if (!run_prepare(m, program, o.settings, static_cast<uint16_t>(at)))
            return EXIT_FAILED;
        RunEnd how = observers.empty() ? run_until_end(m) : run_observed(m, observers);
        end_console(*m);
        if (o.profile)
            profiler.started = false;  // each test starts a routine of its own
        // Stricter than run_one, where a halt or a breakpoint still gives status 0: a test has to
        // return, and without a recorded failure.
        bool ok = how == RUN_RETURNED && m->failures.empty();
        std::printf(MSG_TEST_LINE, s.name.c_str(), ok ? "passed" : "failed",
                    static_cast<unsigned long long>(m->cpu.tstates));
        for (const RunFailure &f : m->failures)
            std::printf(MSG_TEST_FAILURE, f.place.c_str(), f.text.c_str());
        // Says why a test did not return. One that returned but failed has just its failure lines
        // above.
        if (how == RUN_HALTED || how == RUN_BREAKPOINT)
            std::printf(MSG_TEST_END, how == RUN_HALTED ? "halted" : "stopped at a breakpoint");
        else if (how != RUN_RETURNED)
            std::printf(MSG_TEST_END, run_end_message(*m, how).c_str());
        ++(ok ? passed : failed);
    }
    // A file without tests counts as a failure, so that a misspelt prefix does not look like
    // success.
    if (passed + failed == 0) {
        std::fprintf(stderr, MSG_NO_TESTS, o.file);
        return EXIT_FAILED;
    }
    if (o.profile)
        profile_report(&profiler, *m, stdout);
    std::printf(MSG_SUMMARY, passed, failed);
    return failed == 0 ? EXIT_OK : EXIT_FAILED;
}

}  // namespace

int zsim_main(int argc, char **argv)
{
    program_name = argv[0];
    Options o;
    int status = EXIT_USAGE;
    if (!scan_options(argc, argv, o, &status))
        return status;
    LoadedProgram program;
    bool loaded = load(o, &program);
    // An option naming an unknown label is found only here, after loading, and so ends with status
    // 1 rather than 2.
    if (!loaded || !build_settings(o, program))
        return EXIT_FAILED;
    // The machine is created after the program and so destroyed before it; it refers to the
    // program through m->program, which the requests and the profile still use after the run.
    auto machine = std::make_unique<RunMachine>();
    return o.test ? run_tests(o, program, machine.get()) : run_one(o, program, machine.get());
}

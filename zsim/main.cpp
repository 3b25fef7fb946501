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
#include "common/platform.h"
#include "zsim/load.h"
#include "zsim/png.h"
#include "zsim/run.h"
#include "zsim/zsim.h"

namespace {

constexpr const char *USAGE =
    "Usage: %s file [-v version] [-I dir] [-D symbol[=value]] [-r origin] [--cpm]\n"
    "         [--start where] [--set reg=value] [--stub where[:reg=value,...]]\n"
    "         [--break where] [--limit tstates] [--test]\n"
    "         [--dump where[:length]] [--text where[:length]] [--screen file[:where]]\n"
    "Runs a Z80 routine as the TI-81 would, or every test of a test file.\n"
    "The file is a source, a program file (.prg), or with -r a raw image.\n"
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
    "  --limit T         stop after T T-states (default 100000000)\n"
    "  --test            run every routine whose name begins with test_\n"
    "  --dump WHERE:N    print N bytes of memory in hexadecimal (default 16)\n"
    "  --text WHERE:N    print N bytes of memory as text (default up to a zero byte)\n"
    "  --screen FILE:W   write the 96x64 screen buffer at W (default plotSScreen) as PNG\n"
    "  --help, --version\n"
    "WHERE is a label or a number (1234h, 0x1234, $1234 or decimal).\n";
constexpr const char *MSG_BAD_NUMBER = "%s: %s: not a number: '%s'\n";
constexpr const char *MSG_BAD_ASSIGNMENT = "%s: %s: not REGISTER=VALUE: '%s'\n";
constexpr const char *MSG_UNKNOWN_REGISTER = "%s: unknown register '%s'\n";
constexpr const char *MSG_NO_LABEL = "zsim: no label or address '%s'\n";
constexpr const char *MSG_NO_TESTS =
    "zsim: '%s' has no tests (routines whose name begins with test_)\n";
constexpr const char *MSG_NO_SCREEN =
    "zsim: version %s has no plotSScreen: give the screen's address\n";
constexpr const char *MSG_CANNOT_WRITE = "zsim: cannot write '%s'\n";
constexpr const char *MSG_END_FAILED = "zsim: %s (%llu T-states)\n";
constexpr const char *MSG_RETURNED = "returned after %llu T-states\n";
constexpr const char *MSG_HALTED = "halted at %04Xh after %llu T-states\n";
constexpr const char *MSG_BREAK = "breakpoint at %04Xh after %llu T-states\n";
constexpr const char *MSG_TEST_LINE = "%s: %s (%llu T-states)\n";
constexpr const char *MSG_TEST_FAILURE = "  %s: %s\n";
constexpr const char *MSG_TEST_END = "  %s\n";
constexpr const char *MSG_SUMMARY = "%d passed, %d failed\n";

constexpr const char *TEST_PREFIX = "test_";
constexpr const char *DEFAULT_VERSION = "ANY";
constexpr int SCREEN_SCALE = 4;
constexpr int EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2;

struct Request {
    std::string kind;  // "dump", "text" or "screen"
    std::string where;
    std::string length;  // or the screen's file
};

struct Options {
    const char *file = nullptr;
    const char *version = DEFAULT_VERSION;
    const char *raw_origin = nullptr;
    std::vector<LoadDefine> defines;
    std::deque<std::string> define_names;    // the names of -D SYM=VALUE (stable in place)
    std::vector<const char *> include_dirs;  // -I, in order
    std::string start;
    std::vector<std::string> sets, stubs, breaks;
    std::vector<Request> requests;
    RunSettings settings;
    bool test = false;
};

const char *program_name = "zsim";

void print_usage(FILE *stream, const char *program) { std::fprintf(stream, USAGE, program); }

// The options: four of quarn's letters, and long ones, whose value is the
// next argument.
constexpr CliOption ZSIM_OPTIONS[] = {
    {"-v", true},      {"-I", true},      {"-D", true},     {"-r", true},       {"--cpm", false},
    {"--test", false}, {"--start", true}, {"--set", true},  {"--stub", true},   {"--break", true},
    {"--limit", true}, {"--dump", true},  {"--text", true}, {"--screen", true},
};
constexpr CliProgram ZSIM_CLI = {
    .name = "zsim",
    .options = ZSIM_OPTIONS,
    .missing = CLI_MISSING_REFUSED,
    .usage_status = EXIT_USAGE,
    .print_usage = print_usage,
    .help = nullptr,
};

bool parse_number(const std::string &text, uint32_t *value)
{
    int base = 10;
    std::string digits = text;
    if (digits.empty())
        return false;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2), base = 16;
    } else if (digits[0] == '$') {
        digits = digits.substr(1), base = 16;
    } else if (digits.back() == 'h' || digits.back() == 'H') {
        digits.pop_back(), base = 16;
    }
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0])))
        return false;
    char *end = nullptr;
    unsigned long v = std::strtoul(digits.c_str(), &end, base);
    if (*end != '\0' || v > 0xFFFFFFFFul)
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// A label of the program or a number; false, with a message, for neither.
bool resolve(const LoadedProgram &program, const std::string &where, uint16_t *address)
{
    uint32_t n;
    int32_t v;
    if (load_find_symbol(program, where.c_str(), &v)) {
        *address = static_cast<uint16_t>(v);
        return true;
    }
    if (parse_number(where, &n) && n <= 0xFFFF) {
        *address = static_cast<uint16_t>(n);
        return true;
    }
    std::fprintf(stderr, MSG_NO_LABEL, where.c_str());
    return false;
}

void split_request(const char *kind, const char *value, Options &o)
{
    std::string v = value;
    size_t colon = v.find(':');
    Request r{kind, colon == std::string::npos ? v : v.substr(0, colon),
              colon == std::string::npos ? "" : v.substr(colon + 1)};
    if (r.kind == "screen")
        std::swap(r.where, r.length);  // FILE[:WHERE]
    o.requests.push_back(r);
}

// REG=VALUE with VALUE a number or a label; without a program only the
// register and the form are checked.
bool parse_assign(const char *option, const std::string &text, const LoadedProgram *program,
                  RunAssign *out)
{
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, MSG_BAD_ASSIGNMENT, program_name, option, text.c_str());
        return false;
    }
    CpuRegs probe{};
    out->reg = text.substr(0, eq);
    if (!run_set_register(&probe, out->reg, 0)) {
        std::fprintf(stderr, MSG_UNKNOWN_REGISTER, program_name, out->reg.c_str());
        return false;
    }
    return !program || resolve(*program, text.substr(eq + 1), &out->value);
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
    while (cli_next(&scan, &item)) {
        const char *value = item.value;
        if (!item.option) {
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
            char *end = nullptr;
            errno = 0;
            unsigned long long limit = std::strtoull(value, &end, 10);
            if (*value < '0' || *value > '9' || *end || errno == ERANGE) {
                std::fprintf(stderr, MSG_BAD_NUMBER, program_name, "--limit", value);
                return false;
            }
            o.settings.limit = limit;
        } else if (cli_is(item, "--dump") || cli_is(item, "--text") || cli_is(item, "--screen")) {
            split_request(item.option->name + 2, value, o);
        } else if (item.letter == 'v') {
            o.version = value;
        } else if (item.letter == 'I') {
            o.include_dirs.push_back(value);
        } else if (item.letter == 'r') {
            o.raw_origin = value;
        } else if (item.letter == 'D') {
            std::string d = value;
            size_t eq = d.find('=');
            LoadDefine def{value, 1};
            if (eq != std::string::npos) {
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
    // The register assignments are checked now; their values may be labels,
    // known only once the file is loaded.
    RunAssign probe;
    for (const std::string &s : o.sets)
        if (!parse_assign("--set", s, nullptr, &probe))
            return false;
    for (const std::string &s : o.stubs) {
        size_t colon = s.find(':');
        std::string rest = colon == std::string::npos ? "" : s.substr(colon + 1);
        while (!rest.empty()) {
            size_t comma = rest.find(',');
            if (!parse_assign("--stub", rest.substr(0, comma), nullptr, &probe))
                return false;
            rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        }
    }
    return true;
}

bool build_settings(Options &o, const LoadedProgram &program)
{
    for (const std::string &s : o.sets) {
        RunAssign a;
        if (!parse_assign("--set", s, &program, &a))
            return false;
        o.settings.sets.push_back(a);
    }
    for (const std::string &s : o.stubs) {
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
    for (const std::string &b : o.breaks) {
        uint16_t address;
        if (!resolve(program, b, &address))
            return false;
        o.settings.breakpoints.push_back(address);
    }
    return true;
}

bool load(const Options &o, LoadedProgram *program)
{
    if (o.raw_origin) {
        uint32_t origin;
        if (!parse_number(o.raw_origin, &origin) || origin > 0xFFFF) {
            std::fprintf(stderr, MSG_BAD_NUMBER, program_name, "-r", o.raw_origin);
            std::exit(EXIT_USAGE);
        }
        return load_raw(o.file, origin, program);
    }
    size_t n = std::strlen(o.file);
    if (n > 4 && load_same_text(o.file + n - 4, ".prg"))
        return load_program_file(o.file, program);
    return load_source(o.file, o.version, o.defines, o.include_dirs, program);
}

bool print_requests(const Options &o, const RunMachine &m)
{
    bool ok = true;
    for (const Request &r : o.requests) {
        uint16_t address;
        if (r.kind == "screen") {
            if (r.where.empty()) {
                int count = 0;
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
            uint8_t screen[PNG_SCREEN_BYTES];
            for (int i = 0; i < PNG_SCREEN_BYTES; ++i)
                screen[i] = m.mem[static_cast<uint16_t>(address + i)];
            std::vector<uint8_t> png = png_screen(screen, SCREEN_SCALE);
            FILE *f = std::fopen(r.length.c_str(), "wb");
            bool written = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
            if (f && std::fclose(f) != 0)
                written = false;
            if (!written) {
                std::fprintf(stderr, MSG_CANNOT_WRITE, r.length.c_str());
                ok = false;
            }
            continue;
        }
        if (!resolve(*m.program, r.where, &address)) {
            ok = false;
            continue;
        }
        uint32_t length = r.kind == "dump" ? 16 : 0;
        if (!r.length.empty() && (!parse_number(r.length, &length) || length > 0x10000)) {
            std::fprintf(stderr, MSG_BAD_NUMBER, program_name, ("--" + r.kind).c_str(),
                         r.length.c_str());
            ok = false;
            continue;
        }
        if (r.kind == "text") {
            std::string text;
            for (uint32_t i = 0; r.length.empty() ? i < 0x10000 : i < length; ++i) {
                uint8_t c = m.mem[static_cast<uint16_t>(address + i)];
                if (r.length.empty() && c == 0)
                    break;
                text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
            }
            std::printf("%04X: \"%s\"\n", address, text.c_str());
            continue;
        }
        for (uint32_t row = 0; row < length; row += 16) {
            std::printf("%04X:", static_cast<uint16_t>(address + row));
            for (uint32_t i = row; i < row + 16 && i < length; ++i)
                std::printf(" %02X", m.mem[static_cast<uint16_t>(address + i)]);
            std::printf("\n");
        }
    }
    return ok;
}

int run_one(const Options &o, const LoadedProgram &program, RunMachine *m)
{
    uint16_t start = static_cast<uint16_t>(program.origin);
    if (!o.start.empty() && !resolve(program, o.start, &start))
        return EXIT_FAILED;
    if (!run_prepare(m, program, o.settings, start))
        return EXIT_FAILED;
    RunEnd end = run_until_end(m);
    std::fwrite(m->console.data(), 1, m->console.size(), stdout);
    if (!m->console.empty() && m->console.back() != '\n')
        std::printf("\n");
    auto t = static_cast<unsigned long long>(m->cpu.tstates);
    int status = EXIT_OK;
    switch (end) {
    case RUN_RETURNED: std::printf(MSG_RETURNED, t); break;
    case RUN_HALTED: std::printf(MSG_HALTED, m->stop_pc, t); break;
    case RUN_BREAKPOINT: std::printf(MSG_BREAK, m->stop_pc, t); break;
    default:
        std::fflush(stdout);
        std::fprintf(stderr, MSG_END_FAILED, run_end_message(*m, end).c_str(), t);
        status = EXIT_FAILED;
        break;
    }
    std::fputs(run_registers_text(m->cpu.reg).c_str(), stdout);
    for (const RunFailure &f : m->failures)
        std::printf(MSG_TEST_FAILURE, f.place.c_str(), f.text.c_str());
    if (!m->failures.empty())
        status = EXIT_FAILED;
    if (!print_requests(o, *m))
        status = EXIT_FAILED;
    return status;
}

int run_tests(const Options &o, const LoadedProgram &program, RunMachine *m)
{
    size_t prefix = std::strlen(TEST_PREFIX);
    uint32_t end = program.origin + static_cast<uint32_t>(program.bytes.size());
    int passed = 0, failed = 0;
    for (const LoadSymbol &s : program.symbols) {
        uint32_t at = static_cast<uint32_t>(s.value);
        // A local label is part of the routine it stands in, never a test.
        if (s.local || s.name.size() <= prefix ||
            !load_same_text(s.name.substr(0, prefix).c_str(), TEST_PREFIX) || at < program.origin ||
            at >= end)
            continue;
        if (!run_prepare(m, program, o.settings, static_cast<uint16_t>(at)))
            return EXIT_FAILED;
        RunEnd how = run_until_end(m);
        bool ok = how == RUN_RETURNED && m->failures.empty();
        std::printf(MSG_TEST_LINE, s.name.c_str(), ok ? "passed" : "failed",
                    static_cast<unsigned long long>(m->cpu.tstates));
        for (const RunFailure &f : m->failures)
            std::printf(MSG_TEST_FAILURE, f.place.c_str(), f.text.c_str());
        if (how == RUN_HALTED || how == RUN_BREAKPOINT)
            std::printf(MSG_TEST_END, how == RUN_HALTED ? "halted" : "stopped at a breakpoint");
        else if (how != RUN_RETURNED)
            std::printf(MSG_TEST_END, run_end_message(*m, how).c_str());
        ++(ok ? passed : failed);
    }
    if (passed + failed == 0) {
        std::fprintf(stderr, MSG_NO_TESTS, o.file);
        return EXIT_FAILED;
    }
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
    o.include_dirs.push_back(ZSIM_CHECK_DIR);  // the check macros, after the -I directories
    LoadedProgram program;
    bool loaded = load(o, &program);
    if (!loaded || !build_settings(o, program))
        return EXIT_FAILED;
    auto machine = std::make_unique<RunMachine>();
    return o.test ? run_tests(o, program, machine.get()) : run_one(o, program, machine.get());
}

// quarn's driver, quarn_main: scans the command line, assembles the source
// once for every requested ROM version in a fresh engine context of the
// run with that version's predefined symbols, keeps each error-free image,
// merges versions whose images came out identical (versions.cpp), hands
// the survivors to the output stage and returns 0 (all done), 1 (a version
// or an output failed) or 2 (command-line error). A failure never stops
// the run early.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asm/engine/engine.h"
#include "asm/front/front.h"
#include "common/cli.h"
#include "common/fileid.h"
#include "common/platform.h"
#include "common/stdio_name.h"
#include "common/suggest.h"
#include "common/xalloc.h"

namespace {

constexpr const char *USAGE =
    "Usage: %s asmfile [-r] [-j] [-t] [-o outfile] [-l lstfile] [-x expfile]\n"
    "         [-n name] [-v versions] [-I dir] [-D symbol[=value]] ...\n"
    "Options:\n"
    "  -r:            output raw binary file\n"
    "  -j:            note every jp that could be jr\n"
    "  -t:            show each instruction's T-states in the listing\n"
    "  -o FILE:       write output to FILE\n"
    "  -l FILE:       write assembly listing to FILE\n"
    "  -x FILE:       write exported symbols to FILE\n"
    "  -n NAME:       use NAME as program name\n"
    "  -v VER,VER...  assemble for specific ROM version(s)\n"
    "                 (use -v any for a ROM-independent program)\n"
    "  -I DIRECTORY:  search for header files in DIRECTORY\n"
    "  -D SYM=VALUE:  pre-define a symbol\n"
    "  --help:        print this text\n"
    "  --version:     print quarn's version\n"
    "Known ROM versions: %s\n";
constexpr const char *MSG_NO_VERSIONS = "%s: no versions specified\n";
constexpr const char *MSG_TWO_SOURCES = "%s: two source files: %s and %s (one source per run)\n";
// The notes after a message of the command line.
constexpr const char *NOTE_VERSIONS_AFTER_V = "%s: note: ROM versions go after -v: -v %s\n";
constexpr const char *NOTE_INCLUDE =
    "%s: note: a source takes in another with an include line: include \"%s\"\n";
constexpr const char *NOTE_V_TOOK =
    "%s: note: -v took %s as a ROM version: a -v list that ends with a comma goes on in the "
    "next argument\n";
constexpr const char *MSG_ASSEMBLING = " * Assembling for version %s...\n";
constexpr const char *MSG_ASSEMBLED =
    " * Assembled for version %s in %d passes (%d errors, %d warnings)\n";

constexpr uint32_t DRIVER_CONTEXT_FLAGS = ASM_OPT_LISTING | ASM_OPT_SYMBOLS | ASM_OPT_Z80_ADDRESSES;
// The listing is rewritten on every pass: its text is collected and written
// in pieces of this size.
constexpr size_t LISTING_BUFFER_SIZE = 256 * 1024;

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// The options, recognised by their letter alone.
constexpr CliOption DRIVER_OPTIONS[] = {
    {"-r", false}, {"-j", false}, {"-t", false}, {"-o", true}, {"-l", true},
    {"-x", true},  {"-n", true},  {"-v", true},  {"-I", true}, {"-D", true},
};
// What separates the names of a -v list.
constexpr char VERSION_SEPARATOR = ',';

struct PredefinedSymbol {
    const char *name;
    int32_t value;
};

struct DriverOptions {
    const char *source = nullptr;
    // The source as the outputs are named after it (name_source).
    const char *name_source = nullptr;
    const char *output_path = nullptr;
    const char *listing_path = nullptr;
    const char *export_path = nullptr;
    const char *program_name = nullptr;
    bool versions_given = false;  // -v: version_list replaces the default list
    std::string version_list;
    unsigned mode = OUT_PRG | OUT_TEXT;
    bool jr_notes = false;
    bool tstates = false;
    std::vector<PredefinedSymbol> predefs;
};

void print_usage(FILE *stream, const char *program)
{
    std::fprintf(stream, USAGE, program, versions_usage_text().c_str());
}

constexpr CliProgram DRIVER_CLI = {
    .name = "quarn",
    .options = DRIVER_OPTIONS,
    .missing = CLI_MISSING_REFUSED,
    .usage_status = EXIT_USAGE,
    .print_usage = print_usage,
    .help = nullptr,
};

PredefinedSymbol parse_predef(char *argument)
{
    PredefinedSymbol symbol{argument, 1};
    if (char *equals = std::strchr(argument, '=')) {
        *equals = '\0';
        predefined_value(equals + 1, &symbol.value);
    }
    return symbol;
}

bool ends_with_separator(const std::string &list)
{
    size_t last = list.find_last_not_of(" \t");
    return last != std::string::npos && list[last] == VERSION_SEPARATOR;
}

// The value of a -v, with the arguments after it that continue it: the
// shell splits "-v 1.1k, 2.0v" into "1.1k," and "2.0v", so a list that ends
// with a comma goes on in the next argument unless that begins with '-'
// (an option, or standard input's name), and an argument that begins with
// a comma goes on with the list before it. *continued is the last argument
// taken so, or null.
std::string version_value(CliScan *scan, const char *value, const char **continued)
{
    std::string list = value;
    *continued = nullptr;
    while (scan->next < scan->argc) {
        const char *next = scan->argv[scan->next];
        bool goes_on =
            next[0] == VERSION_SEPARATOR || (ends_with_separator(list) && next[0] != '-');
        if (!goes_on)
            break;
        list += next;
        *continued = next;
        ++scan->next;
    }
    return list;
}

// The known versions that a word names, as a -v list: each of its names
// known or close to a known one (then that one). False when a name is
// neither, or the word names none.
bool version_word(const char *word, std::string *list)
{
    std::vector<char *> names = versions_split(word);
    std::vector<const char *> known = versions_known();
    bool all = !names.empty();
    for (char *name : names) {
        std::string found = versions_is_known(name) ? name : suggest_closest(name, known);
        all = all && !found.empty();
        if (!list->empty())
            *list += VERSION_SEPARATOR;
        *list += found;
        xmalloc(name, 0);
    }
    return all;
}

// A second source on the command line: refused, with a note on what was
// meant. A word that names ROM versions (often the second one, after a
// forgotten -v) gets the -v it needs, joined to the -v list already given;
// any other gets the include line that reads it from the first source.
void report_two_sources(const char *program, const DriverOptions &options, const char *second)
{
    std::fprintf(stderr, MSG_TWO_SOURCES, program, options.source, second);
    std::string given;
    if (options.versions_given && !version_word(options.version_list.c_str(), &given))
        given.clear();
    for (const char *word : {second, options.source}) {
        std::string list;
        if (version_word(word, &list)) {
            if (!given.empty())
                list = given + VERSION_SEPARATOR + list;
            std::fprintf(stderr, NOTE_VERSIONS_AFTER_V, program, list.c_str());
            return;
        }
    }
    if (std::strcmp(second, STDIO_NAME) != 0)
        std::fprintf(stderr, NOTE_INCLUDE, program, second);
}

// The source as the outputs are named after it: a source that is there but
// is no regular file (a device, a FIFO, a directory), or a link to the file
// that standard input reads (/dev/stdin < game.asm), names them as standard
// input does (output.*), since a name made from its path would put them
// beside the device (/dev/stdin-1.1K.lst). A source that is missing or
// cannot be looked at names them itself.
const char *name_source(const char *source)
{
    if (std::strcmp(source, STDIO_NAME) == 0)
        return source;
    PlatMode mode = 0;
    PlatKind kind = plat_kind_of_path(source, &mode);
    if (kind == PLAT_OTHER)
        return STDIO_NAME;
    FileId file, input;
    if (kind == PLAT_REGULAR && plat_is_link(source) && file_id_of_path(source, &file) &&
        file_id_of_stream(stdin, &input) && file_id_equal(file, input))
        return STDIO_NAME;
    return source;
}

// Reads the command line into the options and the run's include
// directories. False when the run ends here, with *status its exit status:
// after --help or --version, or the message of a command-line error.
bool scan_options(int argc, char **argv, DriverOptions &options, QuarnRun *run, int *status)
{
    CliScan scan = cli_scan(DRIVER_CLI, argc, argv);
    const char *program = scan.invoked;
    *status = EXIT_USAGE;
    if (argc < 2) {
        print_usage(stderr, program);
        return false;
    }
    // The last argument that a -v list took because of a comma.
    const char *continued = nullptr;
    CliItem item;
    while (cli_next(&scan, &item)) {
        if (!item.option) {
            if (options.source) {
                report_two_sources(program, options, item.arg);
                return false;
            }
            options.source = item.arg;
            continue;
        }
        char *value = item.value;
        switch (item.letter) {
        case 'r': options.mode = OUT_BIN; break;
        case 'j': options.jr_notes = true; break;
        case 't': options.tstates = true; break;
        case 'o': options.output_path = value; break;
        case 'l': options.listing_path = value; break;
        case 'x': options.export_path = value; break;
        case 'n': options.program_name = value; break;
        case 'v':
            options.versions_given = true;
            options.version_list = version_value(&scan, value, &continued);
            break;
        case 'I': src_add_include_dir(run->sources, value); break;
        case 'D': options.predefs.push_back(parse_predef(value)); break;
        }
    }
    if (scan.status != CLI_GOES_ON) {
        *status = scan.status;
        return false;
    }
    if (!options.source) {
        print_usage(stderr, program);
        if (continued)
            std::fprintf(stderr, NOTE_V_TOOK, program, continued);
        return false;
    }
    if (options.output_path && std::strcmp(options.output_path, STDIO_NAME) == 0)
        options.mode &= ~OUT_PRG;
    options.name_source = name_source(options.source);
    return true;
}

// Assembles one version; returns false when it had errors. *stale gets the
// paths of its listing and export file.
bool assemble_version(QuarnRun *run, const DriverOptions &options, const char *version,
                      VersionImage &result, StaleVersion *stale)
{
    AssemblyRequest request;
    request.run = run;
    request.sources = run->sources;
    request.source = options.source;
    request.version = version;
    for (const PredefinedSymbol &p : options.predefs)
        request.defines.push_back(Predefine{p.name, p.value});
    request.flags = DRIVER_CONTEXT_FLAGS;
    request.listing_path =
        make_output_path(options.name_source, options.listing_path, version, "lst");
    request.export_path =
        make_output_path(options.name_source, options.export_path, version, "exp");
    request.tstates = options.tstates;
    request.listing_buffer_size = LISTING_BUFFER_SIZE;

    std::fprintf(stderr, MSG_ASSEMBLING, version);
    AssemblyResult assembled;
    assembly_run(request, &assembled);
    int errors = assembled.errors;

    stale->name = version;
    stale->failed = errors != 0;
    stale->listing = request.listing_path;
    if (errors != 0 || assembled.export_tried)
        stale->export_path = request.export_path;
    xmalloc(request.listing_path, 0);
    xmalloc(request.export_path, 0);

    std::fprintf(stderr, MSG_ASSEMBLED, version, assembled.passes, errors, assembled.warnings);
    result = VersionImage{nullptr, 0, 0};
    if (errors == 0 && !assembled.image.empty()) {
        size_t length = assembled.image.size();
        result.bytes = static_cast<unsigned char *>(xmalloc(nullptr, length));
        std::memcpy(result.bytes, assembled.image.data(), length);
        result.start = assembled.start;
        result.end = assembled.end;
        result.reserved = assembled.room_end - assembled.end;
        result.jr_candidates = std::move(assembled.jr_candidates);
    }
    return errors == 0;
}

// A warning for every name of the list that quarn does not know, with the
// known one it is close to; the name is assembled all the same.
void warn_unknown_versions(const std::vector<char *> &versions, const char *program)
{
    for (const char *name : versions)
        versions_warn_unknown(program, name);
}

// The run after the command line: every version assembled, merged and
// written.
int run_versions(QuarnRun *run, const DriverOptions &options, const char *program)
{
    bool defaulted = !options.versions_given;
    std::vector<char *> versions =
        defaulted ? versions_default() : versions_split(options.version_list.c_str());
    if (versions.empty()) {
        std::fprintf(stderr, MSG_NO_VERSIONS, program);
        return EXIT_USAGE;
    }
    warn_unknown_versions(versions, program);

    bool ok = true;
    std::vector<VersionImage> images(versions.size(), VersionImage{nullptr, 0, 0});
    std::vector<StaleVersion> stale(versions.size());
    for (size_t i = 0; i < versions.size(); ++i) {
        run->version_number = static_cast<int>(i);
        if (!assemble_version(run, options, versions[i], images[i], &stale[i]))
            ok = false;
    }

    std::vector<VersionSet> sets = versions_merge(versions, images, defaulted);

    OutputSettings settings{options.source, options.output_path, options.program_name,
                            options.mode};
    settings.jr_notes = options.jr_notes;
    settings.run = run;
    settings.name_source = options.name_source;
    if (!write_outputs(settings, sets.data(), images.data(), sets.size()))
        ok = false;
    summary_print(settings, sets.data(), images.data(), sets.size());
    // Every input is known now: the outputs are put into place.
    if (!finish_outputs(run))
        ok = false;
    // What the run did not write and an earlier one did is named last.
    stale_print_notes(program, settings, stale, defaulted, sets.data(), images.data(), sets.size());

    for (size_t i = 0; i < versions.size(); ++i) {
        xmalloc(versions[i], 0);
        xmalloc(images[i].bytes, 0);
    }
    return ok ? EXIT_OK : EXIT_FAILED;
}

}  // namespace

int quarn_main(int argc, char **argv)
{
    QuarnRun run;
    quarn_run_begin(&run);
    DriverOptions options;
    int status = EXIT_USAGE;
    if (scan_options(argc, argv, options, &run, &status))
        status = run_versions(&run, options, argv[0]);
    quarn_run_end(&run);
    return status;
}

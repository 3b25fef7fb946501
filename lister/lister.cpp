// The lister's driver. The arguments are walked twice: the option pass
// fixes the output path and the layout and rejects bad options before
// anything is opened; then an output that is one of the inputs is refused
// (standard output too, when the shell opened it on an input), the output
// is opened, and the file pass reads every input file in turn, applying
// each -t title to the next file only. An output file is written beside its
// path and put in place when the listing is complete; one whose writing
// failed keeps the old file. An input is read no further than
// MAX_INPUT_BYTES (a calculator's whole memory is far smaller), so that an
// endless input such as /dev/zero ends.
#include "lister/lister.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cli.h"
#include "common/fileid.h"
#include "common/platform.h"
#include "common/staged_file.h"
#include "common/stdio_name.h"
#include "common/xalloc.h"
#include "lister/layout.h"
#include "ti81/read.h"

namespace {

// Messages of the driver.
constexpr const char MSG_USAGE[] =
    "Usage: %s [[-t title] prgfile]... [-f format] [-o outfile] [-n] [-p]\n";
// What --help writes after the usage line.
constexpr const char HELP_OPTIONS[] =
    "Options:\n"
    "  -t TITLE:   heading of the next prgfile\n"
    "  -f FORMAT:  ascii81p (a), unwrapped (u), wrapped (w), two-column (2, the default),\n"
    "              html (h) or exact (x: the text that packager -t reads back)\n"
    "  -o FILE:    write the listing to FILE (- or none: standard output)\n"
    "  -n:         number the screen rows (two-column and html layouts)\n"
    "  -p:         make the html layout a complete page\n"
    "  --help:     print this text\n"
    "  --version:  print lister's version\n";
constexpr const char MSG_UNKNOWN_FORMAT[] = "%s: unknown format %s\n";
constexpr const char NOTE_FORMATS[] = "%s: note: the formats are: %s\n";
constexpr const char MSG_INPUT_TOO_LONG[] =
    "%s: input too long (%llu bytes; lister reads at most %llu)\n";
constexpr const char MSG_STREAM_TOO_LONG[] =
    "%s: input too long (more than %llu bytes; lister reads at most %llu)\n";
constexpr const char MSG_TITLE_UNUSED[] =
    "%s: warning: title \"%s\" has no file after it; not used\n";

// The title of a complete page: the programs' names, or this without any.
constexpr const char PAGE_TITLE_SEPARATOR[] = ", ";
constexpr const char PAGE_TITLE_NONE[] = "TI-81 programs";

constexpr unsigned long long MAX_INPUT_BYTES = 16ull * 1024 * 1024;

struct LayoutName {
    const char *long_name;   // compared without regard to case
    const char *short_name;  // compared exactly
    ListingLayout layout;
};

constexpr LayoutName layout_names[] = {
    {"ascii81p", "a", LAYOUT_ASCII81P}, {"unwrapped", "u", LAYOUT_UNWRAPPED},
    {"wrapped", "w", LAYOUT_WRAPPED},   {"two-column", "2", LAYOUT_TWO_COLUMN},
    {"html", "h", LAYOUT_HTML},         {"exact", "x", LAYOUT_EXACT},
};

bool equal_ignoring_case(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

bool find_layout(const char *name, ListingLayout *layout)
{
    for (const LayoutName &entry : layout_names) {
        if (equal_ignoring_case(name, entry.long_name) ||
            std::strcmp(name, entry.short_name) == 0) {
            *layout = entry.layout;
            return true;
        }
    }
    return false;
}

// The formats as a note lists them: "ascii81p (a), ..., html (h)".
std::string format_names_text()
{
    std::string text;
    for (const LayoutName &entry : layout_names) {
        if (!text.empty())
            text += ", ";
        text = text + entry.long_name + " (" + entry.short_name + ")";
    }
    return text;
}

// Every name -f knows, the long names first.
std::vector<const char *> format_names()
{
    std::vector<const char *> names;
    for (const LayoutName &entry : layout_names)
        names.push_back(entry.long_name);
    for (const LayoutName &entry : layout_names)
        names.push_back(entry.short_name);
    return names;
}

// The options: -t title, -f format, -o output, and the two that take no
// value: -n numbers the rows, -p makes a page (what follows their letter in
// the same argument is ignored).
constexpr CliOption LISTER_OPTIONS[] = {
    {"-t", true}, {"-f", true}, {"-o", true}, {"-n", false}, {"-p", false},
};

void print_usage(FILE *stream, const char *self) { std::fprintf(stream, MSG_USAGE, self); }

// An option without its value gets lister's own message, and ends the run
// with status 1 as every mistake does.
constexpr CliProgram LISTER_CLI = {
    .name = "lister",
    .options = LISTER_OPTIONS,
    .missing = CLI_MISSING_REFUSED_TERSE,
    .usage_status = 1,
    .print_usage = print_usage,
    .help = HELP_OPTIONS,
};

// The settings of the option pass.
struct Settings {
    const char *self;         // invocation name, for messages
    const char *output_path;  // STDIO_NAME: standard output
    ListingLayout layout;
    ListingStyle style = {};
    bool page = false;  // -p: the html layout as a complete page
};

// The option pass: fixes the output path and the layout. Returns false
// with *status the exit status when the run ends here: after --help or
// --version, after reporting a bad option, or after the usage when no
// input is named; nothing has been opened then. A -t with no file after it
// titles nothing and gets a warning once the options are known to be good.
bool scan_options(int argc, char **argv, Settings *settings, int *status)
{
    std::vector<const char *> unused_titles;
    bool inputs = false;
    CliScan scan = cli_scan(LISTER_CLI, argc, argv);
    settings->self = scan.invoked;
    *status = 1;
    CliItem item;
    while (cli_next(&scan, &item)) {
        switch (item.letter) {
        case '\0':
            unused_titles.clear();
            inputs = true;
            break;
        case 'n': settings->style.row_numbers = true; break;
        case 'p': settings->page = true; break;
        case 'o': settings->output_path = item.value; break;
        case 't': unused_titles.push_back(item.value); break;
        case 'f':
            if (!find_layout(item.value, &settings->layout)) {
                std::fprintf(stderr, MSG_UNKNOWN_FORMAT, settings->self, item.value);
                std::fprintf(stderr, NOTE_FORMATS, settings->self, format_names_text().c_str());
                cli_note_closest(settings->self, item.value, format_names());
                return false;
            }
            break;
        }
    }
    if (scan.status != CLI_GOES_ON) {
        *status = scan.status;
        return false;
    }
    if (!inputs) {
        std::fprintf(stderr, MSG_USAGE, settings->self);
        return false;
    }
    for (const char *title : unused_titles)
        std::fprintf(stderr, MSG_TITLE_UNUSED, settings->self, title);
    return true;
}

// Calls visit(path, title) for every input argument in order, with the
// title of the -t given since the previous input (null for none). Runs
// after the option pass, so every option has its value.
template <typename Visit>
void walk_inputs(int argc, char **argv, Visit visit)
{
    const char *title = nullptr;
    CliScan scan = cli_scan(LISTER_CLI, argc, argv);
    CliItem item;
    while (cli_next(&scan, &item)) {
        if (item.letter == 't')
            title = item.value;
        if (item.option)
            continue;
        visit(item.arg, title);
        title = nullptr;
    }
}

// True, after the message, when the output names a regular file that is
// also an input of the run (by identity, so links count; standard input
// counts when "-" is an input; standard output counts when it is a regular
// file). All inputs are named on the command line, so the run is refused
// before anything is opened or written.
bool output_is_an_input(int argc, char **argv, const char *output_path)
{
    FileId output;
    bool to_stdout = std::strcmp(output_path, STDIO_NAME) == 0;
    if (to_stdout ? !staged_stdout_id(&output) : !file_id_of_path(output_path, &output))
        return false;
    bool found = false;
    walk_inputs(argc, argv, [&](const char *path, const char *) {
        FileId input;
        bool regular = std::strcmp(path, STDIO_NAME) == 0 ? file_id_of_stream(stdin, &input)
                                                          : file_id_of_path(path, &input);
        if (regular && file_id_equal(input, output))
            found = true;
    });
    if (found)
        std::fprintf(stderr, FILE_MSG_OUTPUT_IS_INPUT,
                     to_stdout ? STDOUT_IN_MESSAGES : output_path);
    return found;
}

// Refuses, after the message, a regular file longer than lister reads.
bool too_long_to_read(FILE *input, const char *path)
{
    uint64_t size = 0;
    if (!plat_regular_size(input, &size) || size <= MAX_INPUT_BYTES)
        return false;
    std::fprintf(stderr, MSG_INPUT_TOO_LONG, path, static_cast<unsigned long long>(size),
                 MAX_INPUT_BYTES);
    return true;
}

// Lists every program of one open input; false when the input failed, was
// too long, or a program holds a code without entry.
// The listing goes to stream: the output's own, or the page's tables in
// memory; a failed write to the output is noted on it at once. The names
// of the programs are collected when names is not null.
bool list_input(FILE *input, const char *path, const char *title, const Settings &settings,
                FILE *stream, StagedFile *output, std::string *names)
{
    if (too_long_to_read(input, path))
        return false;
    bool ok = true;
    unsigned long long consumed = 0;
    size_t listed = 0;
    ListedProgram program;
    ReadResult result;
    while ((result = read_next_program(input, path, &program, listed)) == READ_PROGRAM) {
        ++listed;
        listing_write_program(stream, settings.layout, title, path, &program, settings.style);
        // The error of a failed write is still the last one seen.
        if (stream == output->stream && std::ferror(stream))
            staged_fail(output, errno);
        if (names) {
            if (!names->empty())
                names->append(PAGE_TITLE_SEPARATOR);
            names->append(listing_name_text(program.name));
        }
        if (!program.valid)
            ok = false;
        program.tokens = static_cast<unsigned char *>(xmalloc(program.tokens, 0));
        // A record is its header, its tokens and a two-byte checksum.
        consumed += READ_RECORD_OVERHEAD + program.length;
        if (consumed > MAX_INPUT_BYTES) {
            std::fprintf(stderr, MSG_STREAM_TOO_LONG, path, MAX_INPUT_BYTES, MAX_INPUT_BYTES);
            return false;
        }
    }
    return ok && result == READ_EXHAUSTED;
}

// The file pass: every input in turn, each -t title for the next file
// only. False when any input could not be opened or listed cleanly.
bool list_inputs(int argc, char **argv, const Settings &settings, FILE *stream, StagedFile *output,
                 std::string *names)
{
    bool ok = true;
    walk_inputs(argc, argv, [&](const char *path, const char *title) {
        if (std::strcmp(path, STDIO_NAME) == 0) {
            ok = list_input(stdin, path, title, settings, stream, output, names) && ok;
        } else if (FILE *input = std::fopen(path, "rb")) {
            ok = list_input(input, path, title, settings, stream, output, names) && ok;
            std::fclose(input);
        } else {
            std::perror(path);
            ok = false;
        }
    });
    return ok;
}

// The complete page: the tables are listed into memory first, since the
// page's title is made from the names of all programs; then the page is
// written as a whole. False when an input failed.
bool list_page(int argc, char **argv, const Settings &settings, StagedFile *output)
{
    FILE *tables = plat_scratch_stream();
    if (!tables) {
        std::perror(settings.self);
        return false;
    }
    std::string names;
    bool ok = list_inputs(argc, argv, settings, tables, output, &names);
    listing_write_page_head(output->stream, names.empty() ? PAGE_TITLE_NONE : names);
    // A failed write into the scratch stream is seen before the rewind
    // clears it.
    bool scratch_failed = std::fflush(tables) != 0 || std::ferror(tables);
    std::rewind(tables);
    char block[64 * 1024];
    size_t got;
    while (!scratch_failed && (got = std::fread(block, 1, sizeof block, tables)) > 0)
        std::fwrite(block, 1, got, output->stream);
    if (scratch_failed || std::ferror(tables)) {
        std::perror(settings.self);
        ok = false;
    }
    std::fclose(tables);
    listing_write_page_tail(output->stream);
    if (std::ferror(output->stream))
        staged_fail(output, errno);
    return ok;
}

}  // namespace

int lister_main(int argc, char **argv)
{
    Settings settings{nullptr, STDIO_NAME, LAYOUT_TWO_COLUMN};
    int status = 1;
    if (!scan_options(argc, argv, &settings, &status))
        return status;
    if (output_is_an_input(argc, argv, settings.output_path))
        return 1;
    StagedFile output;
    if (!staged_open(&output, settings.output_path))
        return 1;
    bool ok = settings.page && settings.layout == LAYOUT_HTML
                  ? list_page(argc, argv, settings, &output)
                  : list_inputs(argc, argv, settings, output.stream, &output, nullptr);
    // A listing that did not reach its file completely is a failed run.
    ok = staged_commit_last(&output) && ok;
    return ok ? 0 : 1;
}

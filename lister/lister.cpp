// The lister's driver. The arguments are walked twice: the option pass
// fixes the output path and the layout and rejects bad options before
// anything is opened; then an output that is one of the inputs is refused,
// the output is opened, and the file pass reads every input file in turn,
// applying each -t title to the next file only.
#include "lister/lister.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fileid.h"
#include "common/stdio_name.h"
#include "common/xalloc.h"
#include "lister/layout.h"
#include "lister/read.h"

namespace {

// Messages of the driver.
constexpr const char MSG_USAGE[] = "Usage: %s [[-t title] prgfile]... [-f format] [-o outfile]\n";
constexpr const char MSG_NEEDS_ARGUMENT[] = "%s: -%c: requires argument\n";
constexpr const char MSG_UNKNOWN_OPTION[] = "%s: unknown option %s\n";
constexpr const char MSG_UNKNOWN_FORMAT[] = "%s: unknown format %s\n";

struct LayoutName {
    const char *long_name;   // compared without regard to case
    const char *short_name;  // compared exactly
    ListingLayout layout;
};

constexpr LayoutName layout_names[] = {
    {"ascii81p", "a", LAYOUT_ASCII81P}, {"unwrapped", "u", LAYOUT_UNWRAPPED},
    {"wrapped", "w", LAYOUT_WRAPPED},   {"two-column", "2", LAYOUT_TWO_COLUMN},
    {"html", "h", LAYOUT_HTML},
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

bool is_option(const char *arg) { return arg[0] == '-' && arg[1] != '\0'; }

// The value of the option at argv[*i]: the rest of the argument, or the
// next argument (then consumed). Null when there is no next argument.
const char *option_value(int argc, char **argv, int *i)
{
    if (argv[*i][2] != '\0')
        return argv[*i] + 2;
    if (*i + 1 >= argc)
        return nullptr;
    return argv[++*i];
}

// The settings of the option pass.
struct Settings {
    const char *self;         // invocation name, for messages
    const char *output_path;  // STDIO_NAME: standard output
    ListingLayout layout;
};

// The option pass: fixes the output path and the layout. Returns false
// after reporting a bad option; nothing has been opened then.
bool scan_options(int argc, char **argv, Settings *settings)
{
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!is_option(arg))
            continue;
        char letter = arg[1];
        if (letter != 'o' && letter != 't' && letter != 'f') {
            std::fprintf(stderr, MSG_UNKNOWN_OPTION, settings->self, arg);
            std::fprintf(stderr, MSG_USAGE, settings->self);
            return false;
        }
        const char *value = option_value(argc, argv, &i);
        if (!value) {
            std::fprintf(stderr, MSG_NEEDS_ARGUMENT, settings->self, letter);
            return false;
        }
        if (letter == 'o') {
            settings->output_path = value;
        } else if (letter == 'f' && !find_layout(value, &settings->layout)) {
            std::fprintf(stderr, MSG_UNKNOWN_FORMAT, settings->self, value);
            return false;
        }
    }
    return true;
}

// Calls visit(path, title) for every input argument in order, with the
// title of the -t given since the previous input (null for none). Runs
// after the option pass, so every option has its value.
template <typename Visit>
void walk_inputs(int argc, char **argv, Visit visit)
{
    const char *title = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (is_option(arg)) {
            const char *value = option_value(argc, argv, &i);
            if (arg[1] == 't')
                title = value;
            continue;
        }
        visit(arg, title);
        title = nullptr;
    }
}

// True, after the message, when the output path names a regular file that
// is also an input of the run (by identity, so links count; standard input
// counts when "-" is an input; standard output is not compared). All
// inputs are named on the command line, so the run is refused before
// anything is opened or written.
bool output_is_an_input(int argc, char **argv, const char *output_path)
{
    FileId output;
    if (std::strcmp(output_path, STDIO_NAME) == 0 || !file_id_of_path(output_path, &output))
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
        std::fprintf(stderr, FILE_MSG_OUTPUT_IS_INPUT, output_path);
    return found;
}

// The run's output stream and the first failure of a write to it.
struct Output {
    FILE *stream;
    const char *name;  // the path, or STDOUT_IN_MESSAGES
    bool is_stdout;
    int error;  // errno of the first failed write, 0 while none failed
};

void note_output_error(Output *output, int result)
{
    if (result != 0 && output->error == 0)
        output->error = errno ? errno : EIO;
}

// Opens the output (created or truncated); false after the system's
// message when it cannot be opened.
bool open_output(const char *path, Output *output)
{
    if (std::strcmp(path, STDIO_NAME) == 0) {
        *output = Output{stdout, STDOUT_IN_MESSAGES, true, 0};
        return true;
    }
    FILE *stream = std::fopen(path, "wb");
    if (!stream) {
        std::perror(path);
        return false;
    }
    *output = Output{stream, path, false, 0};
    return true;
}

// Flushes and closes the output (standard output is only flushed); false
// after the system's message when any write to it failed: a listing that
// did not reach its file is a failed run.
bool close_output(Output *output)
{
    note_output_error(output, std::fflush(output->stream));
    note_output_error(output, std::ferror(output->stream));
    if (!output->is_stdout)
        note_output_error(output, std::fclose(output->stream));
    if (output->error == 0)
        return true;
    errno = output->error;
    std::perror(output->name);
    return false;
}

// Lists every program of one open input; false when the input failed or a
// program holds a code without entry.
bool list_input(FILE *input, const char *path, const char *title, ListingLayout layout,
                Output *output)
{
    bool ok = true;
    ListedProgram program;
    ReadResult result;
    while ((result = read_next_program(input, path, &program)) == READ_PROGRAM) {
        listing_write_program(output->stream, layout, title, path, &program);
        note_output_error(output, std::ferror(output->stream));
        if (!program.valid)
            ok = false;
        program.tokens = static_cast<unsigned char *>(xmalloc(program.tokens, 0));
    }
    return ok && result != READ_IO_ERROR;
}

// The file pass: every input in turn, each -t title for the next file
// only. False when any input could not be opened or listed cleanly.
bool list_inputs(int argc, char **argv, ListingLayout layout, Output *output)
{
    bool ok = true;
    walk_inputs(argc, argv, [&](const char *path, const char *title) {
        if (std::strcmp(path, STDIO_NAME) == 0) {
            ok = list_input(stdin, path, title, layout, output) && ok;
        } else if (FILE *input = std::fopen(path, "rb")) {
            ok = list_input(input, path, title, layout, output) && ok;
            std::fclose(input);
        } else {
            std::perror(path);
            ok = false;
        }
    });
    return ok;
}

}  // namespace

int lister_main(int argc, char **argv)
{
    Settings settings{argc > 0 && argv[0] ? argv[0] : "lister", STDIO_NAME, LAYOUT_TWO_COLUMN};
    if (!scan_options(argc, argv, &settings))
        return 1;
    if (output_is_an_input(argc, argv, settings.output_path))
        return 1;
    Output output;
    if (!open_output(settings.output_path, &output))
        return 1;
    bool ok = list_inputs(argc, argv, settings.layout, &output);
    ok = close_output(&output) && ok;
    return ok ? 0 : 1;
}

// The lister's driver. The arguments are walked twice: the option pass
// fixes the output path and the layout and rejects bad options before
// anything is opened; the file pass opens the output, then reads every
// input file in turn, applying each -t title to the next file only.
#include "lister/lister.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/xalloc.h"
#include "lister/layout.h"
#include "lister/read.h"

namespace {

// Messages of the driver.
constexpr const char MSG_USAGE[] = "Usage: %s [[-t title] prgfile]... [-f format] [-o outfile]\n";
constexpr const char MSG_NEEDS_ARGUMENT[] = "%s: -%c: requires argument\n";
constexpr const char MSG_UNKNOWN_OPTION[] = "%s: unknown option %s\n";
constexpr const char MSG_UNKNOWN_FORMAT[] = "%s: unknown format %s\n";
// Names the output in a write-failure message when it is standard output.
constexpr const char STDOUT_NAME[] = "standard output";

struct LayoutName {
    const char *long_name;  // compared without regard to case
    const char *short_name; // compared exactly
    ListingLayout layout;
};

constexpr LayoutName layout_names[] = {
    {"ascii81p", "a", LAYOUT_ASCII81P},
    {"unwrapped", "u", LAYOUT_UNWRAPPED},
    {"wrapped", "w", LAYOUT_WRAPPED},
    {"two-column", "2", LAYOUT_TWO_COLUMN},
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
        if (equal_ignoring_case(name, entry.long_name) || std::strcmp(name, entry.short_name) == 0) {
            *layout = entry.layout;
            return true;
        }
    }
    return false;
}

bool is_option(const char *arg)
{
    return arg[0] == '-' && arg[1] != '\0';
}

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

// The run's output stream and the first failure of a write to it.
struct Output {
    FILE *stream;
    const char *name;
    int error;  // errno of the first failed write, 0 while none failed
};

void note_output_error(Output *output, int result)
{
    if (result != 0 && output->error == 0)
        output->error = errno ? errno : EIO;
}

// Lists every program of one open input; false when the input failed or a
// program holds a code without entry.
bool list_input(FILE *input, const char *path, const char *title,
                ListingLayout layout, Output *output)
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

}  // namespace

int lister_main(int argc, char **argv)
{
    const char *self = argc > 0 && argv[0] ? argv[0] : "lister";
    const char *output_path = "-";
    ListingLayout layout = LAYOUT_TWO_COLUMN;

    // Option pass: nothing is opened before every option has been checked.
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!is_option(arg))
            continue;
        char letter = arg[1];
        if (letter != 'o' && letter != 't' && letter != 'f') {
            std::fprintf(stderr, MSG_UNKNOWN_OPTION, self, arg);
            std::fprintf(stderr, MSG_USAGE, self);
            return 1;
        }
        const char *value = option_value(argc, argv, &i);
        if (!value) {
            std::fprintf(stderr, MSG_NEEDS_ARGUMENT, self, letter);
            return 1;
        }
        if (letter == 'o') {
            output_path = value;
        } else if (letter == 'f' && !find_layout(value, &layout)) {
            std::fprintf(stderr, MSG_UNKNOWN_FORMAT, self, value);
            return 1;
        }
    }

    Output output{stdout, STDOUT_NAME, 0};
    bool to_stdout = std::strcmp(output_path, "-") == 0;
    if (!to_stdout) {
        output.stream = std::fopen(output_path, "wb");
        if (!output.stream) {
            std::perror(output_path);
            return 1;
        }
        output.name = output_path;
    }

    // File pass.
    bool ok = true;
    const char *title = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (is_option(arg)) {
            const char *value = option_value(argc, argv, &i);
            if (arg[1] == 't')
                title = value;
            continue;
        }
        if (std::strcmp(arg, "-") == 0) {
            if (!list_input(stdin, arg, title, layout, &output))
                ok = false;
        } else if (FILE *input = std::fopen(arg, "rb")) {
            if (!list_input(input, arg, title, layout, &output))
                ok = false;
            std::fclose(input);
        } else {
            std::perror(arg);
            ok = false;
        }
        title = nullptr;
    }

    // A listing that did not reach its file is a failed run.
    note_output_error(&output, std::fflush(output.stream));
    note_output_error(&output, std::ferror(output.stream));
    if (!to_stdout)
        note_output_error(&output, std::fclose(output.stream));
    if (output.error != 0) {
        errno = output.error;
        std::perror(output.name);
        ok = false;
    }
    return ok ? 0 : 1;
}

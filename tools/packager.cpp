// packager: turns a raw stream of TI-81 token codes (one byte per token) into
// a TI-81 program file. The whole stream is read from a file or standard
// input and checked first; a stream holding any byte that is not a token
// code, or more bytes than a program's length field can count, is refused
// before the output is opened, so an existing output file stays as it was.
#include "common/prg.h"
#include "common/xalloc.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t READ_BLOCK = 1024;

// Names used in messages for the standard streams.
constexpr const char *STDIN_NAME = "standard input";
constexpr const char *STDOUT_NAME = "standard output";

// Message formats.
constexpr const char *MSG_USAGE = "Usage: %s [binfile] [-o prgfile] [-n name]\n";
constexpr const char *MSG_UNKNOWN_OPTION = "%s: unknown option %s\n";
constexpr const char *MSG_INVALID_TOKEN = "%s: invalid token 0x%02X at offset 0x%04X\n";
constexpr const char *MSG_TOO_LONG =
    "%s: token stream too long (%lu bytes; a program holds at most %lu)\n";

struct Settings {
    const char *input = nullptr;   // null or "-": standard input
    const char *output = nullptr;  // null or "-": standard output
    const char *name = nullptr;    // null: the default name
};

bool is_std_name(const char *path)
{
    return path == nullptr || std::strcmp(path, "-") == 0;
}

// Walks the arguments; returns 0, or 1 after reporting an unknown option.
int scan_arguments(int argc, char **argv, const char *program, Settings *settings)
{
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0') {
            settings->input = arg;
            continue;
        }
        const char **target;
        if (arg[1] == 'o')
            target = &settings->output;
        else if (arg[1] == 'n')
            target = &settings->name;
        else {
            std::fprintf(stderr, MSG_UNKNOWN_OPTION, program, arg);
            std::fprintf(stderr, MSG_USAGE, program);
            return 1;
        }
        if (arg[2] != '\0')
            *target = arg + 2;
        else if (i + 1 < argc)
            *target = argv[++i];
        else
            *target = nullptr;  // no value left: back to the default
    }
    return 0;
}

// Reads the whole stream in blocks into a buffer that always has room for one
// more block. Returns the buffer (owned by the caller) and its byte count;
// *failed is set when the stream reported a read error.
unsigned char *read_stream(FILE *in, size_t *count, bool *failed)
{
    size_t used = 0;
    auto *buffer = static_cast<unsigned char *>(xmalloc(nullptr, READ_BLOCK));
    for (;;) {
        size_t got = std::fread(buffer + used, 1, READ_BLOCK, in);
        used += got;
        buffer = static_cast<unsigned char *>(xmalloc(buffer, used + READ_BLOCK));
        if (got < READ_BLOCK)
            break;
    }
    *count = used;
    *failed = std::ferror(in) != 0;
    return buffer;
}

// Reports every byte that is not a token code and a stream too long for the
// length field; returns true when the stream can be packed.
bool check_stream(const char *input_name, const unsigned char *tokens, size_t count)
{
    bool ok = true;
    for (size_t i = 0; i < count; i++) {
        if (!prg_is_valid_token(tokens[i])) {
            std::fprintf(stderr, MSG_INVALID_TOKEN, input_name, tokens[i], static_cast<unsigned>(i));
            ok = false;
        }
    }
    if (count > PRG_MAX_DATA) {
        std::fprintf(stderr, MSG_TOO_LONG, input_name, static_cast<unsigned long>(count),
                     static_cast<unsigned long>(PRG_MAX_DATA));
        ok = false;
    }
    return ok;
}

// Opens the output, writes the record and closes (or, for standard output,
// flushes) it. Returns the exit status; a failure is reported on the output
// name, never silently.
int write_program(const Settings &settings, const unsigned char *tokens, size_t count)
{
    bool to_stdout = is_std_name(settings.output);
    const char *output_name = to_stdout ? STDOUT_NAME : settings.output;
    FILE *out = to_stdout ? stdout : std::fopen(settings.output, "wb");
    if (!out) {
        std::perror(settings.output);
        return 1;
    }
    int status = 0;
    if (prg_write(out, settings.name, tokens, count, nullptr, 0) != 0) {
        std::perror(output_name);
        status = 1;
    }
    if (to_stdout) {
        if (std::fflush(out) != 0 && status == 0) {
            std::perror(output_name);
            status = 1;
        }
    } else if (std::fclose(out) != 0 && status == 0) {
        std::perror(output_name);
        status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *program = argc > 0 && argv[0] ? argv[0] : "packager";
    Settings settings;
    if (scan_arguments(argc, argv, program, &settings) != 0)
        return 1;

    bool from_stdin = is_std_name(settings.input);
    const char *input_name = from_stdin ? STDIN_NAME : settings.input;
    FILE *in = from_stdin ? stdin : std::fopen(settings.input, "rb");
    if (!in) {
        std::perror(settings.input);
        return 1;
    }
    size_t count = 0;
    bool read_failed = false;
    unsigned char *tokens = read_stream(in, &count, &read_failed);
    if (read_failed)
        std::perror(input_name);
    if (!from_stdin)
        std::fclose(in);

    int status = 1;
    if (!read_failed && check_stream(input_name, tokens, count))
        status = write_program(settings, tokens, count);
    xmalloc(tokens, 0);
    return status;
}

// packager: turns a raw stream of TI-81 token codes (one byte per token) into
// a TI-81 program file. The whole stream is read from a file or standard
// input and checked first; a stream holding any byte that is not a token
// code, or more bytes than a program's length field can count, is refused
// before the output is opened, so an existing output file stays as it was.
// Reading stops as soon as the stream is too long, so that memory stays
// small whatever the input (a device like /dev/zero never ends), and an
// output that is the input itself (standard output included, when the
// shell opened it on the input) is refused before anything is read. An
// output file is written beside its path and put in place only when the
// whole program file was written.
#include <sys/stat.h>

#include "common/fileid.h"
#include "common/prg.h"
#include "common/staged_file.h"
#include "common/stdio_name.h"
#include "common/xalloc.h"
#include "tools/tools.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t READ_BLOCK = 1024;

// Message formats.
constexpr const char *MSG_USAGE = "Usage: %s [binfile] [-o prgfile] [-n name]\n";
constexpr const char *MSG_UNKNOWN_OPTION = "%s: unknown option %s\n";
constexpr const char *MSG_INVALID_TOKEN = "%s: invalid token 0x%02X at offset 0x%04X\n";
constexpr const char *MSG_TOO_LONG =
    "%s: token stream too long (%lu bytes; a program holds at most %lu)\n";
// A stream whose length is not known (a pipe or a device) is read no
// further than the limit.
constexpr const char *MSG_TOO_LONG_STREAM =
    "%s: token stream too long (more than %lu bytes; a program holds at most %lu)\n";

struct Settings {
    const char *input = nullptr;   // null or "-": standard input
    const char *output = nullptr;  // null or "-": standard output
    const char *name = nullptr;    // null: the default name
};

bool is_std_name(const char *path) { return path == nullptr || std::strcmp(path, STDIO_NAME) == 0; }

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

// Reads the stream in blocks into a buffer that always has room for one
// more block, until it ends or holds more bytes than a program can (then
// *too_long is set and the rest is never read). Returns the buffer (owned
// by the caller) and its byte count; *failed is set when the stream
// reported a read error.
unsigned char *read_stream(FILE *in, size_t *count, bool *too_long, bool *failed)
{
    size_t used = 0;
    auto *buffer = static_cast<unsigned char *>(xmalloc(nullptr, READ_BLOCK));
    for (;;) {
        size_t got = std::fread(buffer + used, 1, READ_BLOCK, in);
        used += got;
        if (got < READ_BLOCK || used > PRG_MAX_DATA)
            break;
        buffer = static_cast<unsigned char *>(xmalloc(buffer, used + READ_BLOCK));
    }
    *count = used;
    *too_long = used > PRG_MAX_DATA;
    *failed = std::ferror(in) != 0;
    return buffer;
}

// Reports every byte that is not a token code; returns true when there is
// none.
bool check_tokens(const char *input_name, const unsigned char *tokens, size_t count)
{
    bool ok = true;
    for (size_t i = 0; i < count; i++) {
        if (!prg_is_valid_token(tokens[i])) {
            std::fprintf(stderr, MSG_INVALID_TOKEN, input_name, tokens[i],
                         static_cast<unsigned>(i));
            ok = false;
        }
    }
    return ok;
}

// True, after the message, when the output is the regular file that is
// read as the input (by identity, so links count; standard input counts
// when it is read, standard output when it is a regular file).
bool output_is_input(const Settings &settings, FILE *in)
{
    FileId output, input;
    bool to_stdout = is_std_name(settings.output);
    if ((to_stdout ? !staged_stdout_id(&output) : !file_id_of_path(settings.output, &output)) ||
        !file_id_of_stream(in, &input) || !file_id_equal(input, output))
        return false;
    std::fprintf(stderr, FILE_MSG_OUTPUT_IS_INPUT,
                 to_stdout ? STDOUT_IN_MESSAGES : settings.output);
    return true;
}

// Opens the file at path, or takes the standard stream for null or "-";
// *name is what messages call it. Null, after perror(path), when the file
// cannot be opened.
FILE *open_stream(const char *path, FILE *standard, const char *standard_name, const char *mode,
                  const char **name)
{
    bool is_standard = is_std_name(path);
    *name = is_standard ? standard_name : path;
    FILE *stream = is_standard ? standard : std::fopen(path, mode);
    if (!stream)
        std::perror(path);
    return stream;
}

// Opens the output, writes the record and puts it in place (standard output
// is flushed). Returns the exit status; a failure is reported on the output
// name, never silently.
int write_program(const Settings &settings, const unsigned char *tokens, size_t count)
{
    StagedFile out;
    if (!staged_open(&out, is_std_name(settings.output) ? STDIO_NAME : settings.output))
        return 1;
    if (prg_write(out.stream, settings.name, tokens, count, nullptr, 0) != 0)
        staged_fail(&out, 0);
    return staged_commit(&out) ? 0 : 1;
}

// Reads, checks and packs the input that is open as in; returns the exit
// status.
int pack(const Settings &settings, FILE *in, const char *input_name)
{
    if (output_is_input(settings, in))
        return 1;
    size_t count = 0;
    bool too_long = false;
    bool read_failed = false;
    unsigned char *tokens = read_stream(in, &count, &too_long, &read_failed);
    int status = 1;
    if (read_failed) {
        std::perror(input_name);
    } else if (too_long) {
        // The bytes beyond the limit are never read, so only the length is
        // reported: a regular file's from its size, a stream's as a bound.
        struct stat st;
        if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode))
            std::fprintf(stderr, MSG_TOO_LONG, input_name, static_cast<unsigned long>(st.st_size),
                         static_cast<unsigned long>(PRG_MAX_DATA));
        else
            std::fprintf(stderr, MSG_TOO_LONG_STREAM, input_name,
                         static_cast<unsigned long>(PRG_MAX_DATA),
                         static_cast<unsigned long>(PRG_MAX_DATA));
    } else if (check_tokens(input_name, tokens, count)) {
        status = write_program(settings, tokens, count);
    }
    xmalloc(tokens, 0);
    return status;
}

}  // namespace

int packager_main(int argc, char **argv)
{
    const char *program = argc > 0 && argv[0] ? argv[0] : "packager";
    Settings settings;
    if (scan_arguments(argc, argv, program, &settings) != 0)
        return 1;

    const char *input_name = nullptr;
    FILE *in = open_stream(settings.input, stdin, STDIN_IN_MESSAGES, "rb", &input_name);
    if (!in)
        return 1;
    int status = pack(settings, in, input_name);
    if (in != stdin)
        std::fclose(in);
    return status;
}

// packager: turns a raw stream of TI-81 token codes (one byte per token), or
// with -t the text of a program in lister's ascii81p spelling, into a TI-81
// program file. The whole stream is read from a file or standard
// input and checked first; a stream holding any byte that is not a token
// code, or more bytes than a program's length field can count, is refused
// before the output is opened, so an existing output file stays as it was.
// Reading stops as soon as the stream is too long, so that memory stays
// small whatever the input (a device like /dev/zero never ends), and an
// output that is the input itself (standard output included, when the
// shell opened it on the input) is refused before anything is read. An
// output file is written beside its path and put in place only when the
// whole program file was written.
#include "common/cli.h"
#include "common/fileid.h"
#include "common/platform.h"
#include "common/prg.h"
#include "common/staged_file.h"
#include "common/stdio_name.h"
#include "common/xalloc.h"
#include "tools/tools.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lister/token.h"

namespace {

constexpr size_t READ_BLOCK = 1024;

// Message formats.
constexpr const char *MSG_USAGE = "Usage: %s [binfile] [-t] [-o prgfile] [-n name]\n";
// What --help writes after the usage line.
constexpr const char *HELP_OPTIONS =
    "Options:\n"
    "  -o FILE:    write the program file to FILE (- or none: standard output)\n"
    "  -n NAME:    the program's name\n"
    "  -t:         binfile is the program's text in lister's ascii81p spelling\n"
    "  --help:     print this text\n"
    "  --version:  print packager's version\n"
    "binfile (- or none: standard input) holds one byte per token.\n";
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
    bool text = false;             // -t: the input is text in the ascii81p spelling
};

// The options: -t (the input is text; takes no value, the rest of its
// argument is ignored), -o output, -n name.
constexpr CliOption PACKAGER_OPTIONS[] = {{"-t", false}, {"-o", true}, {"-n", true}};

void print_usage(FILE *stream, const char *program) { std::fprintf(stream, MSG_USAGE, program); }

// An option whose value should be the next argument but comes last is
// given no value, without a message: -o then means standard output, -n no
// name.
constexpr CliProgram PACKAGER_CLI = {
    .name = "packager",
    .options = PACKAGER_OPTIONS,
    .missing = CLI_MISSING_UNSET,
    .usage_status = 1,
    .print_usage = print_usage,
    .help = HELP_OPTIONS,
};

bool is_std_name(const char *path) { return path == nullptr || std::strcmp(path, STDIO_NAME) == 0; }

// Walks the arguments; false when the run ends there, with *status its
// exit status (after --help or --version, or an unknown option). Each
// input named replaces the one before.
bool scan_arguments(int argc, char **argv, Settings *settings, int *status)
{
    CliScan scan = cli_scan(PACKAGER_CLI, argc, argv);
    CliItem item;
    while (cli_next(&scan, &item)) {
        switch (item.letter) {
        case '\0': settings->input = item.arg; break;
        case 't': settings->text = true; break;
        case 'o': settings->output = item.value; break;  // null: back to the default
        case 'n': settings->name = item.value; break;
        }
    }
    *status = scan.status;
    return scan.status == CLI_GOES_ON;
}

// Reads the stream in blocks into a buffer that always has room for one
// more block, until it ends or holds more bytes than a program can (then
// *too_long is set and the rest is never read): the limit. Returns the buffer (owned
// by the caller) and its byte count; *failed is set when the stream
// reported a read error.
unsigned char *read_stream(FILE *in, size_t limit, size_t *count, bool *too_long, bool *failed)
{
    size_t used = 0;
    auto *buffer = static_cast<unsigned char *>(xmalloc(nullptr, READ_BLOCK));
    for (;;) {
        size_t got = std::fread(buffer + used, 1, READ_BLOCK, in);
        used += got;
        if (got < READ_BLOCK || used > limit)
            break;
        buffer = static_cast<unsigned char *>(xmalloc(buffer, used + READ_BLOCK));
    }
    *count = used;
    *too_long = used > limit;
    *failed = std::ferror(in) != 0;
    return buffer;
}

// ---- Text input (-t) ------------------------------------------------------
// The text of a program in lister's ascii81p spelling: one program line per
// text line (a line ends with "\n" or "\r\n"; a line end at the very end of
// the text ends the last line and adds none), every token spelled by its
// ascii81p text, the longest that matches first. The continuation that
// lister writes into long lines stands anywhere in a line and is dropped.
// A text as lister -f a writes it is framed: lines before "\START81\" (a
// title) are skipped, "\NAME=" gives the name, "\FILE=" is skipped, and the
// program's lines run up to "\STOP81\", whose line break before it is
// lister's own. Without the frame the whole text is the program.

constexpr const char *TEXT_START = "\\START81\\";
constexpr const char *TEXT_NAME = "\\NAME=";
constexpr const char *TEXT_FILE = "\\FILE=";
constexpr const char *TEXT_STOP = "\\STOP81\\";
constexpr char TEXT_CONTINUATION[5] = {'\\', '#', '\\', '\0', 'F'};
constexpr unsigned char CODE_NAME_PAD = 0x56;
// The characters a program name given as text may hold (prg_name_token).
constexpr const char *NAME_CHARACTERS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ@.";
// Most text that -t reads: far more than any program's spelling takes.
constexpr size_t MAX_TEXT_BYTES = 16 * PRG_MAX_DATA;
// Most characters of unmatched text that a message shows.
constexpr int SHOWN_TEXT = 12;

constexpr const char *MSG_NO_TOKEN = "%s:%zu:%zu: no token is spelled \"%.*s\"\n";
constexpr const char *MSG_FRAME_LINE = "%s:%zu: \"%s\" expected\n";
constexpr const char *MSG_NO_STOP = "%s: \"%s\" missing after line %zu\n";
constexpr const char *MSG_AFTER_STOP = "%s:%zu: text after \"%s\" (packager makes one program)\n";
constexpr const char *MSG_NAME_CODE = "%s:%zu:%zu: \"%s\" cannot stand in a program name\n";
constexpr const char *MSG_TEXT_TOO_LONG =
    "%s: text too long (more than %lu bytes; packager -t reads at most %lu)\n";
constexpr const char *MSG_TOO_MANY_TOKENS =
    "%s: program too long (%zu tokens; a program holds at most %lu)\n";

struct TextLine {
    const char *text;
    size_t length;  // without the line end
};

std::vector<TextLine> split_lines(const char *text, size_t length)
{
    std::vector<TextLine> lines;
    size_t start = 0;
    while (start < length) {
        const void *found = std::memchr(text + start, '\n', length - start);
        size_t end = found ? static_cast<size_t>(static_cast<const char *>(found) - text) : length;
        size_t line_length = end - start;
        if (found && line_length > 0 && text[end - 1] == '\r')
            --line_length;
        lines.push_back(TextLine{text + start, line_length});
        start = end + 1;
    }
    return lines;
}

bool line_is(const TextLine &line, const char *text)
{
    return line.length == std::strlen(text) && std::memcmp(line.text, text, line.length) == 0;
}

bool line_begins(const TextLine &line, const char *text)
{
    size_t n = std::strlen(text);
    return line.length >= n && std::memcmp(line.text, text, n) == 0;
}

// Appends the tokens of one line from column first (0-based) on; false,
// after the message, at the first text that no token spells. The
// continuations are taken out first (lister may break a token's text), and
// a message names the column in the line as it stands.
bool tokenize_line(const char *input_name, size_t number, const TextLine &line, size_t first,
                   std::vector<unsigned char> *tokens)
{
    std::string text;
    std::vector<size_t> columns;
    for (size_t at = first; at < line.length;) {
        if (line.length - at >= sizeof TEXT_CONTINUATION &&
            std::memcmp(line.text + at, TEXT_CONTINUATION, sizeof TEXT_CONTINUATION) == 0) {
            at += sizeof TEXT_CONTINUATION;
            continue;
        }
        text.push_back(line.text[at]);
        columns.push_back(at);
        ++at;
    }
    for (size_t at = 0; at < text.size();) {
        size_t rest = text.size() - at;
        unsigned char code = 0;
        size_t matched = token_match_ascii81p(text.data() + at, rest, &code);
        if (matched == 0) {
            int shown = static_cast<int>(std::min<size_t>(rest, SHOWN_TEXT));
            std::fprintf(stderr, MSG_NO_TOKEN, input_name, number, columns[at] + 1, shown,
                         text.data() + at);
            return false;
        }
        tokens->push_back(code);
        at += matched;
    }
    return true;
}

// The name of a "\NAME=" line as packager's -n would take it; false after
// the message when it holds a code that a name given as text cannot.
bool frame_name(const char *input_name, size_t number, const TextLine &line, std::string *name)
{
    std::vector<unsigned char> codes;
    size_t first = std::strlen(TEXT_NAME);
    if (!tokenize_line(input_name, number, line, first, &codes))
        return false;
    size_t column = first;
    for (unsigned char code : codes) {
        const char *spelled = token_ascii81p_text(code);
        char character = '\0';
        for (const char *c = NAME_CHARACTERS; *c && !character; ++c)
            if (prg_name_token(*c) == code)
                character = *c;
        if (code == CODE_NAME_PAD)
            character = ' ';
        if (!character) {
            std::fprintf(stderr, MSG_NAME_CODE, input_name, number, column + 1, spelled);
            return false;
        }
        name->push_back(character);
        column += std::strlen(spelled);
    }
    // Pad codes end the name.
    name->erase(name->find_last_not_of(' ') + 1);
    return true;
}

// The program of a text: its tokens and, when framed, its name. False after
// the messages; every line that holds a mistake is named.
bool text_to_tokens(const char *input_name, const char *text, size_t length,
                    std::vector<unsigned char> *tokens, std::string *name, bool *named)
{
    std::vector<TextLine> lines = split_lines(text, length);
    size_t first = 0, end = lines.size();
    size_t start = 0;
    while (start < lines.size() && !line_is(lines[start], TEXT_START))
        ++start;
    if (start < lines.size()) {
        size_t stop = start + 3;
        while (stop < lines.size() && !line_is(lines[stop], TEXT_STOP))
            ++stop;
        if (start + 1 >= lines.size() || !line_begins(lines[start + 1], TEXT_NAME)) {
            std::fprintf(stderr, MSG_FRAME_LINE, input_name, start + 2, TEXT_NAME);
            return false;
        }
        if (start + 2 >= lines.size() || !line_begins(lines[start + 2], TEXT_FILE)) {
            std::fprintf(stderr, MSG_FRAME_LINE, input_name, start + 3, TEXT_FILE);
            return false;
        }
        if (stop >= lines.size()) {
            std::fprintf(stderr, MSG_NO_STOP, input_name, TEXT_STOP, start + 3);
            return false;
        }
        for (size_t i = stop + 1; i < lines.size(); i++) {
            if (lines[i].length != 0) {
                std::fprintf(stderr, MSG_AFTER_STOP, input_name, i + 1, TEXT_STOP);
                return false;
            }
        }
        if (!frame_name(input_name, start + 2, lines[start + 1], name))
            return false;
        *named = true;
        first = start + 3;
        end = stop;
    }
    bool ok = true;
    for (size_t i = first; i < end; i++) {
        if (i > first)
            tokens->push_back(PRG_END_OF_LINE);
        ok = tokenize_line(input_name, i + 1, lines[i], 0, tokens) && ok;
    }
    return ok;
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
int write_program(const Settings &settings, const char *name, const unsigned char *tokens,
                  size_t count)
{
    StagedFile out;
    if (!staged_open(&out, is_std_name(settings.output) ? STDIO_NAME : settings.output))
        return 1;
    if (prg_write(out.stream, name, tokens, count, nullptr, 0) != 0)
        staged_fail(&out, 0);
    return staged_commit_last(&out) ? 0 : 1;
}

// Packs the text of a program; returns the exit status. Nothing is written
// when the text has a mistake. -n overrides the name of a framed text.
int pack_text(const Settings &settings, const char *input_name, const char *text, size_t length)
{
    std::vector<unsigned char> tokens;
    std::string name;
    bool named = false;
    if (!text_to_tokens(input_name, text, length, &tokens, &name, &named))
        return 1;
    if (tokens.size() > PRG_MAX_DATA) {
        std::fprintf(stderr, MSG_TOO_MANY_TOKENS, input_name, tokens.size(),
                     static_cast<unsigned long>(PRG_MAX_DATA));
        return 1;
    }
    const char *program_name = settings.name ? settings.name : named ? name.c_str() : nullptr;
    return write_program(settings, program_name, tokens.data(), tokens.size());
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
    unsigned char *tokens = read_stream(in, settings.text ? MAX_TEXT_BYTES : PRG_MAX_DATA, &count,
                                        &too_long, &read_failed);
    int status = 1;
    if (read_failed) {
        std::perror(input_name);
    } else if (too_long && settings.text) {
        std::fprintf(stderr, MSG_TEXT_TOO_LONG, input_name,
                     static_cast<unsigned long>(MAX_TEXT_BYTES),
                     static_cast<unsigned long>(MAX_TEXT_BYTES));
    } else if (settings.text) {
        status = pack_text(settings, input_name, reinterpret_cast<const char *>(tokens), count);
    } else if (too_long) {
        // The bytes beyond the limit are never read, so only the length is
        // reported: a regular file's from its size, a stream's as a bound.
        uint64_t size = 0;
        if (plat_regular_size(in, &size))
            std::fprintf(stderr, MSG_TOO_LONG, input_name, static_cast<unsigned long>(size),
                         static_cast<unsigned long>(PRG_MAX_DATA));
        else
            std::fprintf(stderr, MSG_TOO_LONG_STREAM, input_name,
                         static_cast<unsigned long>(PRG_MAX_DATA),
                         static_cast<unsigned long>(PRG_MAX_DATA));
    } else if (check_tokens(input_name, tokens, count)) {
        status = write_program(settings, settings.name, tokens, count);
    }
    xmalloc(tokens, 0);
    return status;
}

}  // namespace

int packager_main(int argc, char **argv)
{
    Settings settings;
    int status = 0;
    if (!scan_arguments(argc, argv, &settings, &status))
        return status;

    const char *input_name = nullptr;
    FILE *in = open_stream(settings.input, stdin, STDIN_IN_MESSAGES, "rb", &input_name);
    if (!in)
        return 1;
    status = pack(settings, in, input_name);
    if (in != stdin)
        std::fclose(in);
    return status;
}

// packager: turns a raw stream of TI-81 token codes (one byte per token), or
// with -t the text of a program as lister's exact or ascii81p layout writes
// it, into a TI-81 program file. The whole stream is read from a file or standard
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
#include "common/staged_file.h"
#include "common/stdio_name.h"
#include "common/xalloc.h"
#include "ti81/prg.h"
#include "tools/tools.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ti81/token.h"

namespace {

constexpr size_t READ_BLOCK = 1024;

// Message formats.
constexpr const char *MSG_USAGE = "Usage: %s [binfile] [-t] [-o prgfile] [-n name]\n";
// What --help writes after the usage line.
constexpr const char *HELP_OPTIONS =
    "Options:\n"
    "  -o FILE:    write the program file to FILE (- or none: standard output)\n"
    "  -n NAME:    the program's name\n"
    "  -t:         binfile is the program's text, as lister -f exact (or -f ascii81p)\n"
    "              writes it\n"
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
    bool text = false;             // -t: the input is the text of a program
    // The name codes to write: from -n, else eight pad codes.
    unsigned char name_codes[PRG_NAME_SIZE] = {};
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
// The text of a program: one program line per text line (a line ends with
// "\n" or "\r\n"; a line end at the very end of the text ends the last line
// and adds none), every token spelled by its ascii81p text, read in the
// exact spelling of ti81/token.h: at every place the break "\\", an
// escape "\xHH\", or else the longest ascii81p text. The continuation that
// lister writes into long lines stands anywhere in a line and is taken out
// first. A byte-order mark at the start of the text is skipped; any other
// zero byte is a mistake.
// A text as lister writes it is framed: lines before "\START81\" or
// "\EXACT81\" (a title) are skipped, "\NAME=" gives the name, "\FILE=" is
// skipped, and the program's lines run up to "\STOP81\", whose line break
// before it is lister's own. Without the frame the whole text is the
// program. A text in the frame of the ascii81p layout ("\START81\") was
// written without breaks, so it may spell two programs alike ("Y1" is the
// token Y1, or Y then 1): a place with two readings is a mistake that names
// both, never read as one of them.

constexpr const char *TEXT_START = "\\START81\\";
constexpr const char *TEXT_EXACT_START = "\\EXACT81\\";
constexpr const char *TEXT_NAME = "\\NAME=";
constexpr const char *TEXT_FILE = "\\FILE=";
constexpr const char *TEXT_STOP = "\\STOP81\\";
constexpr char TEXT_CONTINUATION[5] = {'\\', '#', '\\', '\0', 'F'};
constexpr char TEXT_BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
constexpr size_t TEXT_BYTE_ORDER_MARK_SIZE = sizeof TEXT_BYTE_ORDER_MARK - 1;
// Most text that -t reads: far more than any program's spelling takes.
constexpr size_t MAX_TEXT_BYTES = 16 * PRG_MAX_DATA;
// Most characters of unmatched text that a message shows, and most tokens
// of each reading that a message about two readings shows.
constexpr int SHOWN_TEXT = 12;
constexpr size_t SHOWN_TOKENS = 8;

constexpr const char *MSG_NO_TOKEN = "%s:%zu:%zu: no token is spelled \"%.*s\"\n";
constexpr const char *MSG_NUL_BYTE = "%s:%zu:%zu: NUL byte in line\n";
constexpr const char *MSG_ESCAPE_INVALID = "%s:%zu:%zu: invalid token 0x%02X\n";
constexpr const char *MSG_TWO_READINGS = "%s:%zu:%zu: \"%s\" reads as %s or as %s\n";
constexpr const char *NOTE_TWO_READINGS =
    "%s: note: the ascii81p layout spells some tokens in a row alike; lister -f exact writes "
    "\"\\\\\" between them, and packager -t reads that text back as it was\n";
constexpr const char *MSG_FRAME_LINE = "%s:%zu: \"%s\" expected\n";
constexpr const char *MSG_NO_STOP = "%s: \"%s\" missing after line %zu\n";
constexpr const char *MSG_AFTER_STOP = "%s:%zu: text after \"%s\" (packager makes one program)\n";
constexpr const char *MSG_TEXT_TOO_LONG =
    "%s: text too long (more than %lu bytes; packager -t reads at most %lu)\n";
constexpr const char *MSG_TOO_MANY_TOKENS =
    "%s: program too long (%zu tokens; a program holds at most %lu)\n";
// -n: a name spelled with a word between backslashes that names no token.
constexpr const char *MSG_NAME_WORD = "%s: -n: no token is spelled \"%.*s\"\n";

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

// Where one line's text is read, and how.
struct LineReader {
    const char *input_name;
    size_t number;       // of the line, from 1
    bool strict;         // a place with two readings is a mistake
    bool *two_readings;  // set when such a place was reported
};

// The readings at `at` that lead to a complete reading of the rest (those
// whose end has ways > 0), longest first.
size_t viable_readings(const std::string &text, const std::vector<unsigned char> &ways, size_t at,
                       TokenReading out[TOKEN_MOST_READINGS])
{
    TokenReading all[TOKEN_MOST_READINGS];
    size_t count = token_readings(text.data() + at, text.size() - at, all);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
        if (ways[at + all[i].length] > 0)
            out[kept++] = all[i];
    return kept;
}

// How a reading is shown: each token's text in quotes, " then " between.
std::string shown_reading(const std::vector<TokenReading> &reading, const std::string &text,
                          size_t at)
{
    std::string shown;
    for (size_t i = 0; i < reading.size(); ++i) {
        if (i == SHOWN_TOKENS) {
            shown += " ...";
            break;
        }
        if (i > 0)
            shown += " then ";
        shown += '"';
        shown.append(text, at, reading[i].length);
        shown += '"';
        at += reading[i].length;
    }
    return shown;
}

// Reports the first place of a line that has two readings: from there the
// two readings go on, each by its longest possible tokens, until they meet.
void report_two_readings(const LineReader &reader, const std::string &text,
                         const std::vector<size_t> &columns, const std::vector<unsigned char> &ways,
                         size_t at, const TokenReading &first, const TokenReading &second)
{
    std::vector<TokenReading> a{first}, b{second};
    size_t a_end = at + first.length, b_end = at + second.length;
    while (a_end != b_end) {
        std::vector<TokenReading> &behind = a_end < b_end ? a : b;
        size_t &end = a_end < b_end ? a_end : b_end;
        TokenReading next[TOKEN_MOST_READINGS];
        viable_readings(text, ways, end, next);
        behind.push_back(next[0]);
        end += next[0].length;
    }
    std::fprintf(stderr, MSG_TWO_READINGS, reader.input_name, reader.number, columns[at] + 1,
                 text.substr(at, a_end - at).c_str(), shown_reading(a, text, at).c_str(),
                 shown_reading(b, text, at).c_str());
    *reader.two_readings = true;
}

// The codes of a text that has one reading or more: the first reading, by
// the longest text at every place; in a strict reader the only one.
bool read_codes(const LineReader &reader, const std::string &text,
                const std::vector<size_t> &columns, std::vector<unsigned char> *codes,
                std::vector<size_t> *code_columns)
{
    if (!reader.strict) {
        for (size_t at = 0; at < text.size();) {
            TokenReading read = token_read_exact(text.data() + at, text.size() - at);
            if (read.length == 0) {
                size_t rest = text.size() - at;
                int shown = static_cast<int>(std::min<size_t>(rest, SHOWN_TEXT));
                std::fprintf(stderr, MSG_NO_TOKEN, reader.input_name, reader.number,
                             columns[at] + 1, shown, text.data() + at);
                return false;
            }
            if (!read.is_break) {
                codes->push_back(read.code);
                code_columns->push_back(columns[at]);
            }
            at += read.length;
        }
        return true;
    }
    // How many readings the text from each place on has (2: two or more).
    std::vector<unsigned char> ways(text.size() + 1, 0);
    ways[text.size()] = 1;
    for (size_t at = text.size(); at-- > 0;) {
        TokenReading all[TOKEN_MOST_READINGS];
        size_t count = token_readings(text.data() + at, text.size() - at, all);
        unsigned sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum += ways[at + all[i].length];
        ways[at] = static_cast<unsigned char>(std::min(sum, 2u));
    }
    if (ways[0] == 0) {
        // No reading at all: the longest texts show where it stops.
        LineReader loose = reader;
        loose.strict = false;
        return read_codes(loose, text, columns, codes, code_columns);
    }
    for (size_t at = 0; at < text.size();) {
        TokenReading viable[TOKEN_MOST_READINGS];
        size_t count = viable_readings(text, ways, at, viable);
        if (count > 1) {
            report_two_readings(reader, text, columns, ways, at, viable[0], viable[1]);
            return false;
        }
        if (!viable[0].is_break) {
            codes->push_back(viable[0].code);
            code_columns->push_back(columns[at]);
        }
        at += viable[0].length;
    }
    return true;
}

// Appends the codes of one line from column first (0-based) on; false,
// after the message, at the first text that no token spells, at a zero
// byte, or at a place with two readings. The continuations are taken out
// first (lister may break a token's text), and a message names the column
// in the line as it stands. An escape of a code without entry is a mistake
// in a program line, not in a name.
bool tokenize_line(const LineReader &reader, const TextLine &line, size_t first, bool name,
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
        if (line.text[at] == '\0') {
            std::fprintf(stderr, MSG_NUL_BYTE, reader.input_name, reader.number, at + 1);
            return false;
        }
        text.push_back(line.text[at]);
        columns.push_back(at);
        ++at;
    }
    columns.push_back(line.length);
    std::vector<unsigned char> codes;
    std::vector<size_t> code_columns;
    if (!read_codes(reader, text, columns, &codes, &code_columns))
        return false;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (!name && !prg_is_valid_token(codes[i])) {
            std::fprintf(stderr, MSG_ESCAPE_INVALID, reader.input_name, reader.number,
                         code_columns[i] + 1, codes[i]);
            return false;
        }
    }
    tokens->insert(tokens->end(), codes.begin(), codes.end());
    return true;
}

// The eight codes of a name as read: its first eight codes, filled up with
// the pad code.
void fill_name(const std::vector<unsigned char> &codes, unsigned char name[PRG_NAME_SIZE])
{
    for (size_t i = 0; i < PRG_NAME_SIZE; ++i)
        name[i] = i < codes.size() ? codes[i] : PRG_NAME_FILL;
}

// What a text says: the program's tokens and, when framed, its name.
struct TextProgram {
    std::vector<unsigned char> tokens;
    unsigned char name[PRG_NAME_SIZE];
    bool named = false;
};

// The program of a text. False after the messages; every line that holds a
// mistake is named. The name line of a frame is read only when the name is
// wanted (no -n).
bool text_to_tokens(const char *input_name, const char *text, size_t length, bool want_name,
                    TextProgram *program)
{
    std::vector<TextLine> lines = split_lines(text, length);
    size_t first = 0, end = lines.size();
    size_t start = 0;
    while (start < lines.size() && !line_is(lines[start], TEXT_START) &&
           !line_is(lines[start], TEXT_EXACT_START))
        ++start;
    bool two_readings = false;
    LineReader reader{input_name, 0, false, &two_readings};
    if (start < lines.size()) {
        reader.strict = line_is(lines[start], TEXT_START);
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
        if (want_name) {
            std::vector<unsigned char> codes;
            reader.number = start + 2;
            if (!tokenize_line(reader, lines[start + 1], std::strlen(TEXT_NAME), true, &codes)) {
                if (two_readings)
                    std::fprintf(stderr, NOTE_TWO_READINGS, input_name);
                return false;
            }
            fill_name(codes, program->name);
            program->named = true;
        }
        first = start + 3;
        end = stop;
    }
    bool ok = true;
    for (size_t i = first; i < end; i++) {
        if (i > first)
            program->tokens.push_back(PRG_END_OF_LINE);
        reader.number = i + 1;
        ok = tokenize_line(reader, lines[i], 0, false, &program->tokens) && ok;
    }
    if (two_readings)
        std::fprintf(stderr, NOTE_TWO_READINGS, input_name);
    return ok;
}

// The name codes of -n: each character as a program name takes it
// (prg_name_token), and a word between backslashes as the token it
// spells: "\xHH\" any code, "\WORD\" the token whose ascii81p text is WORD
// or "\WORD\" (so "\Y1\" is the function Y1, "\Theta\" theta). False
// after the message for a word that spells no token.
bool option_name(const char *program, const char *text, unsigned char name[PRG_NAME_SIZE])
{
    std::vector<unsigned char> codes;
    for (const char *p = text; *p && codes.size() < PRG_NAME_SIZE;) {
        if (*p != '\\') {
            codes.push_back(prg_name_token(*p++));
            continue;
        }
        const char *close = std::strchr(p + 1, '\\');
        size_t word_length = close ? static_cast<size_t>(close - p) + 1 : std::strlen(p);
        std::string word(p, word_length);
        TokenReading escape = token_read_exact(word.data(), word.size());
        bool found = close && escape.length == word.size() && !escape.is_break;
        unsigned char code = escape.code;
        for (int c = 0; c < 256 && close && !found; ++c) {
            auto candidate = static_cast<unsigned char>(c);
            if (!token_has_entry(candidate) || candidate == PRG_END_OF_LINE)
                continue;
            const char *spelled = token_ascii81p_text(candidate);
            if (word == spelled || word.compare(1, word.size() - 2, spelled) == 0) {
                found = true;
                code = candidate;
            }
        }
        if (!found) {
            std::fprintf(stderr, MSG_NAME_WORD, program, static_cast<int>(word_length), p);
            return false;
        }
        codes.push_back(code);
        p += word_length;
    }
    fill_name(codes, name);
    return true;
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

// Opens the output, writes the record with the given name codes and puts
// it in place (standard output is flushed). Returns the exit status; a
// failure is reported on the output name, never silently.
int write_program(const Settings &settings, const unsigned char name[PRG_NAME_SIZE],
                  const unsigned char *tokens, size_t count)
{
    StagedFile out;
    if (!staged_open(&out, is_std_name(settings.output) ? STDIO_NAME : settings.output))
        return 1;
    if (prg_write_codes(out.stream, name, tokens, count, nullptr, 0) != 0)
        staged_fail(&out, 0);
    return staged_commit_last(&out) ? 0 : 1;
}

// Packs the text of a program; returns the exit status. Nothing is written
// when the text has a mistake. -n overrides the name of a framed text, whose
// name line is then not read.
int pack_text(const Settings &settings, const char *input_name, const char *text, size_t length)
{
    if (length >= TEXT_BYTE_ORDER_MARK_SIZE &&
        std::memcmp(text, TEXT_BYTE_ORDER_MARK, TEXT_BYTE_ORDER_MARK_SIZE) == 0) {
        text += TEXT_BYTE_ORDER_MARK_SIZE;
        length -= TEXT_BYTE_ORDER_MARK_SIZE;
    }
    TextProgram program;
    if (!text_to_tokens(input_name, text, length, !settings.name, &program))
        return 1;
    if (program.tokens.size() > PRG_MAX_DATA) {
        std::fprintf(stderr, MSG_TOO_MANY_TOKENS, input_name, program.tokens.size(),
                     static_cast<unsigned long>(PRG_MAX_DATA));
        return 1;
    }
    return write_program(settings, program.named ? program.name : settings.name_codes,
                         program.tokens.data(), program.tokens.size());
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
        status = write_program(settings, settings.name_codes, tokens, count);
    }
    xmalloc(tokens, 0);
    return status;
}

}  // namespace

int packager_main(int argc, char **argv)
{
    const char *program = argc > 0 && argv[0] ? argv[0] : "packager";
    Settings settings;
    int status = 0;
    if (!scan_arguments(argc, argv, &settings, &status))
        return status;

    prg_name_tokens(nullptr, settings.name_codes);
    if (settings.name && !option_name(program, settings.name, settings.name_codes))
        return 1;
    const char *input_name = nullptr;
    FILE *in = open_stream(settings.input, stdin, STDIN_IN_MESSAGES, "rb", &input_name);
    if (!in)
        return 1;
    status = pack(settings, in, input_name);
    if (in != stdin)
        std::fclose(in);
    return status;
}

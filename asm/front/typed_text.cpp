// The typing-text file (".81"): the typed encoding of each ROM version's
// image written, with typing instructions, as one block of the run's file.
#include "asm/front/front.h"
#include "common/xalloc.h"
#include "ti81/typed.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Texts of the typing-text file, written byte for byte ("\r\n" line ends).
constexpr const char *TEXT_INTRODUCTION =
    "This is an assembly program.  To run this program, you will need to\r\n"
    "have the Tamro kernel installed.\r\n"
    "\r\n"
    "Note that '_' represents a space (ALPHA + 0), '@' represents theta\r\n"
    "(ALPHA + 3), and '#' represents pi (2nd + ^).\r\n"
    "\r\n"
    "Line breaks below are only shown for clarity; the entire block of code\r\n"
    "following '++' should be typed on one line.\r\n";
constexpr const char *TEXT_VERSION_WARNING =
    "\r\n"
    "This program will ONLY work on calculators with the ROM version(s)\r\n"
    "indicated below.  Running an assembly program on an incorrect ROM\r\n"
    "version will most likely crash your calculator.  To find your ROM\r\n"
    "version, press 2nd + MATH (\"TEST\"), then press ALPHA + LN (\"S\").\r\n"
    "Press CLEAR to exit this screen.\r\n";
constexpr const char *TEXT_START_ANY = "\r\n--- Start of %s (for any ROM version) ---\r\n";
constexpr const char *TEXT_START_ONE = "\r\n--- Start of %s (for ROM version %s only) ---\r\n";
constexpr const char *TEXT_START_MANY = "\r\n--- Start of %s (for ROM versions %s only) ---\r\n";
constexpr const char *TEXT_PROGRAM_HEAD = ":Pause\r\n:++";
constexpr const char *TEXT_END_ANY = "--- End of %s (for any ROM version) ---\r\n";
constexpr const char *TEXT_END_ONE = "--- End of %s (for ROM version %s only) ---\r\n";
constexpr const char *TEXT_LINE_END = "\r\n";
constexpr size_t LINE_END_LENGTH = std::char_traits<char>::length(TEXT_LINE_END);
constexpr const char *DEFAULT_PROGRAM_NAME = "program";

// The program line carries ":++" before the first token; a line holds 16.
constexpr int TEXT_FIRST_COLUMN = 3;
constexpr int TEXT_LINE_WIDTH = 16;

// The character written for each token code ('?' for a code outside the
// alphabet, which the encoder never makes).
constexpr std::array<char, 256> TOKEN_TEXT = [] {
    std::array<char, 256> text{};
    text.fill('?');
    for (const TypedAlphabetEntry &entry : TYPED_ALPHABET)
        text[entry.token] = entry.text;
    return text;
}();

// Writes everything or reports a short write.
bool put_whole(FILE *stream, const char *text)
{
    size_t length = std::strlen(text);
    return std::fwrite(text, 1, length, stream) == length;
}

__attribute__((format(printf, 2, 3))) bool put_format(FILE *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = std::vfprintf(stream, format, args) >= 0;
    va_end(args);
    return ok;
}

bool write_block_body(FILE *stream, const VersionSet &set, const char *name, bool fresh,
                      const unsigned char *tokens, size_t count)
{
    bool ok = true;
    const char *version = set.name.c_str();
    bool any = versions_set_is_shared(set);
    if (fresh)
        ok = put_whole(stream, TEXT_INTRODUCTION) && ok;
    if (any) {
        ok = put_format(stream, TEXT_START_ANY, name) && ok;
    } else {
        if (fresh)
            ok = put_whole(stream, TEXT_VERSION_WARNING) && ok;
        bool many = versions_set_is_many(set);
        ok = put_format(stream, many ? TEXT_START_MANY : TEXT_START_ONE, name, version) && ok;
    }
    ok = put_whole(stream, TEXT_PROGRAM_HEAD) && ok;

    // The kernel reads the tokens as one line; breaks are for the reader.
    // The lines are made in memory and written in one piece.
    std::string lines(count + (count / TEXT_LINE_WIDTH + 2) * LINE_END_LENGTH, '\0');
    char *p = lines.data();
    int column = TEXT_FIRST_COLUMN;
    for (size_t i = 0; i < count; i++) {
        *p++ = TOKEN_TEXT[tokens[i]];
        if (++column == TEXT_LINE_WIDTH) {
            std::memcpy(p, TEXT_LINE_END, LINE_END_LENGTH);
            p += LINE_END_LENGTH;
            column = 0;
        }
    }
    std::memcpy(p, TEXT_LINE_END, LINE_END_LENGTH);
    p += LINE_END_LENGTH;
    size_t size = static_cast<size_t>(p - lines.data());
    ok = std::fwrite(lines.data(), 1, size, stream) == size && ok;
    if (any)
        ok = put_format(stream, TEXT_END_ANY, name) && ok;
    else
        ok = put_format(stream, TEXT_END_ONE, name, version) && ok;
    return ok;
}

}  // namespace

bool typed_write_block(QuarnRun *run, const char *source, const char *output_path,
                       const VersionSet &set, const char *program_name, bool fresh,
                       const unsigned char *tokens, size_t count)
{
    char *path = make_output_path(source, output_path, nullptr, "81");
    FILE *stream = open_output(run, path, fresh ? "wb" : "ab", OUTPUT_TEXT, nullptr);
    bool ok = false;
    if (stream) {
        const char *name = program_name ? program_name : DEFAULT_PROGRAM_NAME;
        ok = write_block_body(stream, set, name, fresh, tokens, count);
        ok = close_output(run, stream, path, ok);
    }
    xmalloc(path, 0);
    return ok;
}

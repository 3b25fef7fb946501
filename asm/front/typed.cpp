// The typed encoding: how a machine-code image becomes calculator text that
// a person can type in and the resident kernel decodes. Five bits per token
// from a 32-token alphabet, the load address in front, a check byte after
// every nine bytes of code, a running state that chains each token to the
// values before it, and a closing token. The same tokens are the body of the
// program file; this module also writes them, with typing instructions, as
// one block of the run's typing-text file (".81").
#include "asm/front/front.h"
#include "common/prg.h"
#include "common/xalloc.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// clang-format off
constexpr TypedAlphabetEntry TYPED_ALPHABET[32] = {
    {0x59, 'A'}, {0x5A, 'B'}, {0x5B, 'C'}, {0x5C, 'D'}, {0x5D, 'E'}, {0x5E, 'F'},
    {0x5F, 'G'}, {0x60, 'H'}, {0x61, 'I'}, {0x62, 'J'}, {0x63, 'K'}, {0x64, 'L'},
    {0x65, 'M'}, {0x66, 'N'}, {0x67, 'O'}, {0x68, 'P'}, {0x69, 'Q'}, {0x6A, 'R'},
    {0x6B, 'S'}, {0x6C, 'T'}, {0x6D, 'U'}, {0x6E, 'V'}, {0x6F, 'W'}, {0x70, 'X'},
    {0x71, 'Y'}, {0x72, 'Z'},
    {0x73, '@'},    // theta
    {0x2C, '"'},    // quotation mark
    {0x99, '#'},    // pi
    {0x56, '_'},    // space
    {0x1E, ','},    // comma
    {0x45, '?'},    // question mark
};
// clang-format on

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

constexpr size_t TYPED_BLOCK_BYTES = 9;

// The character written for each token code ('?' for a code outside the
// alphabet, which the encoder never makes).
constexpr std::array<char, 256> TOKEN_TEXT = [] {
    std::array<char, 256> text{};
    text.fill('?');
    for (const TypedAlphabetEntry &entry : TYPED_ALPHABET)
        text[entry.token] = entry.text;
    return text;
}();

struct TypedEncoder {
    unsigned char *tokens;  // room for typed_token_count of the image
    size_t count;
    unsigned state;
};

void typed_emit(TypedEncoder &enc, unsigned value)
{
    value &= 31;
    unsigned symbol = (value ^ enc.state) & 31;
    enc.state = ((value << 3) | (enc.state >> 5)) & 0xFF;
    enc.tokens[enc.count++] = TYPED_ALPHABET[symbol].token;
}

// Cuts bytes into five-bit values, most significant bit first; a final
// incomplete value is filled with zero bits.
void typed_emit_bits(TypedEncoder &enc, const unsigned char *bytes, size_t length)
{
    unsigned accumulator = 0;
    int bits = 0;
    for (size_t i = 0; i < length; i++) {
        accumulator = (accumulator << 8) | bytes[i];
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            typed_emit(enc, accumulator >> bits);
            accumulator &= (1u << bits) - 1;
        }
    }
    if (bits > 0)
        typed_emit(enc, accumulator << (5 - bits));
}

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

bool write_block_body(FILE *stream, const char *version, const char *name, bool fresh,
                      const unsigned char *tokens, size_t count)
{
    bool ok = true;
    bool any = std::strcmp(version, SHARED_VERSION) == 0;
    if (fresh)
        ok = put_whole(stream, TEXT_INTRODUCTION) && ok;
    if (any) {
        ok = put_format(stream, TEXT_START_ANY, name) && ok;
    } else {
        if (fresh)
            ok = put_whole(stream, TEXT_VERSION_WARNING) && ok;
        bool many = std::strchr(version, ',') != nullptr;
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

// Three tokens for the address, sixteen for every nine bytes with their
// check byte, five bits each for the rest, and the closing token.
size_t typed_token_count(size_t length)
{
    size_t rest_bits = (length % TYPED_BLOCK_BYTES) * 8;
    return 3 + (length / TYPED_BLOCK_BYTES) * 16 + (rest_bits + 4) / 5 + 1;
}

size_t typed_program_characters(size_t length)
{
    size_t characters = 0;
    for (unsigned char token : TYPED_PROGRAM_PREFIX)
        characters += token != PRG_END_OF_LINE;
    // The alphabet holds no line end.
    return characters + typed_token_count(length);
}

unsigned char *typed_encode(int32_t origin, const unsigned char *bytes, size_t length,
                            size_t *count)
{
    size_t capacity = typed_token_count(length);
    TypedEncoder enc = {static_cast<unsigned char *>(xmalloc(nullptr, capacity)), 0, 0};
    uint32_t address = static_cast<uint32_t>(origin);

    // Address bits 13..0 (bits 15 and 14 are always 1 in RAM), then a zero bit.
    typed_emit(enc, address >> 9);
    typed_emit(enc, address >> 4);
    typed_emit(enc, address << 1);

    size_t offset = 0;
    for (uint32_t k = 0; length - offset >= TYPED_BLOCK_BYTES; k++) {
        unsigned char block[TYPED_BLOCK_BYTES + 1];
        std::memcpy(block, bytes + offset, TYPED_BLOCK_BYTES);
        block[TYPED_BLOCK_BYTES] =
            static_cast<unsigned char>((address + TYPED_BLOCK_BYTES * (k + 1)) & 0xFF);
        typed_emit_bits(enc, block, sizeof block);
        offset += TYPED_BLOCK_BYTES;
    }
    typed_emit_bits(enc, bytes + offset, length - offset);
    typed_emit(enc, 0);

    *count = enc.count;
    return enc.tokens;
}

bool typed_write_block(QuarnRun *run, const char *source, const char *output_path,
                       const char *version, const char *program_name, bool fresh,
                       const unsigned char *tokens, size_t count)
{
    char *path = make_output_path(source, output_path, nullptr, "81");
    FILE *stream = open_output(run, path, fresh ? "wb" : "ab", OUTPUT_TEXT, nullptr);
    bool ok = false;
    if (stream) {
        const char *name = program_name ? program_name : DEFAULT_PROGRAM_NAME;
        ok = write_block_body(stream, version, name, fresh, tokens, count);
        ok = close_output(run, stream, path, ok);
    }
    xmalloc(path, 0);
    return ok;
}

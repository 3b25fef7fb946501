// The typed encoding of a machine-code image as TI-81 tokens, which a
// person types in and the resident kernel decodes, and its inverse: the
// alphabet, the block of code between check bytes, the tokens a program
// file puts in front of the encoding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The four tokens written in front of the encoding in a program file:
// Pause, end of line, '+', '+'.
constexpr unsigned char TYPED_PROGRAM_PREFIX[4] = {0xB9, 0xEC, 0x26, 0x26};

struct TypedAlphabetEntry {
    unsigned char token;  // TI-81 token code
    char text;            // character used in the typing-text file
};
// The alphabet: the token of each five-bit symbol.
// clang-format off
inline constexpr TypedAlphabetEntry TYPED_ALPHABET[32] = {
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

// The bytes of code between two check bytes, and the tokens a block and
// its check byte take (five bits each).
constexpr size_t TYPED_BLOCK_BYTES = 9;
constexpr size_t TYPED_BLOCK_TOKENS = (TYPED_BLOCK_BYTES + 1) * 8 / 5;
static_assert((TYPED_BLOCK_BYTES + 1) * 8 % 5 == 0, "a block fills whole tokens");

// The number of tokens the encoding of an image of `length` bytes has.
size_t typed_token_count(size_t length);
// The characters of the typed program of an image of `length` bytes, as
// its program file holds it: the tokens in front of the encoding but their
// line end, and every token of the encoding. Each takes one byte of the
// calculator's memory.
size_t typed_program_characters(size_t length);
// Encodes an image; *count receives the number of tokens. Caller frees
// the result with xmalloc(p, 0).
unsigned char *typed_encode(int32_t origin, const unsigned char *bytes, size_t length,
                            size_t *count);

// An image decoded from its encoding, with the origin it names.
struct TypedImage {
    uint32_t origin = 0;
    std::vector<uint8_t> bytes;
};
// The image of an encoding (a program file's tokens after the four-token
// prefix); false when the tokens do not decode: a token outside the
// alphabet, a wrong check byte or fill, no byte of code, or an image that
// would reach past FFFFh.
bool typed_decode(const unsigned char *tokens, size_t count, TypedImage *image);

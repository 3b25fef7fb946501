// The typed encoding: how a machine-code image becomes calculator text that
// a person can type in and the resident kernel decodes. Five bits per token
// from a 32-token alphabet, the load address in front, a check byte after
// every nine bytes of code, a running state that chains each token to the
// values before it, and a closing token; and its inverse. The same tokens
// are the body of the program file.
#include "ti81/typed.h"

#include <cstring>
#include <vector>

#include "common/xalloc.h"
#include "ti81/prg.h"

namespace {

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

}  // namespace

// Three tokens for the address, sixteen for every nine bytes with their
// check byte, five bits each for the rest, and the closing token.
size_t typed_token_count(size_t length)
{
    size_t rest_bits = (length % TYPED_BLOCK_BYTES) * 8;
    return 3 + (length / TYPED_BLOCK_BYTES) * TYPED_BLOCK_TOKENS + (rest_bits + 4) / 5 + 1;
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

bool typed_decode(const unsigned char *tokens, size_t count, TypedImage *image)
{
    // The 5-bit values: each token's place in the alphabet, unchained.
    std::vector<unsigned> values;
    unsigned state = 0;
    for (size_t i = 0; i < count; ++i) {
        int symbol = -1;
        for (int k = 0; k < 32; ++k)
            if (TYPED_ALPHABET[k].token == tokens[i])
                symbol = k;
        if (symbol < 0)
            return false;
        unsigned value = (static_cast<unsigned>(symbol) ^ state) & 31;
        state = ((value << 3) | (state >> 5)) & 0xFF;
        values.push_back(value);
    }
    if (values.size() < 4 || values.back() != 0 || (values[2] & 1))
        return false;
    uint32_t origin = 0xC000 | values[0] << 9 | values[1] << 4 | values[2] >> 1;
    size_t data = values.size() - 4;
    size_t rest_tokens = data % TYPED_BLOCK_TOKENS;
    size_t rest_bytes = rest_tokens * 5 / 8;
    if ((rest_bytes * 8 + 4) / 5 != rest_tokens)
        return false;
    std::vector<uint8_t> bits;
    unsigned accumulator = 0;
    int held = 0;
    for (size_t i = 3; i < values.size() - 1; ++i) {
        accumulator = (accumulator << 5) | values[i];
        held += 5;
        if (held >= 8) {
            held -= 8;
            bits.push_back(static_cast<uint8_t>(accumulator >> held));
            accumulator &= (1u << held) - 1;
        }
    }
    if (accumulator != 0)
        return false;  // the fill bits of the last value are zero
    std::vector<uint8_t> bytes;
    size_t blocks = data / TYPED_BLOCK_TOKENS;
    for (size_t k = 0; k < blocks; ++k) {
        const uint8_t *block = &bits[k * (TYPED_BLOCK_BYTES + 1)];
        if (block[TYPED_BLOCK_BYTES] != ((origin + TYPED_BLOCK_BYTES * (k + 1)) & 0xFF))
            return false;
        bytes.insert(bytes.end(), block, block + TYPED_BLOCK_BYTES);
    }
    size_t rest_at = blocks * (TYPED_BLOCK_BYTES + 1);
    bytes.insert(bytes.end(), bits.begin() + static_cast<long>(rest_at),
                 bits.begin() + static_cast<long>(rest_at + rest_bytes));
    if (bytes.empty() || origin + bytes.size() > 0x10000)
        return false;
    image->origin = origin;
    image->bytes = std::move(bytes);
    return true;
}

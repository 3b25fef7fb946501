// TI-81 program file writer: see prg.h.
#include "ti81/prg.h"

#include <cstring>

// The ranges leave gaps: A2h, for one, is refused though A1h and A3h are valid.
bool prg_is_valid_token(unsigned char code)
{
    return code == 0x07 || (code >= 0x10 && code <= 0xA1) || (code >= 0xA3 && code <= 0xE4) ||
           code == PRG_END_OF_LINE;
}

// Small letters give the codes of capitals: 'A' (41h) and 'a' (61h) both become 59h. '@' stands
// for theta, and any other character becomes 1Ah.
unsigned char prg_name_token(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned char>(c - 0x20);
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 0x18);
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 8);
    if (c == '@')
        return 0x73;
    return 0x1A;
}

// Fills exactly PRG_NAME_SIZE codes with no terminator: a longer name is cut, a shorter or null
// one is filled up.
void prg_name_tokens(const char *name, unsigned char out[PRG_NAME_SIZE])
{
    size_t i = 0;
    if (name)
        for (; i < PRG_NAME_SIZE && name[i]; i++)
            out[i] = prg_name_token(name[i]);
    for (; i < PRG_NAME_SIZE; i++)
        out[i] = PRG_NAME_FILL;
}

// Takes the sum so far, so a checksum can run over several blocks in turn. It wraps at 65536, and
// a count of 0 returns it unchanged without reading bytes.
unsigned prg_checksum(unsigned sum, const unsigned char *bytes, size_t count)
{
    for (size_t i = 0; i < count; i++)
        sum = (sum + bytes[i]) & 0xFFFF;
    return sum;
}

int prg_write(FILE *stream, const char *name, const unsigned char *prefix, size_t prefix_length,
              const unsigned char *body, size_t body_length)
{
    unsigned char name_tokens[PRG_NAME_SIZE];
    prg_name_tokens(name, name_tokens);
    return prg_write_codes(stream, name_tokens, prefix, prefix_length, body, body_length);
}

// Returns 0 when all was written and 1 at the first failed write, which leaves a partial file. The
// stream stays open for the caller.
int prg_write_codes(FILE *stream, const unsigned char name_tokens[PRG_NAME_SIZE],
                    const unsigned char *prefix, size_t prefix_length, const unsigned char *body,
                    size_t body_length)
{
    // The length counts prefix and body but not the name, and has to fit 16 bits. It is stored low
    // byte first: 300 (012Ch) as 2Ch 01h.
    size_t length = prefix_length + body_length;
    unsigned char header[PRG_HEADER_SIZE];
    std::memcpy(header, PRG_SIGNATURE, PRG_SIGNATURE_SIZE);
    header[PRG_SIGNATURE_SIZE] = 0x00;
    header[PRG_SIGNATURE_SIZE + 1] = 0x6E;
    header[PRG_LENGTH_OFFSET] = static_cast<unsigned char>(length & 0xFF);
    header[PRG_LENGTH_OFFSET + 1] = static_cast<unsigned char>((length >> 8) & 0xFF);
    if (std::fwrite(header, 1, PRG_HEADER_SIZE, stream) != PRG_HEADER_SIZE)
        return 1;

    if (std::fwrite(name_tokens, 1, PRG_NAME_SIZE, stream) != PRG_NAME_SIZE)
        return 1;

    if (prefix_length > 0 && std::fwrite(prefix, 1, prefix_length, stream) != prefix_length)
        return 1;
    if (body_length > 0 && std::fwrite(body, 1, body_length, stream) != body_length)
        return 1;

    // The sum covers the name, prefix and body in file order, not the header, and is also written
    // low byte first.
    unsigned sum = prg_checksum(0, name_tokens, PRG_NAME_SIZE);
    sum = prg_checksum(sum, prefix, prefix_length);
    sum = prg_checksum(sum, body, body_length);
    if (std::fputc(static_cast<int>(sum & 0xFF), stream) == EOF)
        return 1;
    if (std::fputc(static_cast<int>(sum >> 8), stream) == EOF)
        return 1;
    return 0;
}

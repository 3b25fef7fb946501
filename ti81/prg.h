// The TI-81 program file format, and its one writer, which quarn and
// packager share (ti81/read.h reads the records back, after the same
// layout). A file is a sequence of records: the signature "**TI81**", 00h,
// 6Eh, the 16-bit data length, eight name tokens, the data tokens, and a
// 16-bit checksum over the name and data bytes (all numbers little-endian).
#pragma once
#include <cstddef>
#include <cstdio>

// The layout of a record: the fixed part in front of the name (signature,
// two bytes, the data length at PRG_LENGTH_OFFSET), the name, then the
// data and the checksum.
constexpr size_t PRG_HEADER_SIZE = 12;
// The signature every record begins with (without the C string's 0).
constexpr char PRG_SIGNATURE[] = "**TI81**";
constexpr size_t PRG_SIGNATURE_SIZE = sizeof PRG_SIGNATURE - 1;
constexpr size_t PRG_LENGTH_OFFSET = 10;
constexpr size_t PRG_NAME_SIZE = 8;
constexpr size_t PRG_NAME_OFFSET = PRG_HEADER_SIZE;
constexpr size_t PRG_DATA_OFFSET = PRG_NAME_OFFSET + PRG_NAME_SIZE;
constexpr size_t PRG_CHECKSUM_SIZE = 2;
// The name field is filled up to 8 tokens with this code (the space token).
constexpr unsigned char PRG_NAME_FILL = 0x56;
// The largest number of data bytes a record's length field can hold.
constexpr size_t PRG_MAX_DATA = 0xFFFF;

// The token that ends a program line (ENTER).
constexpr unsigned char PRG_END_OF_LINE = 0xEC;

// True for exactly the 214 codes that are TI-81 tokens: 07h, 10h-A1h,
// A3h-E4h and ECh (end of line).
bool prg_is_valid_token(unsigned char code);

// Token code of one program-name character: digits, letters (either case),
// '@' (theta), anything else the decimal-point token.
unsigned char prg_name_token(char c);

// The eight name tokens of a name (null or empty gives eight spaces).
void prg_name_tokens(const char *name, unsigned char out[PRG_NAME_SIZE]);

// The checksum of a record: the sum of its name and data bytes, cut to 16
// bits. Pass sum 0 for the first bytes, and the result for the next.
unsigned prg_checksum(unsigned sum, const unsigned char *bytes, size_t count);

// Writes one program record to an open binary stream: the data is the prefix
// block followed by the body block (a block of length 0 is not written).
// Returns 0 on success, 1 as soon as a write falls short. The stream is
// neither opened nor closed here and nothing is printed.
int prg_write(FILE *stream, const char *name, const unsigned char *prefix, size_t prefix_length,
              const unsigned char *body, size_t body_length);
// The same with the eight name codes given as they are to be stored.
int prg_write_codes(FILE *stream, const unsigned char name_codes[PRG_NAME_SIZE],
                    const unsigned char *prefix, size_t prefix_length, const unsigned char *body,
                    size_t body_length);

// Reading TI-81 program files: one program record at a time, with the
// checksum test (a mismatch is only a warning) and the validity test of
// every token code. The signature only explains a program cut short.
#pragma once
#include <cstddef>
#include <cstdio>

#include "ti81/prg.h"

// One program read from a program file.
struct ListedProgram {
    unsigned char name[8];  // the name codes as stored, pad codes included
    size_t length;          // number of token codes (16-bit in the file)
    unsigned char *tokens;  // length + 2 bytes; tokens[length] is 0
    bool valid;             // every token code has a table entry
};

enum ReadResult {
    READ_PROGRAM,    // a program was read into the record
    READ_EXHAUSTED,  // the input ended
    READ_IO_ERROR,   // the input failed or a program was cut short
};

// Bytes of a record besides its tokens: the fixed part, the name and the
// checksum.
constexpr size_t READ_RECORD_OVERHEAD = PRG_DATA_OFFSET + PRG_CHECKSUM_SIZE;

// Reads the next program of an open binary input, after `before` programs
// read from it (0: at its start). On READ_PROGRAM the caller owns
// program->tokens and frees it with xmalloc(p, 0). Messages go to standard
// error, naming the input by its path text; a program cut short gets a
// note that says where the input ends in it, and one more when its bytes do
// not begin with the signature (no program file, or no program after the
// ones before).
ReadResult read_next_program(FILE *input, const char *path, ListedProgram *program,
                             size_t before = 0);

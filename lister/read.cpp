// Reader of TI-81 program files, after the record layout of common/prg.h:
// the fixed part and the name (of the fixed part only the length field is
// used), the token codes and a 16-bit checksum over the name and the tokens.
#include "lister/read.h"

#include <cstring>

#include "common/prg.h"
#include "common/xalloc.h"
#include "lister/token.h"

namespace {

// What stands in front of the tokens: the fixed part and the name.
constexpr size_t RECORD_HEADER = PRG_DATA_OFFSET;

// Messages of the reader.
constexpr const char MSG_IO_ERROR[] = "%s: I/O error\n";
constexpr const char MSG_BAD_CHECKSUM[] = "%s: warning: checksum incorrect\n";

}  // namespace

ReadResult read_next_program(FILE *input, const char *path, ListedProgram *program)
{
    unsigned char header[RECORD_HEADER];
    if (std::fread(header, 1, RECORD_HEADER, input) < RECORD_HEADER) {
        // A short piece at the end of a file is ignored, but a failing
        // input (a directory, a read error) is not an empty one.
        if (std::ferror(input)) {
            std::fprintf(stderr, MSG_IO_ERROR, path);
            return READ_IO_ERROR;
        }
        return READ_EXHAUSTED;
    }
    size_t length = header[PRG_LENGTH_OFFSET] + 256u * header[PRG_LENGTH_OFFSET + 1];
    std::memcpy(program->name, header + PRG_NAME_OFFSET, sizeof program->name);
    program->length = length;
    program->tokens = static_cast<unsigned char *>(xmalloc(nullptr, length + PRG_CHECKSUM_SIZE));
    if (std::fread(program->tokens, 1, length + PRG_CHECKSUM_SIZE, input) <
        length + PRG_CHECKSUM_SIZE) {
        std::fprintf(stderr, MSG_IO_ERROR, path);
        program->tokens = static_cast<unsigned char *>(xmalloc(program->tokens, 0));
        return READ_IO_ERROR;
    }

    unsigned sum = prg_checksum(0, program->name, sizeof program->name);
    sum = prg_checksum(sum, program->tokens, length);
    if ((sum & 0xFF) != program->tokens[length] || (sum >> 8) != program->tokens[length + 1])
        std::fprintf(stderr, MSG_BAD_CHECKSUM, path);
    program->tokens[length] = 0;

    program->valid = true;
    for (size_t i = 0; i < length; i++)
        if (!token_has_entry(program->tokens[i]))
            program->valid = false;
    return READ_PROGRAM;
}

// Reader of TI-81 program files, after the record layout of ti81/prg.h:
// the fixed part and the name (of the fixed part only the length field is
// used), the token codes and a 16-bit checksum over the name and the
// tokens. The signature is not examined, so a program whose signature is
// damaged is still read; it only explains a failure: an input that ends
// before the record it begins does (cut short) gets a note when its bytes
// do not begin with the signature, as a file that is no program file (a
// source, a text) does. A piece shorter than a fixed part after a program
// is ignored when it does not begin like a record (padding).
#include "ti81/read.h"

#include <algorithm>
#include <cstring>

#include "common/xalloc.h"
#include "ti81/prg.h"
#include "ti81/token.h"

namespace {

// What stands in front of the tokens: the fixed part and the name.
constexpr size_t RECORD_HEADER = PRG_DATA_OFFSET;

// Messages of the reader.
constexpr const char MSG_IO_ERROR[] = "%s: I/O error\n";
constexpr const char MSG_BAD_CHECKSUM[] = "%s: warning: checksum incorrect\n";
constexpr const char NOTE_NOT_PROGRAM_FILE[] =
    "%s: note: not a TI-81 program file (it does not begin with \"%s\")\n";
constexpr const char NOTE_NOT_PROGRAM_AFTER[] =
    "%s: note: the bytes after program %zu are no TI-81 "
    "program (they do not begin with \"%s\")\n";
constexpr const char NOTE_CUT_IN_HEADER[] =
    "%s: note: program %zu is cut short: the file ends %zu bytes into its %zu-byte header\n";
constexpr const char NOTE_CUT_IN_BODY[] =
    "%s: note: program %zu is cut short: the file ends after %zu of its %zu bytes\n";

// True when the bytes read of a record agree with the signature, as far as
// there are any.
bool begins_like_record(const unsigned char *bytes, size_t count)
{
    return std::memcmp(bytes, PRG_SIGNATURE, std::min(count, PRG_SIGNATURE_SIZE)) == 0;
}

// After the notes on a program cut short: why, when its bytes do not
// begin with the signature.
void note_not_program(const char *path, size_t before, const unsigned char *header, size_t count)
{
    if (begins_like_record(header, count))
        return;
    if (before == 0)
        std::fprintf(stderr, NOTE_NOT_PROGRAM_FILE, path, PRG_SIGNATURE);
    else
        std::fprintf(stderr, NOTE_NOT_PROGRAM_AFTER, path, before, PRG_SIGNATURE);
}

}  // namespace

ReadResult read_next_program(FILE *input, const char *path, ListedProgram *program, size_t before)
{
    unsigned char header[RECORD_HEADER];
    size_t got = std::fread(header, 1, RECORD_HEADER, input);
    // A failing input (a directory, a read error) is not an empty one.
    if (got < RECORD_HEADER && std::ferror(input)) {
        std::fprintf(stderr, MSG_IO_ERROR, path);
        return READ_IO_ERROR;
    }
    if (got == 0)
        return READ_EXHAUSTED;
    // A short piece after the last program that does not begin like one
    // (padding some transfer tools add) is ignored.
    if (before > 0 && got < RECORD_HEADER && !begins_like_record(header, got))
        return READ_EXHAUSTED;
    if (got < RECORD_HEADER) {
        std::fprintf(stderr, MSG_IO_ERROR, path);
        std::fprintf(stderr, NOTE_CUT_IN_HEADER, path, before + 1, got, RECORD_HEADER);
        note_not_program(path, before, header, got);
        return READ_IO_ERROR;
    }
    size_t length = header[PRG_LENGTH_OFFSET] + 256u * header[PRG_LENGTH_OFFSET + 1];
    std::memcpy(program->name, header + PRG_NAME_OFFSET, sizeof program->name);
    program->length = length;
    program->tokens = static_cast<unsigned char *>(xmalloc(nullptr, length + PRG_CHECKSUM_SIZE));
    size_t rest = std::fread(program->tokens, 1, length + PRG_CHECKSUM_SIZE, input);
    if (rest < length + PRG_CHECKSUM_SIZE) {
        std::fprintf(stderr, MSG_IO_ERROR, path);
        if (!std::ferror(input)) {
            std::fprintf(stderr, NOTE_CUT_IN_BODY, path, before + 1, RECORD_HEADER + rest,
                         READ_RECORD_OVERHEAD + length);
            note_not_program(path, before, header, got);
        }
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

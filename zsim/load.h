// What zsim runs: a program image with its origin, and, for a source
// assembled in-process by quarn's library for one ROM version, its labels
// and where each source line's bytes went. Three inputs: a source, a raw
// image at a given origin, and a TI-81 program file decoded from its typed
// encoding (so that what runs is what the user will type).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/fileid.h"

struct AssemblyKept;  // asm/front/front.h
struct SrcRun;

// A symbol as the assembler hands it over: by the name its listing gives
// it; a local label given under its full name also by its own.
struct LoadSymbol {
    std::string name;  // as the listing prints it: a local label as scope.local
    int32_t value;
    std::string local;  // a local label's own name (.x of s.x); empty for the others
};
struct LoadLine {
    uint32_t address;
    uint32_t length;
    int32_t line;
    int32_t file;      // index into LoadedProgram::files
    bool code;         // an instruction or a macro call (not data or a directive)
    std::string text;  // the line as written, without its line ending
};
struct LoadedProgram {
    std::vector<uint8_t> bytes;
    uint32_t origin = 0;
    std::vector<LoadSymbol> symbols;  // in order of address, then name
    std::vector<std::string> files;
    std::vector<LoadLine> lines;  // in order of address
    // What the run read: the files a source and its includes came from
    // (kept open, so that their identities stay theirs), or the one file
    // of a raw image or a program file. The run outlives the assembly
    // that reads from it (declared first, released last).
    std::shared_ptr<SrcRun> sources;
    std::shared_ptr<AssemblyKept> assembly;  // a source's assembly, for its lookups
    std::vector<FileId> inputs;
};
// The check macros (zsim/check.inc) as zsim carries them, and the name an
// include finds them by when no file of that name is on the search path.
extern const char *const ZSIM_CHECK_TEXT;
extern const size_t ZSIM_CHECK_SIZE;
constexpr const char *LOAD_CHECK_NAME = "check.inc";

struct LoadDefine {
    const char *name;
    int32_t value;
};

// Assembles a source for one ROM version with quarn's predefined symbols,
// the -D values given and the include directories in order, as a run of
// its own. The assembler's messages go to standard error; false when it
// reported errors or made no bytes.
bool load_source(const char *path, const char *version, const std::vector<LoadDefine> &defines,
                 const std::vector<const char *> &include_dirs, LoadedProgram *program);
// Reads a raw image to be placed at origin; false (with a message) when it
// cannot be read or does not fit below 10000h.
bool load_raw(const char *path, uint32_t origin, LoadedProgram *program);
// Reads the first program of a TI-81 program file and decodes its typed
// encoding; false (with a message) when it cannot be read or decoded.
bool load_program_file(const char *path, LoadedProgram *program);

// Whether two texts are the same but for the case of ASCII letters.
bool load_same_text(const char *a, const char *b);
// A label's value by the name a user writes: the name as the listing
// prints it (scope.local for a local label), a name as the assembler looks
// it up, or a local label's own name (.local) when one scope alone has it;
// exact case first, then any case.
enum LoadFind { LOAD_FOUND, LOAD_NONE, LOAD_AMBIGUOUS };
// For LOAD_AMBIGUOUS, candidates holds the full names, ", " between them.
LoadFind load_find_symbol(const LoadedProgram &program, const char *name, int32_t *value,
                          std::string *candidates = nullptr);
// A number as zsim's options take it: 1234h, 0x1234, $1234 or decimal,
// up to FFFFFFFFh; false for anything else.
bool load_number(const std::string &text, uint32_t *value);
// What a user's WHERE or VALUE stands for: a label (load_find_symbol) or
// a number, from 0 to max (a label's value may also be negative, down to
// half of max, as an operand's may); false, with the message on messages,
// for neither, for an ambiguous local label and for a value out of range
// (what names the range's user: "an address", "A").
constexpr const char *LOAD_MSG_OUT_OF_RANGE = "zsim: '%s' is out of range for %s (0 to %u)\n";
bool load_resolve(const LoadedProgram &program, const std::string &where, uint32_t max,
                  const char *what, uint16_t *value, FILE *messages);
// The source line whose bytes begin at address (the first in source
// order), or null.
const LoadLine *load_line_at(const LoadedProgram &program, uint32_t address);
// Whether path names a regular file that the load read (links and other
// names of it included), which no output of the run may replace.
bool load_is_input(const LoadedProgram &program, const char *path);
// "FILE:LINE" of the source line whose bytes hold address; empty when none.
std::string load_line_of(const LoadedProgram &program, uint32_t address);
// The source line whose bytes hold address, or null.
const LoadLine *load_line_holding(const LoadedProgram &program, uint32_t address);

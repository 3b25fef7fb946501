// What zsim runs: a program image with its origin, and, for a source
// assembled in-process by quarn's library for one ROM version, its labels
// and where each source line's bytes went. Three inputs: a source, a raw
// image at a given origin, and a TI-81 program file decoded from its typed
// encoding (so that what runs is what the user will type).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AssemblyKept;  // asm/front/front.h

// A symbol as the assembler hands it over: by the name its listing gives
// it; a local label given under its full name is marked.
struct LoadSymbol {
    std::string name;
    int32_t value;
    bool local = false;
};
struct LoadLine {
    uint32_t address;
    uint32_t length;
    int32_t line;
    int32_t file;  // index into LoadedProgram::files
};
struct LoadedProgram {
    std::vector<uint8_t> bytes;
    uint32_t origin = 0;
    std::vector<LoadSymbol> symbols;  // in order of address, then name
    std::vector<std::string> files;
    std::vector<LoadLine> lines;             // in order of address
    std::shared_ptr<AssemblyKept> assembly;  // a source's assembly, for its lookups
};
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
// A symbol's value by name: as the assembler looks a name up (a local label
// by its full name too, never by the key it is kept under), else a symbol
// handed over whose name is the same in any case; false when there is none.
bool load_find_symbol(const LoadedProgram &program, const char *name, int32_t *value);
// "FILE:LINE" of the source line whose bytes hold address; empty when none.
std::string load_line_of(const LoadedProgram &program, uint32_t address);

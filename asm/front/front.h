// The assembler front end: everything calculator-specific around the
// engine. Modules (one file each):
//   main.cpp     the driver: options, versions, per-version assembly, merging, outputs
//   naming.cpp   make_output_path: one naming rule for every output
//   outfile.cpp  open_output / finish_outputs: output files, put into place when the run ends
//   ram.cpp      ram_check: the image against each ROM version's RAM areas
//   typed.cpp    typed_encode / typed_write_block: the 5-bit typed encoding and the .81 file
//   listing.cpp  the listing and export callbacks
//   message_sink.cpp asm_message_sink: diagnostics to standard error and the open listing
//   output.cpp   write_outputs: the output stage, version by version
//   predefined.cpp predefined_value / predefined_version_numbers / predefined_define_version:
//                -D values, version numbers and a version's symbols
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Output kinds of a run.
constexpr unsigned OUT_BIN = 1;
constexpr unsigned OUT_PRG = 2;
constexpr unsigned OUT_TEXT = 4;

// The version name of a program that runs on every ROM version: what a
// full merge of the default list becomes, and what -v any asks for.
constexpr const char *SHARED_VERSION = "ANY";

// The default version list, shown in the usage text.
constexpr const char *KNOWN_ROM_VERSIONS = "1.1K, 1.6K, 1.8K, 2.0V";

// One version's assembled image, kept after its context is gone.
struct VersionImage {
    unsigned char *bytes;  // owned copy, or null: no output for this version
    int32_t start;
    int32_t end;
};

// One per assembled version: what the listing callbacks need.
struct AsmOutputs {
    const char *source;
    const char *version;
    char *lst_path;
    FILE *listing_file;
    bool listing_failed;
    char *exp_path;
    FILE *export_file;
    bool export_failed;
    bool symbols_started;
    // Where listing text collects before it is written to the listing
    // stream in large pieces (null: each line is written as it is made).
    // Owned by whoever fills the record, who calls listing_flush before
    // closing the stream.
    char *listing_buffer;
    size_t listing_buffer_size;
    size_t listing_pending;  // bytes held in listing_buffer
    // A pass before the final one, listed into a file that can be rewound,
    // keeps its lines and messages unformatted here (up to a limit): the
    // next pass replaces them unseen, and they are formatted, after the
    // header, only when the assembly ends with that pass (listing_end).
    bool listing_holding;
    std::string listing_held;
    // Called for every listed line before the listing sees it (null: not
    // called), so that a program driving the assembler can learn where each
    // line's bytes went.
    void (*line_hook)(int line_number, int32_t address, int32_t length, AsmOutputs *outputs);
    void *hook_data;  // the hook's own, not looked at here
};

// ---- listing.cpp ---------------------------------------------------------
// Writes the listing text held in the record's buffer to its stream.
void listing_flush(AsmOutputs *outputs);
// Writes a message of the assembly into the open listing after the lines
// before it, as "*** " and the text (held with them while a pass is held).
void listing_message(const char *text, AsmOutputs *outputs);
// Ends the version's listing and export file: the text held is written,
// the streams closed (standard output stays open) and a listing file cut
// to the last pass's text.
void listing_end(AsmOutputs *outputs);

// ---- naming.cpp ----------------------------------------------------------
// A new path for one output kind; see the naming rule in naming.cpp.
char *make_output_path(const char *source, const char *explicit_path, const char *version,
                       const char *extension);

// ---- outfile.cpp ---------------------------------------------------------
// The kinds of output, as messages name them.
enum OutputKind { OUTPUT_LISTING, OUTPUT_EXPORT, OUTPUT_RAW, OUTPUT_PROGRAM, OUTPUT_TEXT };
// "-" gives standard output; a path naming something other than a regular
// file is opened with fopen. Any other output goes to a temporary file
// beside its target until finish_outputs. An output whose target the run
// has read, or that names the file of an earlier output of another kind or
// version, is refused with a message; opening the same output again (the
// typing text's next block) reopens its temporary file. Failures print
// perror(path). The result is null when nothing was opened.
FILE *open_output(const char *path, const char *mode, OutputKind kind, const char *version);
// Whether the stream is an output's temporary file (it can be rewound).
bool output_is_staged(const FILE *stream);
// Closes a listing or export stream (standard output stays open); a
// temporary file is cut to what was written through the stream.
void end_output(FILE *stream);
// Finishes a product output opened by open_output: standard output is
// flushed, any other stream closed. When a byte may not have arrived (ok
// false on entry, a stream error, or a failing flush or close) the system's
// error text is printed for the path ("standard output" for "-"), the
// result is false, and the file at the path stays as it was.
bool close_output(FILE *stream, const char *path, bool ok);
// Puts every output of the run into place, except those whose target the
// run has read (refused with a message) and those not written completely,
// and removes every temporary file. False when an output was refused now
// or earlier, or could not be put into place.
bool finish_outputs();

// ---- predefined.cpp ------------------------------------------------------
// The value of -D SYMBOL=TEXT: a C integer constant at the start of the text
// (blanks, a sign, then decimal digits, 0x and hexadecimal digits, or 0 and
// octal digits; what follows is ignored). A value beyond the range of long
// stops at its limit and is then cut to 32 bits. False, with *value as it
// was, when the text does not begin with a number.
bool predefined_value(const char *text, int32_t *value);
// The numbers of a version name written MAJOR.MINOR followed by a suffix
// character (blanks and a sign may stand before each number): how many of
// the three were read, in order (0 to 3). A number beyond the range of long
// stops at its limit and is then cut to an int.
int predefined_version_numbers(const char *version, int *major, int *minor, char *suffix);
// Defines the symbols of a ROM version in a context: TI81_VER_<name> (every
// character other than a letter or digit written as '_') as 1, and
// TI81_VER_MAJOR, TI81_VER_MINOR and TI81_VER_SUFFIX (the suffix letter's
// code plus 12) as far as the name gives them.
struct AsmContext;
void predefined_define_version(AsmContext *ctx, const char *version);

// ---- ram.cpp -------------------------------------------------------------
struct RamArea {
    int32_t address;
    int32_t size;
    const char *name;
};
// Table chosen for a version name: "ANY", old ROMs (1.0x, 1.1x) or new.
const RamArea *ram_areas_for(const char *version, int *count);
// true when the image may be written for this version; prints only when report.
bool ram_check(const char *source, const char *version, const VersionImage &image, bool report);

// ---- typed.cpp -----------------------------------------------------------
// The four tokens written in front of the encoding in a program file:
// Pause, end of line, '+', '+'.
constexpr unsigned char TYPED_PROGRAM_PREFIX[4] = {0xB9, 0xEC, 0x26, 0x26};

struct TypedAlphabetEntry {
    unsigned char token;  // TI-81 token code
    char text;            // character used in the typing-text file
};
extern const TypedAlphabetEntry TYPED_ALPHABET[32];

// Encodes an image; *count receives the number of tokens. Caller frees
// the result with xmalloc(p, 0).
unsigned char *typed_encode(int32_t origin, const unsigned char *bytes, size_t length,
                            size_t *count);
// Appends one version's block to the typing-text file (creates it when
// fresh). Returns true when the block was written completely.
bool typed_write_block(const char *source, const char *output_path, const char *version,
                       const char *program_name, bool fresh, const unsigned char *tokens,
                       size_t count);

// ---- output.cpp ----------------------------------------------------------
struct OutputSettings {
    const char *source;        // source path as given ("-" for standard input)
    const char *output_path;   // -o value, or null
    const char *program_name;  // -n value (even if empty), or null
    unsigned mode;             // OUT_BIN, OUT_PRG, OUT_TEXT bits
};
// The program name written into a program file for these settings.
char *output_program_name(const OutputSettings &settings);
// Writes the outputs of every version that has bytes, in order (names[i]
// and images[i] belong together, after merging). Frees nothing. Returns true
// when every output was written completely.
bool write_outputs(const OutputSettings &settings, char *const *names, const VersionImage *images,
                   size_t count);

// The assembler front end: everything calculator-specific around the
// engine. Modules (one file each):
//   driver.cpp        quarn_main: options, per-version assembly, outputs
//   assembly.cpp      assembly_run: the one way into the assembler (quarn, zsim, tests)
//   versions.cpp      the default version list, -v lists and merging ("ANY")
//   naming.cpp        make_output_path: one naming rule for every output
//   run_outputs.cpp   open_output / finish_outputs: which outputs reach their paths
//   ram.cpp           ram_check: the image against each ROM version's RAM areas
//   typed_text.cpp    typed_write_block: the .81 typing-text file (ti81/typed.h encodes)
//   listing.cpp       the listing and export callbacks
//   message_sink.cpp  asm_message_sink: diagnostics to standard error and the open listing
//   write_stage.cpp   write_outputs: the output stage, version by version
//   jr_hint.cpp       jr_note_line: the jp instructions that could be jr
//   summary.cpp       summary_print: a line per set of outputs: size, room, keystrokes
//   stale.cpp         stale_print_notes: the files of earlier runs that a run left
//   predefined.cpp    predefined_value / predefined_version_numbers / predefined_define_version:
//                     -D values, version numbers and a version's symbols
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "asm/engine/engine.h"
#include "ti81/ram_map.h"
#include "ti81/typed.h"
#include "ti81/versions.h"

struct FileId;  // common/fileid.h

// Output kinds of a run.
constexpr unsigned OUT_BIN = 1;
constexpr unsigned OUT_PRG = 2;
constexpr unsigned OUT_TEXT = 4;

// A jp of the last pass whose target a jr could reach (jr_hint.cpp).
struct JrCandidate {
    std::string file;  // the source file's name as messages give it
    int line;
    const char *form;  // "jp", "jp nz", "jp z", "jp nc" or "jp c"
    long target;
    long offset;  // of a jr in its place
};

// One version's assembled image, kept after its context is gone.
struct VersionImage {
    unsigned char *bytes;  // owned copy, or null: no output for this version
    int32_t start;
    int32_t end;
    // Bytes reserved (`ds`, `align`) past the last placed byte: never part
    // of the image, but RAM the program takes (the room runs to end +
    // reserved).
    int64_t reserved = 0;
    std::vector<JrCandidate> jr_candidates = {};  // its jp that could be jr
};

struct RunOutputs;  // run_outputs.cpp's outputs of a run

// What the versions of one run of quarn share: the engine's sources (the
// include directories, the texts read once, the files read) and the
// outputs, which reach their paths when the run ends. The driver owns it.
struct QuarnRun {
    SrcRun *sources = nullptr;
    RunOutputs *outputs = nullptr;
    // The messages the versions have shown on standard error, each with the
    // number of the version that showed it first: a later version of the
    // run does not show the same text (file, line and message) again, nor
    // the notes on it (message_sink.cpp).
    std::unordered_map<std::string, int> messages_shown = {};
    int version_number = 0;            // of the version being assembled
    bool last_message_hidden = false;  // the notes that follow it are hidden too
};

// The lines and messages of a held pass (listing.cpp), in blocks that are
// never moved once made.
struct ListingHoldBlock {
    std::unique_ptr<unsigned char[]> bytes;
    size_t used;  // bytes written
    size_t size;  // room
};
struct ListingHold {
    std::vector<ListingHoldBlock> blocks;
    int32_t last_line = 0;  // of the last line held
    int32_t last_address = 0;
};

// What -t collects from the lines a call expands to (listing.cpp): their
// T-states added up for the calling line (not taken, taken), and for each
// body line of a `rept` read from a file its own in the first turn, by its
// listed line number (filling while the turns run, then shown).
struct ListingTimes {
    int64_t total = 0, total_taken = 0;
    bool any = false;
    std::map<int, std::pair<int64_t, int64_t>> filling, shown;
};
// One per assembled version: what the listing callbacks need.
struct AsmOutputs {
    QuarnRun *run;  // the run the version belongs to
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
    // A pass before the final one (listed anywhere but standard output)
    // keeps its lines and messages as compact records here: the next pass
    // replaces them unseen, and they are formatted, after the header, only
    // when the assembly ends with that pass (listing_end). So only the pass
    // that ends the assembly is formatted and written, and a listing on a
    // device, a FIFO or a pipe is written once.
    bool listing_holding;
    ListingHold listing_held;
    // -t: each listed instruction shows its T-states in a column of its own
    // after the bytes (both paths of a conditional one, taken first); a
    // macro call or a `rept` line the total of the instructions it
    // expanded to, and each body line of a `rept` its own per turn.
    bool tstates;
    ListingTimes expanded_times;
    // Called for every listed line before the listing sees it (its number,
    // its text as read, where its bytes went, what the dispatcher made of it
    // and its file), and for every symbol handed over (null: not called), so
    // that a program driving the assembler can learn where each line's bytes
    // went and the symbols' values.
    void (*line_hook)(int line_number, const char *text, int32_t address, int32_t length,
                      AsmLineKind kind, const char *file, AsmOutputs *outputs);
    void (*symbol_hook)(const char *name, int32_t value, unsigned flags, AsmOutputs *outputs);
    void *hook_data;  // the hooks' own, not looked at here
    // The jp of the current pass that could be jr.
    std::vector<JrCandidate> jr_candidates;
};

// ---- assembly.cpp --------------------------------------------------------
// A symbol predefined for the assembly (-D).
struct Predefine {
    const char *name;
    int32_t value;
};
struct AssemblyKept;  // an assembly kept after its end, for its symbols
// One assembly of a source for one ROM version. Texts are borrowed.
struct AssemblyRequest {
    QuarnRun *run = nullptr;  // the run whose outputs its listing and export file join
    // The run's texts and include directories; null: a run of its own with
    // include_dirs, in order.
    SrcRun *sources = nullptr;
    std::vector<const char *> include_dirs = {};
    const char *source = nullptr;   // its path, "-" for standard input
    const char *version = nullptr;  // the ROM version, named in the listing's header
    // _QUARN and the version's symbols (false: the engine's own alone).
    bool quarn_symbols = true;
    std::vector<Predefine> defines = {};  // -D, in order
    uint32_t flags = 0;                   // the engine's ASM_OPT_* flags
    // The listing's and the export file's paths (null: none), -t, and the
    // size of the buffer the listing collects in (0: none).
    char *listing_path = nullptr;
    char *export_path = nullptr;
    bool tstates = false;
    size_t listing_buffer_size = 0;
    // The hooks of the record (AsmOutputs) and their data.
    void (*line_hook)(int line_number, const char *text, int32_t address, int32_t length,
                      AsmLineKind kind, const char *file, AsmOutputs *outputs) = nullptr;
    void (*symbol_hook)(const char *name, int32_t value, unsigned flags,
                        AsmOutputs *outputs) = nullptr;
    void *hook_data = nullptr;
    bool keep = false;  // the assembly is kept for assembly_find
};
struct AssemblyResult {
    int passes = 0;
    int errors = 0;
    int warnings = 0;
    bool has_image = false;  // the final pass ran and made an image (maybe empty)
    int32_t start = 0;
    int32_t end = 0;
    std::vector<unsigned char> image = {};  // its bytes from start to end
    int64_t room_end = 0;                   // where the room it takes ends (asm_room_end)
    bool export_tried = false;              // its export file was written or failed
    std::vector<JrCandidate> jr_candidates = {};
    std::shared_ptr<AssemblyKept> kept = nullptr;  // the assembly, when kept
};
// Assembles the request's source once, as the request says.
void assembly_run(const AssemblyRequest &request, AssemblyResult *result);
// The value of a kept assembly's symbol by a name a source can write (the
// engine's lookup: a local label by its full name too, never by the key it
// is kept under); false when there is none.
bool assembly_find(const AssemblyKept *kept, const char *name, int32_t *value);

// ---- driver.cpp ----------------------------------------------------------
// One run of quarn on its command line; returns the exit status.
int quarn_main(int argc, char **argv);

// ---- versions.cpp --------------------------------------------------------
// The default list as the usage text shows it: "1.1K, 1.6K, 1.8K, 2.0V".
std::string versions_usage_text();
// New copies of the default names (freed with xmalloc(p, 0)).
std::vector<char *> versions_default();
// The names quarn knows: the default list, then SHARED_VERSION; and as a
// message shows them: "1.1K, 1.6K, 1.8K, 2.0V, ANY".
std::vector<const char *> versions_known();
std::string versions_known_text();
// True for a known name (as versions_split gives it, in upper case).
bool versions_is_known(const char *name);
// For a name quarn does not know: the warning, with the known one it is
// close to (PROGRAM: warning: unknown ROM version ...); the name is
// assembled all the same. Nothing for a known name.
void versions_warn_unknown(const char *program, const char *name);
// A -v list split at commas, the blanks around each name dropped, every
// name in upper case (new copies; an empty item stays an empty name).
std::vector<char *> versions_split(const char *list);
// Merges versions whose images are identical (bytes, place and the space
// reserved past them): each joins the set of the first earlier version
// still present with the same image (its own image is freed and cleared).
// Gives the sets, sets[i] beside images[i], named by versions_set_of (a
// version merged into another has no set: no versions, no name).
std::vector<VersionSet> versions_merge(const std::vector<char *> &names,
                                       std::vector<VersionImage> &images, bool defaulted);

// ---- jr_hint.cpp ---------------------------------------------------------
// Notes a listed line that is a jp whose target a jr could reach (the
// line's kind and file as the engine gives them to the listing).
void jr_note_line(AsmOutputs *outputs, int line_number, AsmLineKind kind, const char *file,
                  int32_t address, int32_t length, const unsigned char *bytes);
// Prints each candidate as "FILE:LINE: note: ..." on standard error.
void jr_print_notes(const char *version, const std::vector<JrCandidate> &candidates);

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
// The '.' that begins a path's extension: the last one of its last
// component, not counting the dots that begin the component (".profile"
// has none); null when there is none.
const char *naming_extension_dot(const char *path);
// The path without its extension (the whole path when it has none).
std::string naming_base(const char *path);

// ---- run_outputs.cpp -----------------------------------------------------
// A new run with nothing read or written yet, and its end: outputs not put
// in place by finish_outputs are dropped, every text and input released.
void quarn_run_begin(QuarnRun *run);
void quarn_run_end(QuarnRun *run);
// The kinds of output, as messages name them.
enum OutputKind { OUTPUT_LISTING, OUTPUT_EXPORT, OUTPUT_RAW, OUTPUT_PROGRAM, OUTPUT_TEXT };
// "-" gives standard output (refused when it is a file the run has read);
// a path naming something other than a regular file is written as it is.
// Any other output goes to a temporary file beside its target until
// finish_outputs. An output whose target the run has read, or that names
// the file of an earlier output of another kind or version, is refused
// with a message; opening the same output again (the typing text's next
// block) gives the stream that is still open, or null when it failed.
// Failures print perror(path). The result is null when nothing was opened.
// The mode is the one the caller would use to open the file itself.
FILE *open_output(QuarnRun *run, const char *path, const char *mode, OutputKind kind,
                  const char *version);
// Whether the stream is an output's temporary file (it can be rewound).
bool output_is_staged(const QuarnRun *run, const FILE *stream);
// Starts the next pass of a listing in the stream it has: a temporary file
// is rewound, and a stream written directly (a device, a FIFO, a pipe),
// which has had nothing of the passes before, is only checked. False when
// its writing has failed (the message is printed once), and the output is
// then not written again.
bool output_next_pass(QuarnRun *run, FILE *stream);
// Notes, right after a write to an output fell short, that the output
// failed (with the system's message for the path, once): it keeps the old
// file.
void output_write_failed(QuarnRun *run, FILE *stream);
// Ends a listing or export stream (standard output stays open); a
// temporary file is cut to what was written through the stream. A failed
// write prints the system's message for the path and keeps the old file.
void end_output(QuarnRun *run, FILE *stream);
// Finishes one piece of a product output opened by open_output (the
// typing text stays open for the next block): standard output is flushed,
// any other stream closed. When a byte may not have arrived (ok false on
// entry, a stream error, or a failing flush or close) the system's error
// text is printed for the path ("standard output" for "-"), the result is
// false, and the file at the path stays as it was.
bool close_output(QuarnRun *run, FILE *stream, const char *path, bool ok);
// Puts every output of the run into place, except those whose target the
// run has read (refused with a message) and those not written completely,
// and removes every temporary file. False when an output was refused now
// or earlier, or failed or could not be put into place now.
bool finish_outputs(QuarnRun *run);
// Whether finish_outputs put a file in place at this path (by the path, so
// that what another run put there since does not count).
bool output_put_in_place(const QuarnRun *run, const char *path);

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
void predefined_define_version(AsmContext *ctx, const char *version);

// The ending of a count's noun in the messages of the summary and the RAM
// check: "1 byte", "2 bytes".
inline const char *plural(unsigned long count) { return count == 1 ? "" : "s"; }

// ---- ram.cpp -------------------------------------------------------------
// Where an image lies, for the RAM check and the summary of a run, with the
// room it takes (its bytes, the space reserved after them and its checksum):
// in a RAM area (the one that begins at its origin, else, of those that
// hold the origin, the one that reaches furthest), with the bytes left in it
// from the origin on after that room (negative: over), outside every area,
// or refused by the RAM check (origin not in RAM, or room past the last
// address an image may reach).
enum RamRoomKind { RAM_ROOM_IN_AREA, RAM_ROOM_NO_AREA, RAM_ROOM_NOT_IN_RAM, RAM_ROOM_PAST_END };
struct RamRoom {
    RamRoomKind kind;
    const RamArea *area;  // RAM_ROOM_IN_AREA only
    long bytes;           // left in the area, or past the end
    long into;            // RAM_ROOM_IN_AREA: how far into the area the origin lies
};
RamRoom ram_room(const VersionSet &set, const VersionImage &image);
// true when the image may be written for this version; prints only when report.
bool ram_check(const char *source, const VersionSet &set, const VersionImage &image, bool report);

// ---- typed_text.cpp ------------------------------------------------------
// Appends one version's block to the typing-text file (creates it when
// fresh). Returns true when the block was written completely.
bool typed_write_block(QuarnRun *run, const char *source, const char *output_path,
                       const VersionSet &set, const char *program_name, bool fresh,
                       const unsigned char *tokens, size_t count);

// ---- write_stage.cpp -----------------------------------------------------
struct OutputSettings {
    const char *source;        // source path as given ("-" for standard input)
    const char *output_path;   // -o value, or null
    const char *program_name;  // -n value (even if empty), or null
    unsigned mode;             // OUT_BIN, OUT_PRG, OUT_TEXT bits
    bool jr_notes = false;     // -j: the summary lists every jp that could be jr
    QuarnRun *run = nullptr;   // the run the outputs belong to
    // The source as the outputs are named after it: "-" for a source that
    // is no regular file (a device, a FIFO), named as standard input is;
    // null: source.
    const char *name_source = nullptr;
};
// The source that names the outputs of these settings.
inline const char *output_name_source(const OutputSettings &settings)
{
    return settings.name_source ? settings.name_source : settings.source;
}
// The program name written into a program file for these settings.
char *output_program_name(const OutputSettings &settings);
// The path of the typing text when the program files of these sets are
// written beside it: the one -o or the source gives it, but when an
// explicit -o name would put the program file of one of the sets on that
// path (a set named ANY, or a name without an extension), the typing text
// keeps its own extension instead (-o game.prg: game.81). Null names are
// skipped.
char *output_text_path(const OutputSettings &settings, const char *const *names, size_t count);
// The path of a set's program file beside the typing text at text_path
// (null: none): the one -o or the source gives it, but its own extension
// when that would be the typing text's path (-o game.81: game.prg).
char *output_program_path(const OutputSettings &settings, const char *name, const char *text_path);
// Writes the outputs of every version that has bytes, in order (sets[i]
// and images[i] belong together, after merging). Frees nothing. Returns true
// when every output was written completely.
bool write_outputs(const OutputSettings &settings, const VersionSet *sets,
                   const VersionImage *images, size_t count);

// ---- summary.cpp ---------------------------------------------------------
// Prints on standard error one summary line for every version that has
// bytes (the sets of outputs write_outputs wrote), in order.
void summary_print(const OutputSettings &settings, const VersionSet *sets,
                   const VersionImage *images, size_t count);

// ---- stale.cpp -----------------------------------------------------------
// A version as requested, and the paths of its own outputs.
struct StaleVersion {
    std::string name;  // before merging
    bool failed;       // it had errors, so none of its outputs was written
    std::string listing;
    std::string export_path;  // when it had errors or its export file was tried; else empty
};
// After the run's outputs are finished: a note on standard error for every
// file at an output path of the run that the run did not write nor read
// and that is left from an earlier run (see stale.cpp for the paths).
// sets and images are those after merging, as write_outputs had them.
void stale_print_notes(const char *program, const OutputSettings &settings,
                       const std::vector<StaleVersion> &versions, bool defaulted,
                       const VersionSet *sets, const VersionImage *images, size_t count);

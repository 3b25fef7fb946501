// The assembler engine as the rest of the tool-chain sees it: the
// calculator-independent multi-pass macro assembler core of quarn. All
// state of one assembly lives in one AsmContext, opaque here (its parts are
// the engine's own, in internal.h); the engine reaches the front end only
// through the AsmOutputs record it was created with (never looked inside),
// the message sink and the listing hooks declared at the end of this file.
// quarn's front end assembles through its one door (asm/front/assembly.cpp),
// the only caller of the functions that make, run and free a context.
#pragma once
#include <cstddef>
#include <cstdint>

struct AsmContext;  // one assembly (internal.h)
struct AsmOutputs;  // the front end's record, opaque to the engine
struct FileId;      // a regular file by identity (common/fileid.h)
struct SrcRun;      // the sources shared by the assemblies of one run (source.cpp)

// Creation flags of a context.
constexpr uint32_t ASM_OPT_BANKED = 2;
constexpr uint32_t ASM_OPT_LISTING = 4;
constexpr uint32_t ASM_OPT_SYMBOLS = 8;
// No byte placed or reserved lies above FFFFh, the Z80's last address: the
// first one above is refused with an error (image.cpp); addresses below 0
// are allowed. Not for a banked image, whose bank stands above the 16 bits.
constexpr uint32_t ASM_OPT_Z80_ADDRESSES = 16;

// What the dispatcher made of a listed line.
enum AsmLineKind : int {
    // No statement: an empty line, a comment, a label alone, a line skipped
    // or recorded into a body, a line of a `rept` body listed at its end.
    ASM_LINE_OTHER = 0,
    ASM_LINE_INSTRUCTION = 1,  // an instruction of the instruction table
    ASM_LINE_DIRECTIVE = 2,    // a directive (a `rept` with the bytes of its turns)
    ASM_LINE_MACRO_CALL = 3,   // a macro call, with the bytes of its expansion
};

// ---- context.cpp -------------------------------------------------------
// A new context for one assembly of the given run (memory running out ends
// the process, as everywhere in the engine).
AsmContext *asm_context_new_in(SrcRun *run, uint32_t flags, AsmOutputs *outputs);
// The same with a run of its own, freed with the context.
AsmContext *asm_context_new(uint32_t flags, AsmOutputs *outputs);
// Predefines a constant (as `equ` would) before the assembly.
void asm_define_symbol(AsmContext *ctx, const char *name, int32_t value);
// Runs the passes over the source at path; the image (the context's, valid
// until it is freed, null when no final pass ran) and the counts go to the
// places given (each may be null). Returns the number of errors.
int asm_assemble(AsmContext *ctx, const char *path, unsigned char **image, int32_t *start,
                 int32_t *end, int *passes, int *errors, int *warnings);
void asm_context_free(AsmContext *ctx);

// ---- image.cpp ---------------------------------------------------------
// One past the highest address the final pass placed a byte at or reserved
// (the image's end when nothing is reserved past it): the end of the room
// the program takes. Reserved space is never part of the image.
int64_t asm_room_end(const AsmContext *ctx);

// ---- symbol.cpp --------------------------------------------------------
// The value of a symbol once the assembly has ended, by a name as a source
// writes it where no scope is in force: a label, `equ` or `set` name (".x"
// while it stands for one local label alone), or a local label's full name
// ("s.x"). False when the name has no value, and for a name no source can
// write (never the key a local label is kept under).
bool asm_symbol_value(AsmContext *ctx, const char *name, int32_t *value);

// ---- source.cpp --------------------------------------------------------
// A new run: no include directory, no text read yet. src_run_free releases
// every text it has read (standard input's too) and its inputs.
SrcRun *src_run_new();
void src_run_free(SrcRun *run);
// Adds a directory to the run's include directory list, searched in order
// for bracketed names; filled by the front end from -I.
void src_add_include_dir(SrcRun *run, const char *dir);
// Whether a byte can begin a name, and go on one, as the language writes
// names (line.cpp).
bool asm_is_ident_start(int c);
bool asm_is_ident_char(int c);
// A text the program carries, found by an include of that name (quoted
// or bracketed) when the search finds no file of it.
void src_add_builtin(SrcRun *run, const char *name, const char *text, size_t size);
// Whether the regular file with this identity has been read by the run (a
// source, an included or incbin'd file, or the file behind standard input).
bool src_is_input(const SrcRun *run, const FileId &id);

// ---- directive.cpp -----------------------------------------------------
// The directive table, sorted by name: the language's directives (the
// editor files list them, the dispatcher runs them).
using DirectiveHandler = void (*)(AsmContext *ctx, const char *label, const char *operand);
// The part a directive plays in the blocks the line dispatcher follows
// itself, in skipped branches and recorded bodies.
enum DirectiveBlock {
    DIR_BLOCK_NONE,
    DIR_BLOCK_IF,      // opens a conditional: if, ifdef, ifndef
    DIR_BLOCK_ELSEIF,  // elseif, elif
    DIR_BLOCK_ELSE,
    DIR_BLOCK_ENDIF,
    DIR_BLOCK_MACRO_END,
    DIR_BLOCK_REPEAT,
    DIR_BLOCK_REPEAT_END,
};
struct DirectiveEntry {
    const char *name;  // lower case, no leading '.'
    uint32_t flags;    // DIR_* (internal.h)
    DirectiveHandler handler;
    DirectiveBlock block;
};
const DirectiveEntry *asm_directive_table(int *count);

// ---- report.cpp --------------------------------------------------------
// A 32-bit value as messages, listings and export files print it with
// "%lX": its two's complement, never sign-extended.
inline unsigned long asm_hex_value(int32_t value)
{
    return static_cast<unsigned long>(static_cast<uint32_t>(value));
}
// ---- supplied by the front end (asm/front) -----------------------------
// How a symbol is handed over after the final pass (listing_symbol's flags).
constexpr unsigned ASM_SYMBOL_EXPORTED = 1;  // named by `export`
// A local label handed over under its full name: its scope's name, then its
// own (".loop" of "main" as "main.loop").
constexpr unsigned ASM_SYMBOL_FULL_NAME = 2;
// The assembly reported errors: the values may be wrong.
constexpr unsigned ASM_SYMBOL_AFTER_ERRORS = 4;
void asm_message_sink(const char *text, AsmOutputs *outputs);
// Where notes go: like messages, but a note on a message that was not
// printed again (the same message of an earlier version) is not printed
// either.
void asm_note_sink(const char *text, AsmOutputs *outputs);
// Where the messages of `print` go: like messages, but shown for every
// version, whatever earlier versions showed.
void asm_print_sink(const char *text, AsmOutputs *outputs);
void listing_begin_pass(int pass, int final, AsmOutputs *outputs);
// A listed line: its number in its file, its text as read (line ending
// kept), the address its bytes start at, how many it placed and the bytes
// (null when the image does not hold them yet), what the dispatcher made of
// it, and the name of its file as messages give it.
void listing_line(int line_number, const char *text, int32_t address, int32_t length,
                  const unsigned char *bytes, AsmLineKind kind, const char *file,
                  AsmOutputs *outputs);
// A symbol handed over after the final pass, under the name a source can
// write for it, with the ASM_SYMBOL_* flags that apply.
void listing_symbol(const char *name, int32_t value, unsigned flags, AsmOutputs *outputs);
// A line expanded from a macro or a `rept`, in the final pass, with the
// bytes it placed: not listed itself, it counts toward the line that
// called it (-t: the T-states). rept_line is the line of a `rept` read
// from a file that it belongs to in the rept's first turn, numbered as the
// listing numbers the body after the rept (-1 outside one and in later
// turns).
void listing_expanded_line(int rept_line, AsmLineKind kind, int32_t length,
                           const unsigned char *bytes, AsmOutputs *outputs);

// The assembler engine's own declarations: the context, the frames, the
// symbol and macro entries and the functions its modules (and the encoder in
// asm/z80, which reads the context for expressions) share. Nothing outside
// asm/engine and asm/z80 includes this file, but the white-box tests of the
// engine and the encoder: the rest of the tool-chain has engine.h.
//
// Modules (one file each, named by their prefix):
//   context.cpp   asm_context_new / asm_assemble / asm_run_pass / asm_context_free
//   source.cpp    src_* and asm_push_source: source stack, include search, the run's
//                 texts read once and its inputs
//   line.cpp      asm_split_line / asm_dispatch_line and the identifier scanners
//   symbol.cpp    asm_symbol_* : the symbol table and its pass rules
//   macro.cpp     asm_macro_* : macro definition, recording and expansion
//   directive.cpp the directive table and its handlers
//   image.cpp     asm_place_byte / asm_emit_byte / asm_reserve: the output image
//   report.cpp    asm_report / asm_alloc / asm_arena_alloc: diagnostics and allocation
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asm/engine/engine.h"

struct Macro;
struct MacroExpansion;  // macro.cpp's state of one expansion in progress
struct SymbolIndex;     // symbol.cpp's lookup index over the symbol chains
struct SymbolNotes;     // symbol.cpp's record for the notes on symbols
struct MnemonicEntry;   // asm/z80/z80.h: one mnemonic of the instruction table
struct SrcRun;          // source.cpp's sources shared by the assemblies of one run

// Number of chains in each of the context's two hash tables (symbols and
// macros).
constexpr int ASM_TABLE_SIZE = 16381;
constexpr int ASM_CHAIN_WORDS = (ASM_TABLE_SIZE + 63) / 64;
// Passes before the final one are numbered 0 to this at most.
constexpr int ASM_MAX_PASS = 32;
// Nested sources (the main source and the files it includes, directly or
// not) open at one time.
constexpr int ASM_MAX_INCLUDE_DEPTH = 64;
// What one pass may handle: `include` lines run (each opens and reads a
// file), lines read or expanded from macros, and their text in bytes. A
// source that repeats itself without end (a macro or an include that
// doubles at each level) stops there with an error. The fuzz build lowers
// them so that such sources end quickly there too.
#ifndef QUARN_MAX_PASS_INCLUDES
#define QUARN_MAX_PASS_INCLUDES 65536
#endif
constexpr int32_t ASM_MAX_PASS_INCLUDES = QUARN_MAX_PASS_INCLUDES;
#ifndef QUARN_MAX_PASS_LINES
#define QUARN_MAX_PASS_LINES (16 * 1024 * 1024)
#endif
#ifndef QUARN_MAX_PASS_TEXT
#define QUARN_MAX_PASS_TEXT (256 * 1024 * 1024)
#endif
constexpr int64_t ASM_MAX_PASS_LINES = QUARN_MAX_PASS_LINES;
constexpr int64_t ASM_MAX_PASS_TEXT = QUARN_MAX_PASS_TEXT;
// Macro expansions in progress at one time (a macro that calls itself is the
// language's loop); one more is taken as a recursion without end.
constexpr int32_t ASM_MAX_MACRO_DEPTH = 250000;
// The widest image: bytes that would make it wider are refused.
constexpr int64_t ASM_MAX_IMAGE_SPAN = 16 * 1024 * 1024;
// Searches for a close name ("did you mean") in one assembly, for each kind
// of unknown name: labels, and instructions (with macros and directives).
// Each looks at every known name of its kind, so a source of many mistakes
// gets notes on its first ones only.
constexpr int32_t ASM_MAX_NAME_SEARCHES = 50;
// The work all those searches of one assembly may do together, in steps of
// suggest.h (a character looked at, a cell of an edit count): a search that
// would pass it stops and offers nothing. Names of ordinary length never
// come near it; it bounds what thousands of long names alike can cost.
constexpr uint64_t ASM_MAX_NAME_SEARCH_STEPS = uint64_t{1} << 26;

// Symbol flags.
constexpr uint8_t SYM_DEFINED = 1;
constexpr uint8_t SYM_EQU = 2;
constexpr uint8_t SYM_EXPORT = 4;
// A name beginning with '.' defined under several scopes in one pass: it no
// longer stands for one of them where no local label of that name is in
// scope, and it is not handed over under its short name.
constexpr uint8_t SYM_SHARED = 8;
// A local label named in `export` by its full name (scope and local name).
constexpr uint8_t SYM_EXPORT_FULL = 16;
// Local labels are kept under the name of their scope, this mark and their
// own name (".loop"): a name no source can write, so that it never meets an
// ordinary label spelt like the full name.
constexpr char ASM_SCOPE_MARK = '\x01';

struct Symbol {
    char *name;    // owned, exactly as written
    Symbol *next;  // next entry of the same bucket
    int32_t value;
    int32_t defined_pass;  // -1 when never defined or set
    // Where its first definition of the pass stands, for the note on a
    // second one: the line, and the number of the file's name among the
    // context's symbol places (0: no place, as for a predefined symbol).
    int32_t line;
    uint8_t flags;
    uint16_t file;
};
// The place takes the room that the flags left: an entry is no larger than
// two pointers and four 32-bit words.
static_assert(sizeof(Symbol) == 2 * sizeof(void *) + 16, "a symbol entry stays small");

// Where a block (a conditional, or a macro or `rept` body) was opened, for
// the notes on a file that ends inside it: the line of the file (for a line
// expanded from a macro or `rept`, the line of the call, as in messages),
// what the expansion was (the macro's name, which lives as long as the
// context, or a `rept`), and the first line of the file where the word that
// would close the block stands in the first column and so is a label (0
// while there is none).
struct AsmOpener {
    int32_t line;
    const char *directive;    // its name: lower case, without a leading '.'
    const char *in_macro;     // the macro whose expansion gave the line, or null
    bool in_rept;             // a `rept` expansion gave the line
    int32_t closer_as_label;  // the line of a first-column `endif`, `endm` or `endr`
    const char *closer;       // that word as written (in the context's arena)
};

// A line that a note can point at: its number and the number of its
// file's name among the context's places (symbol.cpp; 0: no place).
struct AsmPlace {
    int32_t line;
    uint16_t file;
};

struct Macro {
    char *name;  // owned, lower case
    int32_t variadic;
    std::vector<char *> params;  // owned texts
    std::vector<char *> lines;   // owned body lines, line endings kept
    int32_t defined_pass;
    Macro *next;
    int32_t generation;   // counts the definitions met; a new one replaces params and lines
    int32_t uses_unique;  // some body line holds `\@`
    // A `rept` body (never in the macro table, named "rept"): its turns,
    // the variable counted through them (owned name, or null), the nested
    // `rept` lines met while it is recorded, and, for a `rept` read from a
    // file, the line number and copies of its `rept` and `endr` lines,
    // listed with the bytes when the turns end (listed_from 0 otherwise).
    int32_t repeat;
    int32_t turns;
    char *counter;
    int32_t nesting;
    int32_t listed_from;
    char *rept_line;
    char *endr_line;
    // The `macro` or `rept` line whose body is recorded (of the last
    // definition).
    AsmOpener opened;
    // Where the first definition of this pass stands (a macro defined
    // twice points there).
    AsmPlace first_defined;
};

// The bytes of one source as far as they have been read, kept for the whole
// run: every later reader (a later pass, a later version, a nested include
// of the same file) replays them, so a stream that cannot be rewound reads
// like a file and a file changed during the run gives one text throughout.
// Bytes are read from the stream only when a reader needs more.
constexpr int32_t SRC_READING = 0;   // the stream may give more
constexpr int32_t SRC_ENDED = 1;     // all its bytes are here
constexpr int32_t SRC_FAILED = 2;    // a read error ended it
constexpr int32_t SRC_TOO_LONG = 3;  // it stops before a line longer than a pass may handle
struct SrcText {
    SrcRun *run = nullptr;   // the run that read it
    char *path = nullptr;    // owned; the path it was opened by ("-" for standard input)
    FILE *stream = nullptr;  // open while its state is SRC_READING
    std::vector<char> data;  // the bytes read so far
    int32_t state = SRC_READING;
};

// A reader of a source: its position in the text and its last line.
struct SourceHandle {
    char *path = nullptr;     // owned; null for standard input
    SrcText *text = nullptr;  // the run's text of the file (not owned)
    size_t position = 0;      // first byte not yet handed out
    // A copy of the last line handed out and its zero byte, in room that
    // only grows (empty before the first line).
    std::vector<char> line;
    size_t line_length = 0;
};
// The last line a reader handed out; null before its first.
inline const char *src_last_line(const SourceHandle *handle)
{
    return handle->line.empty() ? nullptr : handle->line.data();
}

// One entry of the stack of sources: a file (main source or included), or
// a macro expansion, whose lines belong to the file of the call: they carry
// its line number in messages and share its conditionals and recording.
struct SourceFrame {
    SourceHandle *file;  // the file's reader; null for an expansion
    char *name;          // owned; the name used in messages (files)
    int32_t line;        // lines fetched so far (files); the call line (expansions)
    int32_t skip_depth;
    int32_t if_depth;
    // Where the conditionals open in the file were opened, outermost first
    // (files): the first opened_count entries, one for each level counted in
    // skip_depth and if_depth (the room only grows, so that a recursion
    // unwound gives the caller back its count with the entries it had).
    std::vector<AsmOpener> opened;
    int32_t opened_count;
    // The conditional skipped at depth 1 has had its assembled branch (an
    // `elseif` ended it): no later `elseif` or `else` of it is assembled.
    int32_t chain_done;
    Macro *recording;           // macro whose body is being recorded, or null
    MacroExpansion *expansion;  // an expansion's state; null for a file
    SourceFrame *owner;         // an expansion's file frame; null for a file
    // A call read from a file, listed when its expansion ends: the file's
    // last line, which stays as it is until the file's next line is fetched.
    const char *call_text;
    size_t line_length;  // bytes of the line last fetched
    SourceFrame *parent;
    // The listed run of bytes when the frame was pushed, given back when it
    // is popped (a file included by an expansion lists its own lines).
    int32_t saved_line_address;
    int32_t saved_line_bytes;
    // A file's name among the symbol places (symbol.cpp): its number, 0
    // until a symbol is first defined in it.
    uint16_t symbol_place;
};

struct AsmContext {
    AsmOutputs *outputs;
    SrcRun *run;    // the run whose sources this assembly reads
    bool owns_run;  // made with the context, freed with it
    uint32_t flags;
    SourceFrame *sources;
    int32_t pass;
    int32_t changed;
    int32_t final_pass;
    int32_t errors;
    int32_t warnings;
    int32_t listing_on;
    int32_t allow_undefined;
    unsigned char *image;
    int32_t image_start;
    int32_t image_end;
    int32_t image_limit;
    size_t image_room;  // bytes of the buffer below image_start: room to grow downward
    // The last `org` of the final pass, for the note on a byte refused past
    // FFFFh: its place (no file before the first) and the address it set.
    AsmPlace org_place;
    int32_t org_address;
    // The space reserved in the final pass (`ds`, `align`): whether there
    // is any, and one past the highest address it covers.
    int32_t reserved;
    int64_t reserved_end;
    int32_t line_address;
    int32_t line_bytes;
    int32_t load_pc;  // $$
    int32_t pc;       // $
    unsigned char charmap[256];
    // The chains of the symbol and macro tables that hold entries (bit b of
    // word b / 64 for chain b): a chain's head is valid only while its bit
    // is set, so that a context is made and freed without touching every
    // chain.
    uint64_t symbol_chains[ASM_CHAIN_WORDS];
    uint64_t macro_chains[ASM_CHAIN_WORDS];
    int32_t macro_depth;  // macro expansions on the source stack
    int32_t file_depth;   // files on the source stack
    int32_t unwinding;    // a recursion went too deep: its expansions are being dropped
    SourceFrame
        *spare_expansions;  // ended expansion frames kept for later calls (chained by parent)
    int32_t image_refused;  // a byte was refused a place in the image (reported once)
    int64_t pass_lines;     // lines handled in this pass, read or expanded
    int64_t pass_text;      // their bytes
    int32_t pass_includes;  // include lines run in this pass
    // Finds a symbol in time independent of the table's size; holds the
    // trail of the labels defined too.
    SymbolIndex *symbol_index;
    // What the notes on symbols keep (the file names that Symbol::file
    // numbers); null before the first.
    SymbolNotes *symbol_notes;
    // Searches made for the name closest to an unknown instruction, and
    // the steps of all searches for a close name so far.
    int32_t instruction_searches;
    uint64_t name_search_steps;
    // Storage of the symbol entries and their names, in large blocks that
    // live as long as the context (asm_arena_alloc).
    void *arena_blocks;  // chain of the blocks, newest first
    char *arena_next;    // free space in the newest block
    size_t arena_left;
    // The symbols that the labels and `equ` lines defined, in the order of
    // the last pass (kept with the lookup index): every pass defines them in
    // much the same order, so the k-th definition of a pass looks at the
    // k-th of the pass before (by name) before it looks the name up.
    int32_t label_trail_count;  // entries the last pass left
    int32_t label_trail_pos;    // definitions made in this pass
    // The last label of this pass whose name does not begin with '.': the
    // scope of the local labels that follow it. Null before the first.
    Symbol *scope;
    // Expansions begun in this pass (macro calls and `rept` turns): the
    // number behind the text that `\@` stands for in each.
    int32_t expansion_serial;
    // The instruction whose operands the final pass is evaluating, for the
    // note on a register name read as a label: its mnemonic and operand
    // text. Null between instructions (and for data directives).
    const MnemonicEntry *operand_mnemonic;
    const char *operand_text;
    // What the dispatcher made of the last line it was given.
    AsmLineKind line_kind;
    // Kept last: a new context is zeroed up to here, and a head is written
    // when its chain gets its first entry.
    Symbol *symbols[ASM_TABLE_SIZE];
    Macro *macros[ASM_TABLE_SIZE];
};

// ---- context.cpp -------------------------------------------------------
void asm_run_pass(AsmContext *ctx);
// Counts one line of `length` bytes handled in this pass. False when the
// pass has gone past its limits (reported once, on the line that crossed
// them): the caller handles no further line.
bool asm_pass_takes_line(AsmContext *ctx, size_t length);
// Lists a `rept` read from a file, when its turns end (or its file ends
// inside it): its line with the bytes the turns placed, then its body and
// `endr` lines without bytes.
void asm_list_repeat(AsmContext *ctx, const Macro *repeat);
// Bytes of text the pass may still handle.
int64_t asm_pass_text_left(const AsmContext *ctx);

// ---- source.cpp --------------------------------------------------------
// The display column (from 1) of the byte at `offset` of a line, as the
// columns that messages and notes name count it: a tab moves to the next
// multiple of ASM_TAB_WIDTH, every other byte takes one.
constexpr int32_t ASM_TAB_WIDTH = 8;
inline int32_t asm_display_column(const char *line, size_t offset)
{
    int32_t column = 0;
    for (size_t i = 0; i < offset; ++i)
        column = line[i] == '\t' ? (column / ASM_TAB_WIDTH + 1) * ASM_TAB_WIDTH : column + 1;
    return column + 1;
}

int asm_push_source(AsmContext *ctx, const char *name, int quoted);
// Fetches the next line of the top frame (advancing a file's line number)
// or returns null at its end. The text stays with the frame until its next
// line is fetched.
const char *asm_fetch_line(AsmContext *ctx, SourceFrame *frame);
// End-of-source checks, then pops the top frame.
void asm_pop_source(AsmContext *ctx);
// The line a frame handed out last (null before its first).
const char *asm_frame_line(const SourceFrame *frame);
// Releases a file frame taken off the stack (without the checks).
void asm_free_file_frame(AsmContext *ctx, SourceFrame *frame);
// The opener of a block at the current line: `directive` is its name (a
// text that lives as long as the context).
AsmOpener asm_opener_here(const AsmContext *ctx, const char *directive);
// A conditional opened, or the innermost one closed, in a file frame; a
// closed level hands a first-column closer it saw to the level around it.
void asm_open_conditional(AsmContext *ctx, SourceFrame *file, const char *directive);
void asm_close_conditional(SourceFrame *file);
// Notes that a first-column word which would close the block stood at this
// line of the file (the first such line is kept).
inline void asm_note_closer_as_label(AsmOpener *opener, int32_t line, const char *closer)
{
    if (opener->closer_as_label == 0) {
        opener->closer_as_label = line;
        opener->closer = closer;
    }
}
// The notes on a file that ends inside a block: where it was opened (a
// macro by its name), and the first-column closer it met.
void asm_note_opened(AsmContext *ctx, const char *file, const AsmOpener &opener,
                     const char *macro_name);
// The file whose lines the top frame hands out: the top itself, or for an
// expansion the file of its call. Null when the stack is empty.
inline SourceFrame *asm_source_file(const AsmContext *ctx)
{
    SourceFrame *top = ctx->sources;
    return top && top->expansion ? top->owner : top;
}

// A reader at the start of the run's text of a file, found by the include
// search (relative to the parent's path for a quoted name, along the
// include directories for a bracketed one) and read on its first use.
SourceHandle *src_open(SrcRun *run, const char *name, const SourceHandle *parent, int quoted);
// The next line with its line ending, or null at the end of the text; the
// text stays owned by the handle (valid until its next line is read).
const char *src_next_line(SourceHandle *handle);
void src_close(SourceHandle *handle);
int src_file_size(SrcRun *run, const char *name, const SourceHandle *parent, int quoted,
                  long *size);
int src_read_binary(SrcRun *run, const char *name, const SourceHandle *parent, int quoted,
                    unsigned char *buffer, long length);

// ---- line.cpp ----------------------------------------------------------
// Character classes of the scanners by byte value, one bit per class: the
// same sets as asm_is_blank, asm_is_ident_start and asm_is_ident_char.
constexpr unsigned char ASM_CHAR_BLANK = 1;
constexpr unsigned char ASM_CHAR_IDENT_START = 2;
constexpr unsigned char ASM_CHAR_IDENT = 4;
constexpr unsigned char ASM_CHAR_OPERAND_STOP =
    8;  // end, ';' or a quote: the operand scan looks closer
extern const std::array<unsigned char, 256> ASM_CHAR_CLASS;
inline bool asm_char_is(char c, unsigned char classes)
{
    return (ASM_CHAR_CLASS[static_cast<unsigned char>(c)] & classes) != 0;
}
bool asm_is_blank(int c);
inline const char *asm_skip_blanks(const char *text)
{
    while (asm_char_is(*text, ASM_CHAR_BLANK))
        ++text;
    return text;
}
// ASCII letters in lower case, every other byte as it is: names and
// keywords compare without regard to case whatever the locale.
inline char asm_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
const char *scan_identifier(const char *text);
char *strip_identifier(char *text);
const char *skip_token(const char *text);
char *trim_right(char *text);
int asm_split_line(AsmContext *ctx, const char *line, char **label, char **mnemonic,
                   char **operand);
void asm_dispatch_line(AsmContext *ctx, const char *line);
// Where the operand of the line being dispatched holds a `quote` that opens
// a string or character constant running to the end of the line: its
// offset in the operand; -1 when there is none.
int32_t asm_unclosed_quote(AsmContext *ctx, char quote);
// A note on the message just reported: the `what` that opens at this offset
// of the operand of the line being dispatched is not closed (with its
// column, counted from 1, a tab moving to the next multiple of eight).
void asm_note_not_closed(AsmContext *ctx, const char *what, int32_t offset);
// The same note for the quote at `from` in a text of the caller (an item
// or expression taken from the operand), when nothing in that text closes
// it and asm_unclosed_quote finds it in the line; false (and no note)
// otherwise. A quote closed in its own text is never looked for in the
// line, so a line of many items costs one look at most.
bool asm_note_unclosed_quote(AsmContext *ctx, const char *from, const char *what);
// The note on a message whose line begins with an instruction or directive
// name in the first column, and the noun for each.
constexpr const char *ASM_MSG_NOTE_FIRST_COLUMN =
    "'%s' in the first column is taken as a label; put a blank before %s";
constexpr const char *ASM_AN_INSTRUCTION = "an instruction";
constexpr const char *ASM_A_DIRECTIVE = "a directive";

// ---- symbol.cpp --------------------------------------------------------
uint32_t asm_hash(const char *name);  // bucket index, 0 to ASM_TABLE_SIZE - 1
// The current line among the places a note can point at (file 0: none, as
// before any source is open or once the file numbers have run out).
AsmPlace asm_place_here(AsmContext *ctx);
// The name of a place's file as messages give it; null for no place.
const char *asm_place_file(const AsmContext *ctx, AsmPlace place);
// The note after a second definition of a name (a label or a macro):
// "'name' was first defined here" at its first place in the pass.
void asm_note_first_definition(AsmContext *ctx, AsmPlace first, const char *name);
// The head of a chain of the symbol or macro table whose chains in use are
// marked in `used`; null for a chain without entries.
template <typename Entry>
Entry *asm_chain_head(Entry *const *heads, const uint64_t *used, uint32_t bucket)
{
    return (used[bucket / 64] >> (bucket % 64)) & 1 ? heads[bucket] : nullptr;
}
// Puts an entry at the head of its chain, marking the chain as in use.
template <typename Entry>
void asm_chain_push(Entry **heads, uint64_t *used, uint32_t bucket, Entry *entry)
{
    entry->next = asm_chain_head(heads, used, bucket);
    heads[bucket] = entry;
    used[bucket / 64] |= uint64_t{1} << (bucket % 64);
}
// Calls visit(bucket) for every chain in use, in rising order.
template <typename Visit>
void asm_chain_each(const uint64_t *used, Visit visit)
{
    for (int w = 0; w < ASM_CHAIN_WORDS; ++w)
        for (uint64_t rest = used[w]; rest; rest &= rest - 1)
            visit(static_cast<uint32_t>(w * 64 + __builtin_ctzll(rest)));
}
Symbol *asm_symbol_get(AsmContext *ctx, const char *name);
// The same for the `length` characters at `name` (which hold no zero byte).
Symbol *asm_symbol_get_n(AsmContext *ctx, const char *name, size_t length);
void asm_define_label(AsmContext *ctx, Symbol *symbol, int32_t value);
bool asm_symbol_readable(const AsmContext *ctx, const Symbol *symbol);
void asm_symbol_set(AsmContext *ctx, Symbol *symbol, int32_t value);
void asm_symbol_unset(AsmContext *ctx, Symbol *symbol);
// Releases the lookup index, the trail of labels defined in the pass and
// the symbol places (the symbols themselves are the context's).
void asm_symbol_free_lookups(AsmContext *ctx);
// asm_symbol_get for a name about to be defined by a label or `equ`: the
// same symbol, found through the trail of the last pass when it is there.
Symbol *asm_symbol_get_for_definition(AsmContext *ctx, const char *name);
// Defines a label (`is_label`: its name begins a scope unless it begins
// with '.') or an `equ` name with the value; a name beginning with '.' is
// also the local label of the scope in force.
void asm_define_name(AsmContext *ctx, const char *name, int32_t value, bool is_label);
// The symbol that a name written in an expression, `ifdef` or `ifndef`
// stands for: ".x" is the local label of the scope in force when there is
// one, else the symbol ".x"; "s.x" is the symbol of that name when it is
// readable, else the local label ".x" of the scope "s".
Symbol *asm_symbol_resolve(AsmContext *ctx, const char *name, size_t length);
// `export` of one name: the symbol, and the local label it names.
void asm_symbol_export(AsmContext *ctx, const char *name);
// How a defined symbol is handed over after the final pass: 0 not at all,
// 1 under its name, 2 under its full name (a local label: its name without
// the scope mark).
int asm_symbol_hand_over_kind(AsmContext *ctx, const Symbol *symbol);
// The note after a message about a name without a usable value: "did you
// mean 'NAME'?" with the closest name that may be written here instead (a
// symbol readable now; a local label of the scope in force by its own
// name, one of another scope by its full name), or nothing when none is
// close. It looks at every symbol, so it is for messages only, and only
// the first 50 of an assembly get it.
void asm_symbol_note_closest(AsmContext *ctx, const char *unknown);
// A search for a close name within what is left of the assembly's steps
// (ASM_MAX_NAME_SEARCH_STEPS), and the note it gives: "did you mean" with
// the name found, none when nothing is close or the search was cut.
struct SuggestBest;
void asm_name_search_begin(const AsmContext *ctx, SuggestBest *best);
void asm_name_search_end(AsmContext *ctx, const SuggestBest &best);

// ---- macro.cpp ---------------------------------------------------------
// The number of parameters and of body lines of a macro or `rept` body.
inline int32_t asm_macro_param_count(const Macro *macro)
{
    return static_cast<int32_t>(macro->params.size());
}
inline int32_t asm_macro_line_count(const Macro *macro)
{
    return static_cast<int32_t>(macro->lines.size());
}
Macro *asm_macro_find(AsmContext *ctx, const char *name);
void asm_macro_define(AsmContext *ctx, const char *name, const char *params);
void asm_macro_record_line(AsmContext *ctx, Macro *macro, const char *line);
// Pushes an expansion of the macro as the top frame (after the argument
// checks), or reports the recursion too deep and starts the unwinding.
void asm_macro_expand(AsmContext *ctx, Macro *macro, const char *mnemonic, const char *operand);
// The next substituted line of the top expansion, or null at its end.
char *asm_macro_next_line(AsmContext *ctx, SourceFrame *frame);
// Releases the expansion of a popped frame; while unwinding, its caller's
// conditionals and recording go back to what they were at the call.
// The frame has been taken off the stack and is kept for a later call.
void asm_macro_end(AsmContext *ctx, SourceFrame *frame);
// Releases the kept frames (asm_context_free).
void asm_macro_free_spares(AsmContext *ctx);
// A `rept` line: starts recording its body (count and variable already
// checked by the caller).
void asm_repeat_begin(AsmContext *ctx, int32_t turns, const char *counter);
// The `endr` that closes the body being recorded: pushes the turns as an
// expansion (which lists the lines of a `rept` read from a file when it
// ends).
void asm_repeat_run(AsmContext *ctx, Macro *repeat, const char *endr_line);
// Releases a `rept` body that was never run (its file ended, or the pass
// stopped, while it was recorded).
void asm_repeat_free(Macro *repeat);
// The file that records a `rept` body ends: reported, listed, released.
void asm_repeat_unclosed(AsmContext *ctx, Macro *repeat);
// The macro or `rept` body of an expansion frame.
const Macro *asm_expansion_macro(const SourceFrame *frame);
// The listed line of the `rept` read from a file that the last line of an
// expansion belongs to (through the calls of nested expansions): the line
// number of its body line as the listing numbers it; -1 outside such a
// rept and after its first turn.
int32_t asm_expansion_rept_line(const SourceFrame *frame);
// The line an expansion frame handed out last (null before its first).
const char *asm_expansion_line(const SourceFrame *frame);

// ---- directive.cpp -----------------------------------------------------
constexpr uint32_t DIR_NEEDS_LABEL = 1;
constexpr uint32_t DIR_NEEDS_ARG = 2;
constexpr uint32_t DIR_OPTIONAL_ARG = 4;

// The length of the longest directive name (checked against the table).
constexpr size_t ASM_DIRECTIVE_NAME_MAX = 10;

// Binary search of the sorted directive table; null when absent.
const DirectiveEntry *asm_find_directive(const char *name);
// The directive a word spells in any case, with or without its one leading
// '.'; null when it spells none.
const DirectiveEntry *asm_directive_spelled(const char *word);
// The condition of `if` and `elseif`: a symbol not yet known reads 0
// without a message, in every pass.
bool asm_condition_holds(AsmContext *ctx, const char *operand);

// ---- image.cpp ---------------------------------------------------------
// The location counters are 32-bit and wrap; the sum is taken unsigned so
// that a huge `ds` or `org` never overflows a signed value.
inline int32_t asm_counter_add(int32_t counter, int64_t by)
{
    return static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(by));
}
// Moves both counters ($ and $$) on by n bytes.
inline void asm_advance(AsmContext *ctx, int64_t n)
{
    ctx->pc = asm_counter_add(ctx->pc, n);
    ctx->load_pc = asm_counter_add(ctx->load_pc, n);
}
// Where a load address lies in the image: in a banked image each 64 KiB
// bank holds 16 KiB, so bank b's page starts at b * 16 KiB.
inline int32_t asm_image_address(const AsmContext *ctx, int32_t address)
{
    if (!(ctx->flags & ASM_OPT_BANKED))
        return address;
    uint32_t a = static_cast<uint32_t>(address);
    return static_cast<int32_t>(((a & 0xFF0000u) >> 2) | (a & 0x3FFFu));
}
void asm_place_byte(AsmContext *ctx, int32_t address, int value);
void asm_emit_byte(AsmContext *ctx, int value);
// Moves both counters on over n bytes that a line reserves (`ds`, `align`)
// or fills from a file (`incbin`); the final pass keeps where they end
// (asm_room_end). With ASM_OPT_Z80_ADDRESSES the first of them above FFFFh
// is refused in the final pass like a byte placed there.
void asm_reserve(AsmContext *ctx, int64_t n);
// `org`: both counters set to the address; the final pass keeps where the
// line stands, for the note on a byte refused past FFFFh.
void asm_set_origin(AsmContext *ctx, int32_t address);

// ---- report.cpp --------------------------------------------------------
// The kinds of message, by the prefix asm_report puts in front of the text.
enum AsmReportKind : int {
    ASM_REPORT_ERROR = 0,         // "Error: ", no place in the source
    ASM_REPORT_LINE_ERROR = 1,    // "FILE:LINE: error: "
    ASM_REPORT_LINE_WARNING = 2,  // "FILE:LINE: warning: "
};
void asm_report(AsmContext *ctx, AsmReportKind kind, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// A note on the message just reported: "FILE:LINE: note: " and the text
// (the place it points at: a null file gives "note: " alone). Notes are
// counted neither as errors nor as warnings; they go to the note sink.
void asm_note_at(AsmContext *ctx, const char *file, int32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
// The same at the current line of the top source.
void asm_note(AsmContext *ctx, const char *format, ...) __attribute__((format(printf, 2, 3)));
// A message that the source asks for (`print`): written as a note at the
// current line of the top source, counted as nothing, and handed to the
// print sink.
void asm_print(AsmContext *ctx, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The message for a source, an included or an incbin'd file that cannot be
// opened or read.
constexpr const char *ASM_MSG_CANNOT_READ = "Cannot read file '%s'";
// The engine's allocation: xmalloc's rule (common/xalloc.h), so that memory
// running out ends the process with its message, as everywhere in the
// tool-chain; the context is not needed (and may be null). The engine's
// standard containers and objects take their memory from the global
// operator new, which the programs replace with the same ending
// (common/xnew.h).
void *asm_alloc(AsmContext *ctx, void *block, size_t size);
char *asm_strndup(AsmContext *ctx, const char *text, size_t n);
// Hashing for containers keyed by std::string and looked up by any text.
struct AsmTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept
    {
        return std::hash<std::string_view>{}(text);
    }
};
// Memory that lives until asm_context_free, aligned for any entry; never
// released one by one.
void *asm_arena_alloc(AsmContext *ctx, size_t size);
// Releases the whole arena (asm_context_free).
void asm_arena_free(AsmContext *ctx);

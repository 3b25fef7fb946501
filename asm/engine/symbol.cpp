// The symbol table: labels, equ constants, set variables and predefined
// symbols, in 16381 hash chains inside the context with the newest entry at
// the head of each chain. Entries live for the whole assembly, which is what
// lets forward references settle over the passes; this module also decides
// whether a value may be used in the current pass and marks the pass as
// changed when a label or constant moves.
//
// The chains keep their fixed number and order (the order in which the
// symbols are handed over after the final pass); lookups go through an
// open-addressing index that grows with the number of symbols, so that a
// source with millions of names is not slowed by chains of thousands.
// Entries and their names are allocated together in the context's arena.
//
// Each symbol keeps where its first definition of the pass stands, so that
// a second definition can point at it; the file's name is kept once in the
// arena and the symbol holds its number (SymbolNotes).
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "asm/engine/internal.h"
#include "common/suggest.h"

namespace {

constexpr const char *MSG_ALREADY_DEFINED = "Label '%s' already defined";
constexpr const char *NOTE_FIRST_DEFINED = "'%s' was first defined here";
constexpr const char *MSG_EQU_AFTER_SET = "Label '%s' redefined with EQU after SET";
constexpr const char *MSG_SET_AFTER_EQU = "Label '%s' redefined with SET after EQU";
constexpr const char *MSG_UNSET_NOT_SET = "Cannot UNSET label which has not been SET";

constexpr size_t INDEX_FIRST_SLOTS = 1024;

uint64_t full_hash(const char *name, size_t length)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i)
        h = (h ^ static_cast<unsigned char>(name[i])) * 1099511628211ull;
    return h;
}

// The chain bucket of a name (the hash of asm_hash).
uint32_t bucket_of(const char *name, size_t length)
{
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i)
        h = h * 53u +
            static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(name[i])));
    return h % static_cast<uint32_t>(ASM_TABLE_SIZE);
}

}  // namespace

struct SymbolIndex {
    struct Slot {
        uint64_t hash;
        Symbol *symbol;  // null: empty slot
    };
    std::vector<Slot> slots;
    size_t mask;  // number of slots - 1 (a power of two)
    size_t count;
    // The label trail (AsmContext::label_trail_count): the definitions of
    // the passes so far, the k-th of a pass at k.
    std::vector<Symbol *> trail;
};

// What the notes on symbols need. The names of the files that symbols were
// defined in, each kept once in the arena and numbered from 1 in the order
// met (a file frame keeps the number of its name); numbers are 16 bits,
// and past the last one a file's symbols keep no place (no note points at
// them). And the searches for a close name made so far: each looks at
// every symbol, so an assembly makes a limited number of them.
struct SymbolNotes {
    std::vector<const char *> names;  // the name numbered n is names[n - 1]
    std::unordered_map<std::string_view, uint16_t> numbers;
    int32_t searches = 0;
};

namespace {

constexpr size_t PLACES_MOST = 0xFFFF;

SymbolNotes &notes_of(AsmContext *ctx)
{
    if (!ctx->symbol_notes)
        ctx->symbol_notes = new SymbolNotes{};
    return *ctx->symbol_notes;
}

SymbolIndex *index_of(AsmContext *ctx)
{
    if (!ctx->symbol_index) {
        SymbolIndex *index = new SymbolIndex{};
        index->slots.resize(INDEX_FIRST_SLOTS);
        index->mask = INDEX_FIRST_SLOTS - 1;
        ctx->symbol_index = index;
    }
    return ctx->symbol_index;
}

void index_put(SymbolIndex *index, uint64_t hash, Symbol *symbol)
{
    size_t i = static_cast<size_t>(hash) & index->mask;
    while (index->slots[i].symbol)
        i = (i + 1) & index->mask;
    index->slots[i] = SymbolIndex::Slot{hash, symbol};
}

// Adds a new symbol, doubling the slots when half of them are in use.
void index_add(SymbolIndex *index, uint64_t hash, Symbol *symbol)
{
    if (2 * (index->count + 1) > index->mask + 1) {
        std::vector<SymbolIndex::Slot> old = std::move(index->slots);
        index->slots.assign(2 * old.size(), SymbolIndex::Slot{});
        index->mask = index->slots.size() - 1;
        for (const SymbolIndex::Slot &slot : old)
            if (slot.symbol)
                index_put(index, slot.hash, slot.symbol);
    }
    index_put(index, hash, symbol);
    index->count++;
}

// The number of a file's name among the symbol places, taking it in when
// it is new; 0 once the numbers have run out.
uint16_t place_number(AsmContext *ctx, const char *name)
{
    SymbolNotes &places = notes_of(ctx);
    auto found = places.numbers.find(name);
    if (found != places.numbers.end())
        return found->second;
    if (places.names.size() >= PLACES_MOST)
        return 0;
    size_t length = std::strlen(name);
    char *copy = static_cast<char *>(asm_arena_alloc(ctx, length + 1));
    std::memcpy(copy, name, length + 1);
    places.names.push_back(copy);
    uint16_t number = static_cast<uint16_t>(places.names.size());
    places.numbers.emplace(std::string_view(copy, length), number);
    return number;
}

// Keeps the current line as the place of a symbol's first definition in
// this pass (a later one of the same pass leaves it).
inline void note_place(AsmContext *ctx, Symbol *symbol)
{
    if (symbol->defined_pass == ctx->pass)
        return;
    AsmPlace here = asm_place_here(ctx);
    symbol->line = here.line;
    symbol->file = here.file;
}

void note_first_definition(AsmContext *ctx, const Symbol *first, const char *name)
{
    asm_note_first_definition(ctx, AsmPlace{first->line, first->file}, name);
}

}  // namespace

AsmPlace asm_place_here(AsmContext *ctx)
{
    SourceFrame *file = asm_source_file(ctx);
    if (!file)
        return AsmPlace{0, 0};
    if (!file->symbol_place)
        file->symbol_place = place_number(ctx, file->name);
    return AsmPlace{file->line, file->symbol_place};
}

const char *asm_place_file(const AsmContext *ctx, AsmPlace place)
{
    return place.file == 0 ? nullptr : ctx->symbol_notes->names[place.file - 1u];
}

[[gnu::cold]] void asm_note_first_definition(AsmContext *ctx, AsmPlace first, const char *name)
{
    if (const char *file = asm_place_file(ctx, first))
        asm_note_at(ctx, file, first.line, NOTE_FIRST_DEFINED, name);
}

uint32_t asm_hash(const char *name) { return bucket_of(name, std::strlen(name)); }

Symbol *asm_symbol_get(AsmContext *ctx, const char *name)
{
    return asm_symbol_get_n(ctx, name, std::strlen(name));
}

namespace {

// The symbol of exactly this name, or null when there is none.
Symbol *find_symbol(AsmContext *ctx, const char *name, size_t length, uint64_t hash)
{
    SymbolIndex *index = index_of(ctx);
    for (size_t i = static_cast<size_t>(hash) & index->mask; index->slots[i].symbol;
         i = (i + 1) & index->mask) {
        const Symbol *s = index->slots[i].symbol;
        if (index->slots[i].hash == hash && std::strncmp(s->name, name, length) == 0 &&
            s->name[length] == '\0')
            return index->slots[i].symbol;
    }
    return nullptr;
}

Symbol *find_symbol(AsmContext *ctx, std::string_view name)
{
    return find_symbol(ctx, name.data(), name.size(), full_hash(name.data(), name.size()));
}

// The name a local label is kept under: its scope's name, the mark, its own.
std::string local_key(const char *scope, size_t scope_length, const char *name, size_t length)
{
    std::string key(scope, scope_length);
    key += ASM_SCOPE_MARK;
    key.append(name, length);
    return key;
}

std::string scoped_key(AsmContext *ctx, const char *name, size_t length)
{
    const char *scope = ctx->scope ? ctx->scope->name : "";
    return local_key(scope, std::strlen(scope), name, length);
}

// The local label that a full name "scope.x" stands for, or null: every
// '.' after the first character may end the scope's name.
Symbol *find_by_full_name(AsmContext *ctx, const char *name, size_t length)
{
    for (size_t p = 1; p < length; ++p) {
        if (name[p] != '.')
            continue;
        if (Symbol *local = find_symbol(ctx, local_key(name, p, name + p, length - p)))
            return local;
    }
    return nullptr;
}

}  // namespace

Symbol *asm_symbol_get_n(AsmContext *ctx, const char *name, size_t length)
{
    SymbolIndex *index = index_of(ctx);
    uint64_t hash = full_hash(name, length);
    if (Symbol *found = find_symbol(ctx, name, length, hash))
        return found;
    uint32_t bucket = bucket_of(name, length);
    // The entry and its name in one piece of the arena.
    Symbol *s = static_cast<Symbol *>(asm_arena_alloc(ctx, sizeof(Symbol) + length + 1));
    char *copy = reinterpret_cast<char *>(s + 1);
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    s->name = copy;
    s->value = 0;
    s->defined_pass = -1;
    s->line = 0;
    s->flags = 0;
    s->file = 0;
    asm_chain_push(ctx->symbols, ctx->symbol_chains, bucket, s);
    index_add(index, hash, s);
    return s;
}

Symbol *asm_symbol_get_for_definition(AsmContext *ctx, const char *name)
{
    std::vector<Symbol *> &trail = index_of(ctx)->trail;
    int32_t k = ctx->label_trail_pos++;
    if (k < ctx->label_trail_count) {
        Symbol *s = trail[static_cast<size_t>(k)];
        if (std::strcmp(s->name, name) == 0)
            return s;
    }
    Symbol *s = asm_symbol_get(ctx, name);
    // Every definition of a pass takes its place, so the trail is never
    // shorter than k.
    if (static_cast<size_t>(k) < trail.size())
        trail[static_cast<size_t>(k)] = s;
    else
        trail.push_back(s);
    return s;
}

void asm_symbol_free_lookups(AsmContext *ctx)
{
    ctx->label_trail_count = ctx->label_trail_pos = 0;
    delete ctx->symbol_index;
    ctx->symbol_index = nullptr;
    delete ctx->symbol_notes;
    ctx->symbol_notes = nullptr;
}

namespace {

// Defines a label or `equ` name; a second definition in this pass is
// reported with the place of `first` (the symbol itself, or for a local
// label the local one of its scope).
inline void define_label(AsmContext *ctx, Symbol *symbol, int32_t value, const Symbol *first)
{
    if ((symbol->flags & SYM_DEFINED) && !(symbol->flags & SYM_EQU)) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_EQU_AFTER_SET, symbol->name);
    } else if (symbol->defined_pass == ctx->pass) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_ALREADY_DEFINED, symbol->name);
        note_first_definition(ctx, first, symbol->name);
    }
    if (!(symbol->flags & SYM_DEFINED) || symbol->value != value)
        ctx->changed = 1;
    note_place(ctx, symbol);
    symbol->value = value;
    symbol->flags |= SYM_DEFINED | SYM_EQU;
    symbol->defined_pass = ctx->pass;
}

}  // namespace

void asm_define_label(AsmContext *ctx, Symbol *symbol, int32_t value)
{
    define_label(ctx, symbol, value, symbol);
}

bool asm_symbol_readable(const AsmContext *ctx, const Symbol *symbol)
{
    return (symbol->flags & (SYM_DEFINED | SYM_SHARED)) == SYM_DEFINED &&
           ((symbol->flags & SYM_EQU) || symbol->defined_pass == ctx->pass);
}

void asm_define_name(AsmContext *ctx, const char *name, int32_t value, bool is_label)
{
    Symbol *symbol = asm_symbol_get_for_definition(ctx, name);
    if (name[0] != '.') {
        asm_define_label(ctx, symbol, value);
        if (is_label)
            ctx->scope = symbol;
        return;
    }
    // A name beginning with '.' is the symbol of that name, as every such
    // name is when it is defined once, and the local label of its scope.
    std::string key = scoped_key(ctx, name, std::strlen(name));
    Symbol *local = asm_symbol_get_n(ctx, key.data(), key.size());
    bool again_here = (local->flags & SYM_DEFINED) && local->defined_pass == ctx->pass;
    bool elsewhere = !again_here && symbol->defined_pass == ctx->pass &&
                     (symbol->flags & (SYM_DEFINED | SYM_EQU)) == (SYM_DEFINED | SYM_EQU);
    if (elsewhere)
        symbol->flags |= SYM_SHARED;
    else
        define_label(ctx, symbol, value, local);  // reports a second definition in one scope
    if (!(local->flags & SYM_DEFINED) || local->value != value)
        ctx->changed = 1;
    note_place(ctx, local);
    local->value = value;
    local->flags |= SYM_DEFINED | SYM_EQU;
    local->defined_pass = ctx->pass;
}

Symbol *asm_symbol_resolve(AsmContext *ctx, const char *name, size_t length)
{
    if (length > 0 && name[0] == '.') {
        Symbol *local = find_symbol(ctx, scoped_key(ctx, name, length));
        if (local && asm_symbol_readable(ctx, local))
            return local;
        return asm_symbol_get_n(ctx, name, length);
    }
    Symbol *symbol = asm_symbol_get_n(ctx, name, length);
    if (asm_symbol_readable(ctx, symbol) || !std::memchr(name, '.', length))
        return symbol;
    Symbol *local = find_by_full_name(ctx, name, length);
    return local && asm_symbol_readable(ctx, local) ? local : symbol;
}

void asm_symbol_export(AsmContext *ctx, const char *name)
{
    asm_symbol_get(ctx, name)->flags |= SYM_EXPORT;
    size_t length = std::strlen(name);
    if (name[0] == '.') {
        if (Symbol *local = find_symbol(ctx, scoped_key(ctx, name, length)))
            local->flags |= SYM_EXPORT;
    } else if (Symbol *local = find_by_full_name(ctx, name, length)) {
        local->flags |= SYM_EXPORT_FULL;
    }
}

int asm_symbol_hand_over_kind(AsmContext *ctx, const Symbol *symbol)
{
    if ((symbol->flags & (SYM_DEFINED | SYM_EQU)) != (SYM_DEFINED | SYM_EQU))
        return 0;
    const char *mark = std::strchr(symbol->name, ASM_SCOPE_MARK);
    if (!mark)
        return (symbol->flags & SYM_SHARED) ? 0 : 1;
    // A local label is listed in full when its short name stands for
    // several, or when `export` named it in full; otherwise the symbol of
    // its short name stands for it.
    if (symbol->flags & SYM_EXPORT_FULL)
        return 2;
    const Symbol *short_name = find_symbol(ctx, std::string_view(mark + 1));
    return short_name && (short_name->flags & SYM_SHARED) ? 2 : 0;
}

bool asm_symbol_value(AsmContext *ctx, const char *name, int32_t *value)
{
    // A name no source can write, such as the key a local label is kept
    // under, stands for nothing.
    size_t length = std::strlen(name);
    if (length == 0 || !asm_is_ident_start(static_cast<unsigned char>(name[0])))
        return false;
    for (size_t i = 1; i < length; ++i)
        if (!asm_is_ident_char(static_cast<unsigned char>(name[i])))
            return false;
    auto has_value = [](const Symbol *s) {
        return s && (s->flags & (SYM_DEFINED | SYM_SHARED)) == SYM_DEFINED;
    };
    const Symbol *symbol = find_symbol(ctx, std::string_view(name, length));
    if (!has_value(symbol))
        symbol = find_by_full_name(ctx, name, length);
    if (!has_value(symbol))
        return false;
    *value = symbol->value;
    return true;
}

void asm_symbol_set(AsmContext *ctx, Symbol *symbol, int32_t value)
{
    if ((symbol->flags & SYM_DEFINED) && (symbol->flags & SYM_EQU))
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_SET_AFTER_EQU, symbol->name);
    note_place(ctx, symbol);
    symbol->value = value;
    symbol->flags = static_cast<uint8_t>((symbol->flags | SYM_DEFINED) & ~SYM_EQU);
    symbol->defined_pass = ctx->pass;
}

void asm_symbol_unset(AsmContext *ctx, Symbol *symbol)
{
    if (symbol->flags & SYM_EQU) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, "%s", MSG_UNSET_NOT_SET);
        return;
    }
    symbol->flags = static_cast<uint8_t>(symbol->flags & ~SYM_DEFINED);
}

[[gnu::cold]] void asm_symbol_note_closest(AsmContext *ctx, const char *unknown)
{
    if (notes_of(ctx).searches++ >= ASM_MAX_NAME_SEARCHES)
        return;
    // Local labels are met under their full key: scope, mark, own name.
    const char *scope = ctx->scope ? ctx->scope->name : "";
    size_t scope_length = std::strlen(scope);
    SuggestBest best;
    asm_name_search_begin(ctx, &best);
    std::string full;
    asm_chain_each(ctx->symbol_chains, [&](uint32_t bucket) {
        for (const Symbol *s = ctx->symbols[bucket]; s; s = s->next) {
            if (!asm_symbol_readable(ctx, s))
                continue;
            const char *mark = std::strchr(s->name, ASM_SCOPE_MARK);
            if (!mark) {
                suggest_consider(best, unknown, s->name);
                continue;
            }
            size_t length = static_cast<size_t>(mark - s->name);
            if (length == scope_length && std::strncmp(s->name, scope, length) == 0) {
                suggest_consider(best, unknown, mark + 1);
                continue;
            }
            full.assign(s->name, length);
            full += mark + 1;
            suggest_consider(best, unknown, full);
        }
    });
    asm_name_search_end(ctx, best);
}

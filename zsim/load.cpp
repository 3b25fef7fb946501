// Loading what zsim runs (see load.h): a source through quarn's engine and
// front end, with a line hook that records where each line's bytes went; a
// raw image; a program file through lister's reader and the inverse of the
// typed encoding.
#include "zsim/load.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asm/engine/engine.h"
#include "asm/front/front.h"
#include "asm/z80/z80.h"
#include "common/xalloc.h"
#include "lister/read.h"

namespace {

constexpr const char *MSG_CANNOT_READ = "zsim: cannot read '%s'\n";
constexpr const char *MSG_DOES_NOT_FIT =
    "zsim: the image of '%s' (%zu bytes) does not fit at %04Xh\n";
constexpr const char *MSG_NO_PROGRAM = "zsim: '%s' holds no program\n";
constexpr const char *MSG_NOT_TYPED = "zsim: the program in '%s' does not decode as machine code\n";
constexpr const char *MSG_NO_BYTES = "zsim: '%s' assembled to no bytes\n";
constexpr const char *MSG_NO_LABEL = "zsim: no label or address '%s'\n";
constexpr const char *MSG_AMBIGUOUS = "zsim: '%s' is a local label of several scopes: %s\n";

constexpr size_t TYPED_BLOCK = 9;  // bytes between check bytes
constexpr size_t TYPED_BLOCK_TOKENS = 16;

struct HookData {
    AsmContext *ctx;
    LoadedProgram *program;
};

// Whether a listed line is code: its mnemonic is an instruction or a macro.
bool is_code(AsmContext *ctx, const char *text)
{
    std::string mnemonic = listing_mnemonic(text);
    return !mnemonic.empty() &&
           (z80_find_mnemonic(mnemonic.c_str()) || asm_macro_find(ctx, mnemonic.c_str()));
}

void record_line(int line_number, const char *text, int32_t address, int32_t length,
                 AsmOutputs *outputs)
{
    auto *data = static_cast<HookData *>(outputs->hook_data);
    if (length <= 0 || !data->ctx)
        return;
    SourceFrame *frame = asm_source_file(data->ctx);
    const char *name = frame && frame->name ? frame->name : "";
    std::vector<std::string> &files = data->program->files;
    auto found = std::find(files.begin(), files.end(), name);
    int32_t file = static_cast<int32_t>(found - files.begin());
    if (found == files.end())
        files.push_back(name);
    data->program->lines.push_back(LoadLine{
        static_cast<uint32_t>(address) & 0xFFFF, static_cast<uint32_t>(length), line_number, file,
        is_code(data->ctx, text), std::string(text, std::strcspn(text, "\r\n"))});
}

// Notes the regular file behind an open input as read by the load.
void note_input(FILE *stream, LoadedProgram *program)
{
    FileId id;
    if (file_id_of_stream(stream, &id))
        program->inputs.push_back(id);
}

// The defined symbols under the names the listing prints: a local label,
// kept under its scope, the mark and its name, as scope.local. The symbol
// of a local label's own name (.x), which the engine keeps beside it, is
// left out where a scope has that local label.
void collect_symbols(AsmContext *ctx, LoadedProgram *program)
{
    std::vector<LoadSymbol> plain;
    asm_chain_each(ctx->symbol_chains, [&](uint32_t bucket) {
        for (Symbol *s = asm_chain_head(ctx->symbols, ctx->symbol_chains, bucket); s; s = s->next) {
            if (!(s->flags & SYM_DEFINED))
                continue;
            std::string name = s->name;
            size_t mark = name.find(ASM_SCOPE_MARK);
            if (mark != std::string::npos)
                program->symbols.push_back(
                    LoadSymbol{std::string(name).erase(mark, 1), s->value, name.substr(mark + 1)});
            else
                plain.push_back(LoadSymbol{name, s->value, ""});
        }
    });
    for (const LoadSymbol &p : plain) {
        bool scoped =
            p.name[0] == '.' && std::any_of(program->symbols.begin(), program->symbols.end(),
                                            [&](const LoadSymbol &l) { return l.local == p.name; });
        if (!scoped)
            program->symbols.push_back(p);
    }
}

}  // namespace

bool load_source(const char *path, const char *version, const std::vector<LoadDefine> &defines,
                 const std::vector<const char *> &include_dirs, LoadedProgram *program)
{
    SrcRun *run = src_run_new();
    for (const char *dir : include_dirs)
        src_add_include_dir(run, dir);
    src_add_builtin(run, LOAD_CHECK_NAME, ZSIM_CHECK_TEXT, ZSIM_CHECK_SIZE);
    AsmOutputs record{};
    record.source = path;
    record.version = version;
    HookData data{nullptr, program};
    record.line_hook = record_line;
    record.hook_data = &data;
    AsmContext *ctx = asm_context_new_in(run, ASM_OPT_LISTING, &record);
    if (!ctx)
        asm_out_of_memory(&record, sizeof(AsmContext));
    data.ctx = ctx;
    asm_define_symbol(ctx, "_QUARN", 1);
    for (const LoadDefine &d : defines)
        asm_define_symbol(ctx, d.name, d.value);
    predefined_define_version(ctx, version);
    unsigned char *bytes = nullptr;
    int32_t start = 0, end = 0;
    int passes = 0, errors = 0, warnings = 0;
    asm_assemble(ctx, path, &bytes, &start, &end, &passes, &errors, &warnings);
    bool ok = errors == 0;
    if (ok && (!bytes || end <= start)) {
        std::fprintf(stderr, MSG_NO_BYTES, path);
        ok = false;
    }
    if (ok && (start < 0 || end > 0x10000)) {
        std::fprintf(stderr, MSG_DOES_NOT_FIT, path, static_cast<size_t>(end - start),
                     static_cast<unsigned>(start) & 0xFFFF);
        ok = false;
    }
    if (ok) {
        program->origin = static_cast<uint32_t>(start);
        program->bytes.assign(bytes, bytes + (end - start));
        collect_symbols(ctx, program);
        std::sort(program->symbols.begin(), program->symbols.end(),
                  [](const LoadSymbol &a, const LoadSymbol &b) {
                      return a.value != b.value ? a.value < b.value : a.name < b.name;
                  });
        std::stable_sort(
            program->lines.begin(), program->lines.end(),
            [](const LoadLine &a, const LoadLine &b) { return a.address < b.address; });
    }
    data.ctx = nullptr;
    asm_context_free(ctx);
    program->sources = std::shared_ptr<SrcRun>(run, src_run_free);
    return ok;
}

bool load_raw(const char *path, uint32_t origin, LoadedProgram *program)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, MSG_CANNOT_READ, path);
        return false;
    }
    std::vector<uint8_t> bytes;
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() <= 0x10000)
        bytes.insert(bytes.end(), buffer, buffer + n);
    bool failed = std::ferror(f);
    note_input(f, program);
    std::fclose(f);
    if (failed) {
        std::fprintf(stderr, MSG_CANNOT_READ, path);
        return false;
    }
    if (origin + bytes.size() > 0x10000) {
        std::fprintf(stderr, MSG_DOES_NOT_FIT, path, bytes.size(), origin);
        return false;
    }
    program->origin = origin;
    program->bytes = std::move(bytes);
    return true;
}

bool load_decode_typed(const unsigned char *tokens, size_t count, LoadedProgram *program)
{
    // The 5-bit values: each token's place in the alphabet, unchained.
    std::vector<unsigned> values;
    unsigned state = 0;
    for (size_t i = 0; i < count; ++i) {
        int symbol = -1;
        for (int k = 0; k < 32; ++k)
            if (TYPED_ALPHABET[k].token == tokens[i])
                symbol = k;
        if (symbol < 0)
            return false;
        unsigned value = (static_cast<unsigned>(symbol) ^ state) & 31;
        state = ((value << 3) | (state >> 5)) & 0xFF;
        values.push_back(value);
    }
    if (values.size() < 4 || values.back() != 0 || (values[2] & 1))
        return false;
    uint32_t origin = 0xC000 | values[0] << 9 | values[1] << 4 | values[2] >> 1;
    size_t data = values.size() - 4;
    size_t rest_tokens = data % TYPED_BLOCK_TOKENS;
    size_t rest_bytes = rest_tokens * 5 / 8;
    if ((rest_bytes * 8 + 4) / 5 != rest_tokens)
        return false;
    std::vector<uint8_t> bits;
    unsigned accumulator = 0;
    int held = 0;
    for (size_t i = 3; i < values.size() - 1; ++i) {
        accumulator = (accumulator << 5) | values[i];
        held += 5;
        if (held >= 8) {
            held -= 8;
            bits.push_back(static_cast<uint8_t>(accumulator >> held));
            accumulator &= (1u << held) - 1;
        }
    }
    if (accumulator != 0)
        return false;  // the fill bits of the last value are zero
    std::vector<uint8_t> image;
    size_t blocks = data / TYPED_BLOCK_TOKENS;
    for (size_t k = 0; k < blocks; ++k) {
        const uint8_t *block = &bits[k * (TYPED_BLOCK + 1)];
        if (block[TYPED_BLOCK] != ((origin + TYPED_BLOCK * (k + 1)) & 0xFF))
            return false;
        image.insert(image.end(), block, block + TYPED_BLOCK);
    }
    size_t rest_at = blocks * (TYPED_BLOCK + 1);
    image.insert(image.end(), bits.begin() + static_cast<long>(rest_at),
                 bits.begin() + static_cast<long>(rest_at + rest_bytes));
    if (image.empty() || origin + image.size() > 0x10000)
        return false;
    program->origin = origin;
    program->bytes = std::move(image);
    return true;
}

bool load_program_file(const char *path, LoadedProgram *program)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, MSG_CANNOT_READ, path);
        return false;
    }
    ListedProgram listed{};
    ReadResult result = read_next_program(f, path, &listed);
    note_input(f, program);
    std::fclose(f);
    if (result != READ_PROGRAM) {
        if (result == READ_EXHAUSTED)
            std::fprintf(stderr, MSG_NO_PROGRAM, path);
        return false;
    }
    size_t prefix = sizeof TYPED_PROGRAM_PREFIX;
    bool ok = listed.length > prefix &&
              std::memcmp(listed.tokens, TYPED_PROGRAM_PREFIX, prefix) == 0 &&
              load_decode_typed(listed.tokens + prefix, listed.length - prefix, program);
    xmalloc(listed.tokens, 0);
    if (!ok)
        std::fprintf(stderr, MSG_NOT_TYPED, path);
    return ok;
}

bool load_same_text(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (asm_lower(*a) != asm_lower(*b))
            return false;
    return *a == *b;
}

LoadFind load_find_symbol(const LoadedProgram &program, const char *name, int32_t *value,
                          std::string *candidates)
{
    for (int any_case = 0; any_case < 2; ++any_case) {
        auto same = [&](const std::string &a) {
            return any_case ? load_same_text(a.c_str(), name) : a == name;
        };
        for (const LoadSymbol &s : program.symbols)
            if (same(s.name)) {
                *value = s.value;
                return LOAD_FOUND;
            }
        if (name[0] != '.')
            continue;
        std::vector<const LoadSymbol *> found;
        for (const LoadSymbol &s : program.symbols)
            if (!s.local.empty() && same(s.local))
                found.push_back(&s);
        if (found.size() == 1) {
            *value = found[0]->value;
            return LOAD_FOUND;
        }
        if (found.size() > 1) {
            if (candidates) {
                candidates->clear();
                for (const LoadSymbol *s : found)
                    *candidates += (candidates->empty() ? "" : ", ") + s->name;
            }
            return LOAD_AMBIGUOUS;
        }
    }
    return LOAD_NONE;
}

const LoadLine *load_line_at(const LoadedProgram &program, uint32_t address)
{
    auto at = std::lower_bound(program.lines.begin(), program.lines.end(), address,
                               [](const LoadLine &l, uint32_t a) { return l.address < a; });
    return at != program.lines.end() && at->address == address ? &*at : nullptr;
}

bool load_is_input(const LoadedProgram &program, const char *path)
{
    FileId id;
    if (!file_id_of_path(path, &id))
        return false;
    if (program.sources && src_is_input(program.sources.get(), id))
        return true;
    for (const FileId &input : program.inputs)
        if (file_id_equal(input, id))
            return true;
    return false;
}

const LoadLine *load_line_holding(const LoadedProgram &program, uint32_t address)
{
    // The last line that begins at or before the address holds it; where
    // lines overlap (org moved back) and it does not, one that does.
    auto after = std::upper_bound(program.lines.begin(), program.lines.end(), address,
                                  [](uint32_t a, const LoadLine &l) { return a < l.address; });
    const LoadLine *found = nullptr;
    if (after != program.lines.begin()) {
        const LoadLine &l = *(after - 1);
        if (address < l.address + l.length)
            found = &l;
    }
    for (const LoadLine &l : program.lines) {
        if (found)
            break;
        if (address >= l.address && address < l.address + l.length) {
            found = &l;
            break;
        }
    }
    return found;
}

std::string load_line_of(const LoadedProgram &program, uint32_t address)
{
    const LoadLine *found = load_line_holding(program, address);
    if (!found)
        return std::string();
    return program.files[static_cast<size_t>(found->file)] + ":" + std::to_string(found->line);
}

bool load_number(const std::string &text, uint32_t *value)
{
    int base = 10;
    std::string digits = text;
    if (digits.empty())
        return false;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2), base = 16;
    } else if (digits[0] == '$') {
        digits = digits.substr(1), base = 16;
    } else if (digits.back() == 'h' || digits.back() == 'H') {
        digits.pop_back(), base = 16;
    }
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0])))
        return false;
    char *end = nullptr;
    unsigned long v = std::strtoul(digits.c_str(), &end, base);
    if (*end != '\0' || v > 0xFFFFFFFFul)
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

bool load_resolve(const LoadedProgram &program, const std::string &where, uint32_t max,
                  const char *what, uint16_t *value, FILE *messages)
{
    uint32_t n;
    int32_t v;
    std::string candidates;
    LoadFind found = load_find_symbol(program, where.c_str(), &v, &candidates);
    if (found == LOAD_AMBIGUOUS) {
        std::fprintf(messages, MSG_AMBIGUOUS, where.c_str(), candidates.c_str());
        return false;
    }
    if (found == LOAD_NONE && !load_number(where, &n)) {
        // label+N and label-N, as the disassembly names addresses.
        size_t sign = where.find_last_of("+-");
        uint32_t offset;
        if (sign == std::string::npos || sign == 0 ||
            load_find_symbol(program, where.substr(0, sign).c_str(), &v) != LOAD_FOUND ||
            !load_number(where.substr(sign + 1), &offset) || offset > 0xFFFF) {
            std::fprintf(messages, MSG_NO_LABEL, where.c_str());
            return false;
        }
        found = LOAD_FOUND;
        v = where[sign] == '+' ? v + static_cast<int32_t>(offset)
                               : v - static_cast<int32_t>(offset);
    }
    int64_t value64 = found == LOAD_FOUND ? v : static_cast<int64_t>(n);
    if (value64 > static_cast<int64_t>(max) || value64 < -static_cast<int64_t>(max / 2 + 1)) {
        std::fprintf(messages, LOAD_MSG_OUT_OF_RANGE, where.c_str(), what, max);
        return false;
    }
    *value = static_cast<uint16_t>(static_cast<uint32_t>(value64) & max);
    return true;
}

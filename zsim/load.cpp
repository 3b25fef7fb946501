// Loading what zsim runs (see load.h): a source through quarn's one way
// into the assembler, with hooks that record where each line's bytes went
// and the symbols handed over, the assembly kept for its lookups; a
// raw image; a program file through lister's reader and the inverse of the
// typed encoding.
#include "zsim/load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "asm/engine/engine.h"
#include "asm/front/front.h"
#include "common/xalloc.h"
#include "lister/read.h"

namespace {

constexpr const char *MSG_CANNOT_READ = "zsim: cannot read '%s'\n";
constexpr const char *MSG_DOES_NOT_FIT =
    "zsim: the image of '%s' (%zu bytes) does not fit at %04Xh\n";
constexpr const char *MSG_NO_PROGRAM = "zsim: '%s' holds no program\n";
constexpr const char *MSG_NOT_TYPED = "zsim: the program in '%s' does not decode as machine code\n";
constexpr const char *MSG_NO_BYTES = "zsim: '%s' assembled to no bytes\n";

constexpr size_t TYPED_BLOCK = 9;  // bytes between check bytes
constexpr size_t TYPED_BLOCK_TOKENS = 16;

struct HookData {
    LoadedProgram *program;
};

void record_line(int line_number, int32_t address, int32_t length, const char *name,
                 AsmOutputs *outputs)
{
    auto *data = static_cast<HookData *>(outputs->hook_data);
    if (length <= 0)
        return;
    std::vector<std::string> &files = data->program->files;
    auto found = std::find(files.begin(), files.end(), name);
    int32_t file = static_cast<int32_t>(found - files.begin());
    if (found == files.end())
        files.push_back(name);
    data->program->lines.push_back(LoadLine{static_cast<uint32_t>(address) & 0xFFFF,
                                            static_cast<uint32_t>(length), line_number, file});
}

// Every symbol handed over, by the name the listing gives it.
void record_symbol(const char *name, int32_t value, unsigned flags, AsmOutputs *outputs)
{
    auto *data = static_cast<HookData *>(outputs->hook_data);
    data->program->symbols.push_back(LoadSymbol{name, value, (flags & ASM_SYMBOL_FULL_NAME) != 0});
}

}  // namespace

bool load_source(const char *path, const char *version, const std::vector<LoadDefine> &defines,
                 const std::vector<const char *> &include_dirs, LoadedProgram *program)
{
    AssemblyRequest request;
    request.include_dirs = include_dirs;
    request.source = path;
    request.version = version;
    for (const LoadDefine &d : defines)
        request.defines.push_back(Predefine{d.name, d.value});
    request.flags = ASM_OPT_LISTING | ASM_OPT_SYMBOLS;
    HookData data{program};
    request.line_hook = record_line;
    request.symbol_hook = record_symbol;
    request.hook_data = &data;
    request.keep = true;
    AssemblyResult assembled;
    assembly_run(request, &assembled);
    int32_t start = assembled.start, end = assembled.end;
    bool ok = assembled.errors == 0;
    if (ok && assembled.image.empty()) {
        std::fprintf(stderr, MSG_NO_BYTES, path);
        ok = false;
    }
    if (ok && (start < 0 || end > 0x10000)) {
        std::fprintf(stderr, MSG_DOES_NOT_FIT, path, static_cast<size_t>(end - start),
                     static_cast<unsigned>(start) & 0xFFFF);
        ok = false;
    }
    if (!ok) {
        program->symbols.clear();
        program->lines.clear();
        program->files.clear();
        return false;
    }
    program->origin = static_cast<uint32_t>(start);
    program->bytes = std::move(assembled.image);
    program->assembly = std::move(assembled.kept);
    std::sort(program->symbols.begin(), program->symbols.end(),
              [](const LoadSymbol &a, const LoadSymbol &b) {
                  return a.value != b.value ? a.value < b.value : a.name < b.name;
              });
    std::stable_sort(program->lines.begin(), program->lines.end(),
                     [](const LoadLine &a, const LoadLine &b) { return a.address < b.address; });
    return true;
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
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

bool load_find_symbol(const LoadedProgram &program, const char *name, int32_t *value)
{
    if (assembly_find(program.assembly.get(), name, value))
        return true;
    for (const LoadSymbol &s : program.symbols)
        if (load_same_text(s.name.c_str(), name)) {
            *value = s.value;
            return true;
        }
    return false;
}

std::string load_line_of(const LoadedProgram &program, uint32_t address)
{
    for (const LoadLine &l : program.lines)
        if (address >= l.address && address < l.address + l.length)
            return program.files[static_cast<size_t>(l.file)] + ":" + std::to_string(l.line);
    return std::string();
}

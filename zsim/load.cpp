// Loading what zsim runs (see load.h): a source through quarn's one way
// into the assembler, with hooks that record where each line's bytes went
// and the symbols handed over, the assembly kept for its lookups; a
// raw image; a program file through the TI-81 model's reader and the
// inverse of the typed encoding (ti81/).
#include "zsim/load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "asm/engine/engine.h"
#include "asm/front/front.h"
#include "common/xalloc.h"
#include "ti81/read.h"
#include "ti81/typed.h"

namespace {

constexpr const char *MSG_CANNOT_READ = "zsim: cannot read '%s'\n";
constexpr const char *MSG_DOES_NOT_FIT =
    "zsim: the image of '%s' (%zu bytes) does not fit at %04Xh\n";
constexpr const char *MSG_NO_PROGRAM = "zsim: '%s' holds no program\n";
constexpr const char *MSG_NOT_TYPED = "zsim: the program in '%s' does not decode as machine code\n";
constexpr const char *MSG_NO_BYTES = "zsim: '%s' assembled to no bytes\n";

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
    TypedImage image;
    bool ok = listed.length > prefix &&
              std::memcmp(listed.tokens, TYPED_PROGRAM_PREFIX, prefix) == 0 &&
              typed_decode(listed.tokens + prefix, listed.length - prefix, &image);
    xmalloc(listed.tokens, 0);
    if (!ok) {
        std::fprintf(stderr, MSG_NOT_TYPED, path);
        return false;
    }
    program->origin = image.origin;
    program->bytes = std::move(image.bytes);
    return true;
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

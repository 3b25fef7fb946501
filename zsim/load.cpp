// Loading what zsim runs (see load.h): a source through quarn's one way
// into the assembler, with hooks that record where each line's bytes went
// and the symbols handed over, the assembly kept for its lookups; a
// raw image; a program file through the TI-81 model's reader and the
// inverse of the typed encoding (ti81/).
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
#include "ti81/read.h"
#include "ti81/typed.h"

namespace {

constexpr const char *MSG_CANNOT_READ = "zsim: cannot read '%s'\n";
constexpr const char *MSG_DOES_NOT_FIT =
    "zsim: the image of '%s' (%zu bytes) does not fit at %04Xh\n";
constexpr const char *MSG_NO_PROGRAM = "zsim: '%s' holds no program\n";
constexpr const char *MSG_NOT_TYPED = "zsim: the program in '%s' does not decode as machine code\n";
constexpr const char *MSG_NO_BYTES = "zsim: '%s' assembled to no bytes\n";
constexpr const char *MSG_NO_LABEL = "zsim: no label or address '%s'\n";
constexpr const char *MSG_AMBIGUOUS = "zsim: '%s' is a local label of several scopes: %s\n";

// The one thing the two hooks below share. They get it back through the untyped hook_data pointer
// and add to the program straight away, while the assembly is still running.
struct HookData {
    LoadedProgram *program;
};

void record_line(int line_number, const char *text, int32_t address, int32_t length,
                 AsmLineKind kind, const char *name, AsmOutputs *outputs)
{
    // Lines that made no bytes get no entry, so each entry covers at least one address and the
    // lookups by address never meet an empty range.
    auto *data = static_cast<HookData *>(outputs->hook_data);
    if (length <= 0)
        return;
    // Each file name is stored once and lines refer to it by index. For a new name the index is
    // taken before the push: with two files known, find stops at end, file becomes 2, and the push
    // puts the name there.
    std::vector<std::string> &files = data->program->files;
    auto found = std::find(files.begin(), files.end(), name);
    int32_t file = static_cast<int32_t>(found - files.begin());
    if (found == files.end())
        files.push_back(name);
    data->program->lines.push_back(
        LoadLine{static_cast<uint32_t>(address) & 0xFFFF, static_cast<uint32_t>(length),
                 line_number, file, kind == ASM_LINE_INSTRUCTION || kind == ASM_LINE_MACRO_CALL,
                 std::string(text, std::strcspn(text, "\r\n"))});
}

// Notes the regular file behind an open input as read by the load.
void note_input(FILE *stream, LoadedProgram *program)
{
    FileId id;
    if (file_id_of_stream(stream, &id))
        program->inputs.push_back(id);
}

// Every symbol handed over, by the name the listing gives it.
void record_symbol(const char *name, int32_t value, unsigned flags, AsmOutputs *outputs)
{
    auto *data = static_cast<HookData *>(outputs->hook_data);
    // A local label's full name is its scope's name, then its own (".x").
    const char *own = flags & ASM_SYMBOL_FULL_NAME ? std::strchr(name, '.') : nullptr;
    // For s.x with the full-name flag the name stays s.x and local becomes .x, from the first dot
    // on. Without the flag local stays empty, and load_find_symbol passes over the symbol when it
    // looks for local names.
    data->program->symbols.push_back(LoadSymbol{name, value, own ? own : ""});
}

}  // namespace

// The hooks fill symbols, files and lines during assembly_run. The image, the origin and the kept
// assembly are moved in only once every check has passed, and the tables are sorted last.
bool load_source(const char *path, const char *version, const std::vector<LoadDefine> &defines,
                 const std::vector<const char *> &include_dirs, LoadedProgram *program)
{
    SrcRun *run = src_run_new();
    // The program owns the run from here on, so every return below leaves its release to the
    // shared pointer. It also stays in place after a failed load, so load_is_input can still ask
    // it about files.
    program->sources = std::shared_ptr<SrcRun>(run, src_run_free);
    for (const char *dir : include_dirs)
        src_add_include_dir(run, dir);
    src_add_builtin(run, LOAD_CHECK_NAME, ZSIM_CHECK_TEXT, ZSIM_CHECK_SIZE);
    AssemblyRequest request;
    request.sources = run;
    request.source = path;
    request.version = version;
    for (const LoadDefine &d : defines)
        request.defines.push_back(Predefine{d.name, d.value});
    request.flags = ASM_OPT_LISTING | ASM_OPT_SYMBOLS;
    HookData data{program};
    request.line_hook = record_line;
    request.symbol_hook = record_symbol;
    // data lives in this call's frame, so the pointer is good only for hooks called before
    // load_source returns.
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
    // end is one past the last byte, so an image that fills memory up to 0FFFFh has end 10000h and
    // still fits.
    if (ok && (start < 0 || end > 0x10000)) {
        std::fprintf(stderr, MSG_DOES_NOT_FIT, path, static_cast<size_t>(end - start),
                     static_cast<unsigned>(start) & 0xFFFF);
        ok = false;
    }
    // The hooks may have recorded symbols and lines before the failure showed, so these are
    // dropped rather than left describing an image that was not loaded.
    if (!ok) {
        program->symbols.clear();
        program->lines.clear();
        program->files.clear();
        return false;
    }
    program->origin = static_cast<uint32_t>(start);
    program->bytes = std::move(assembled.image);
    program->assembly = std::move(assembled.kept);
    // disasm_address searches this table by value with upper_bound, so it must stay in ascending
    // order. The name breaks ties, which makes the order the same on every run.
    std::sort(program->symbols.begin(), program->symbols.end(),
              [](const LoadSymbol &a, const LoadSymbol &b) {
                  return a.value != b.value ? a.value < b.value : a.name < b.name;
              });
    // Stable, so that lines beginning at one address stay in the order the hook recorded them;
    // load_line_at relies on this to return the first of them.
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
    // Reading stops once more than 64 KiB is held, so a huge file is not read to its end. What is
    // held by then is already too large for any origin, and the fit check below refuses it.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() <= 0x10000)
        bytes.insert(bytes.end(), buffer, buffer + n);
    // Both the error flag and the file's identity come from the open stream, so they are taken
    // before fclose.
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

// Unlike load_raw, this takes no origin from the caller: it comes out of the decoded image along
// with the bytes.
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
    // Only a file with no program in it is reported here; any other failed result returns without
    // a further message from this function.
    if (result != READ_PROGRAM) {
        if (result == READ_EXHAUSTED)
            std::fprintf(stderr, MSG_NO_PROGRAM, path);
        return false;
    }
    size_t prefix = sizeof TYPED_PROGRAM_PREFIX;
    TypedImage image;
    // The order of the tests matters: the length test keeps memcmp within the tokens and leaves at
    // least one token after the prefix to decode.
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
    // The loop ends as soon as either text does, and they are equal only if both ended there. For
    // Loop and loop2 the first four letters agree, then the end of one meets the 2 and the result
    // is false.
    return *a == *b;
}

// Runs up to two passes, exact case and then any case, and a match in the first settles it, even
// an ambiguous one. If only case tells two full names apart and neither is exact, the one with the
// lower value wins, since symbols are sorted by value.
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
        // The assembler's own lookup is asked only in the exact pass, and not for names that begin
        // with a dot, which are matched against the scopes' local labels below.
        if (!any_case && name[0] != '.' && assembly_find(program.assembly.get(), name, value))
            return LOAD_FOUND;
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
    // lower_bound lands on the first line at or after the address, so an address in the middle of
    // a line's bytes gives null here, while load_line_holding finds that line.
    auto at = std::lower_bound(program.lines.begin(), program.lines.end(), address,
                               [](const LoadLine &l, uint32_t a) { return l.address < a; });
    return at != program.lines.end() && at->address == address ? &*at : nullptr;
}

bool load_is_input(const LoadedProgram &program, const char *path)
{
    FileId id;
    if (!file_id_of_path(path, &id))
        return false;
    // A source load is known by its run, a raw image or program file by the inputs list, so both
    // are asked.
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
    // With lines at 8000h (3 bytes) and 8003h, address 8002h steps back from 8003h to 8000h and is
    // held, as it lies below 8003h. Of several lines beginning at one address this tries the last.
    if (after != program.lines.begin()) {
        const LoadLine &l = *(after - 1);
        if (address < l.address + l.length)
            found = &l;
    }
    // Reached without a result only when the nearest line falls short. If one line covers 8000h to
    // 800Fh and a later one only 8004h, address 8008h misses the second and this scan finds the
    // first.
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
    // One notation is stripped at most, so a mixed form such as 0x12h keeps its h and fails at the
    // end check below.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2), base = 16;
    } else if (digits[0] == '$') {
        digits = digits.substr(1), base = 16;
    } else if (digits.back() == 'h' || digits.back() == 'H') {
        digits.pop_back(), base = 16;
    }
    // strtoul would itself accept leading blanks and a sign, so the first character must be a
    // digit; this also refuses a lone $ or h.
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0])))
        return false;
    char *end = nullptr;
    unsigned long v = std::strtoul(digits.c_str(), &end, base);
    if (*end != '\0' || v > 0xFFFFFFFFul)
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// Labels are tried before numbers, so a label spelled like one, such as beh, wins over the value
// 0BEh. Only when both fail is the text split into a label and an offset.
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
    // The split is at the last sign, and the part before it must be a label: with loop at 8000h,
    // loop+3 gives 8003h, while 1000h+3 is refused unless 1000h names a label. A sign in first
    // place, as in -5, is refused too.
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
    // Widened to 64 bits so that a number such as 0FFFFFFFFh stays a large positive value and
    // fails the range check instead of turning into -1.
    int64_t value64 = found == LOAD_FOUND ? v : static_cast<int64_t>(n);
    // For a max of 0FFh the lowest value taken is -128, and the mask below stores a label's -1 as
    // 0FFh. The mask keeps values intact only when max is all one bits, as 0FFh and 0FFFFh are.
    if (value64 > static_cast<int64_t>(max) || value64 < -static_cast<int64_t>(max / 2 + 1)) {
        std::fprintf(messages, LOAD_MSG_OUT_OF_RANGE, where.c_str(), what, max);
        return false;
    }
    *value = static_cast<uint16_t>(static_cast<uint32_t>(value64) & max);
    return true;
}

// Source files: the include search, the texts of the run (every source,
// included file and incbin'd file read once, the first time it is needed,
// and replayed for every later pass, version and nested include; a file
// met under several names, such as ./a.inc, a hard link or a symbolic
// link, is one file, known by its identity, and read once), line
// reading with the line endings kept, and the file frames of the source
// stack with their end-of-file checks (which say where each block still
// open was opened). What the assemblies of one run share
// is its SrcRun: the include directories, the texts and the files read (the
// run's inputs, which an output must not replace). The src_ functions know
// nothing of the context; asm_push_source, asm_fetch_line and
// asm_pop_source do, through the context's run.
//
// Paths follow the platform's rules (platform.h): its separator is written
// between a directory and a name, and it says which names are absolute.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "asm/engine/internal.h"
#include "common/fileid.h"
#include "common/platform.h"
#include "common/stdio_name.h"

namespace {

// Bytes asked of a source stream at a time.
constexpr size_t READ_BLOCK = 64 * 1024;
constexpr size_t SCAN_WINDOW = 256;
constexpr size_t LINE_FIRST_SIZE = 256;
// The UTF-8 byte-order mark that some editors write at the start of a file.
constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
constexpr size_t BYTE_ORDER_MARK_SIZE = sizeof BYTE_ORDER_MARK - 1;

constexpr const char *MSG_MISSING_ENDIF = "Missing ENDIF at end of file";
constexpr const char *MSG_MISSING_ENDM = "Missing ENDM at end of file";
constexpr const char *MSG_LINE_TOO_LONG = "Line too long (more than %lld MiB)";
constexpr const char *MSG_NUL_BYTE = "NUL byte in line (column %d)";
constexpr const char *MSG_NOTE_OPENED = "the %s opened here";
constexpr const char *MSG_NOTE_OPENED_IN_MACRO =
    "the %s opened here, in a line expanded from macro '%s'";
constexpr const char *MSG_NOTE_OPENED_IN_REPT =
    "the %s opened here, in a line expanded from a rept";

// Inputs kept open at most: past these the rest are known by identity
// alone, so that the outputs still have descriptors to open.
constexpr size_t MAX_KEPT_OPEN = 256;

// A text and the path it was found by (empty for standard input): a
// reader of the text looks for its quoted includes beside that path.
struct FoundText {
    SrcText *text;
    std::string path;
};

// A regular file the run has read, and a descriptor of it (or -1).
struct KnownInput {
    FileId id;
    int kept;
};

}  // namespace

// What the assemblies of one run share.
struct SrcRun {
    // The include directories from -I, searched in order for bracketed names.
    std::vector<char *> include_dirs;
    // The texts of the run (owned here), by every path they were opened
    // by, by the identity of their file (a regular file's device and inode),
    // and the text that each bracketed name was found as, so that a later
    // search gives the same.
    std::vector<SrcText *> texts;
    template <typename Value>
    using ByText = std::unordered_map<std::string, Value, AsmTextHash, std::equal_to<>>;
    ByText<SrcText *> texts_by_path;
    using FileKey = std::pair<uint64_t, uint64_t>;
    std::map<FileKey, SrcText *> texts_by_file;
    ByText<FoundText> texts_by_search;
    // Every regular file read (the texts' files and the one behind
    // standard input), each kept open so that its identity cannot pass to
    // another file during the run (a removed file keeps its inode while it
    // is open).
    std::vector<KnownInput> inputs;
    // Texts a program carries inside itself, by the name an include gives
    // them: used when no file of that name is found.
    ByText<SrcText *> builtins;
};

namespace {

char *copy_text(const char *text) { return asm_strndup(nullptr, text, std::strlen(text)); }

std::string join(const char *directory, size_t length, const char *name)
{
    std::string path(directory, length);
    path += PLAT_SEPARATOR;
    path += name;
    return path;
}

// Reads one byte and puts it back: false when the stream reports an error
// (an empty stream is readable).
bool readable(FILE *stream)
{
    int c = std::getc(stream);
    if (c == EOF)
        return !std::ferror(stream);
    return std::ungetc(c, stream) != EOF;
}

SrcText *new_text(SrcRun *run, const char *path, FILE *stream)
{
    SrcText *text = new SrcText;
    text->run = run;
    text->path = copy_text(path);
    text->stream = stream;
    // A regular file is read into room of its own size.
    uint64_t size = 0;
    if (stream != stdin && plat_regular_size(stream, &size) && size > 0 &&
        size <= static_cast<uint64_t>(ASM_MAX_PASS_TEXT))
        text->data.reserve(static_cast<size_t>(size) + 1);
    return text;
}

// Ends the reading of a text in the given state.
void finish(SrcText *text, int32_t state)
{
    if (text->stream && text->stream != stdin)
        std::fclose(text->stream);
    text->stream = nullptr;
    text->state = state;
}

// Reads the next block of the stream onto the end of the text (within the
// room it has, while there is any, so that a regular file fills the room
// of its size); false when nothing more came (the text then has its final
// state).
bool fill(SrcText *text)
{
    if (text->state != SRC_READING)
        return false;
    std::vector<char> &data = text->data;
    size_t size = data.size();
    size_t room = data.capacity() - size;
    size_t want = room > 0 && room < READ_BLOCK ? room : READ_BLOCK;
    data.resize(size + want);
    size_t got = std::fread(data.data() + size, 1, want, text->stream);
    data.resize(size + got);
    if (got > 0)
        return true;
    finish(text, std::ferror(text->stream) ? SRC_FAILED : SRC_ENDED);
    return false;
}

// A line longer than a whole pass may handle (an endless stream, or a large
// binary file read as a source) is not read: the text ends before it, and
// so does every reader.
void cut_before_long_line(SrcText *text, size_t at)
{
    finish(text, SRC_TOO_LONG);
    text->data.resize(at);
    text->data.shrink_to_fit();
}

// The text read from a path, opened on its first use; null when it cannot
// be opened or read.
// Notes the regular file behind an opened stream as an input of the run.
void note_input(SrcRun *run, FILE *stream)
{
    FileId id;
    if (!file_id_of_stream(stream, &id) || src_is_input(run, id))
        return;
    int kept = run->inputs.size() < MAX_KEPT_OPEN ? plat_keep_open(stream) : -1;
    run->inputs.push_back(KnownInput{id, kept});
}

SrcText *text_at(SrcRun *run, const std::string &path)
{
    auto &texts_by_path = run->texts_by_path;
    auto found = texts_by_path.find(path);
    if (found != texts_by_path.end())
        return found->second;
    FILE *stream = std::fopen(path.c_str(), "rb");
    // A directory opens like a file on some systems but gives no bytes:
    // it is a file that cannot be read, not an empty one.
    if (stream && !readable(stream)) {
        std::fclose(stream);
        stream = nullptr;
    }
    if (!stream)
        return nullptr;
    FileId id;
    bool regular = file_id_of_stream(stream, &id);
    if (regular) {
        auto known = run->texts_by_file.find({id.volume, id.index});
        if (known != run->texts_by_file.end()) {
            std::fclose(stream);
            texts_by_path.emplace(path, known->second);
            return known->second;
        }
    }
    note_input(run, stream);
    SrcText *text = new_text(run, path.c_str(), stream);
    run->texts.push_back(text);
    texts_by_path.emplace(path, text);
    if (regular)
        run->texts_by_file.emplace(std::make_pair(id.volume, id.index), text);
    return text;
}

SrcText *stdin_text(SrcRun *run)
{
    auto found = run->texts_by_path.find(std::string_view(STDIO_NAME));
    if (found != run->texts_by_path.end())
        return found->second;
    note_input(run, stdin);
    SrcText *text = new_text(run, STDIO_NAME, stdin);
    run->texts.push_back(text);
    run->texts_by_path.emplace(std::string(STDIO_NAME), text);
    return text;
}

FoundText found_at(SrcRun *run, const std::string &path)
{
    return FoundText{text_at(run, path), path};
}

FoundText found_at(SrcRun *run, const char *path) { return found_at(run, std::string(path)); }

FoundText not_found() { return FoundText{nullptr, std::string()}; }

FoundText find_quoted(SrcRun *run, const char *name, const SourceHandle *parent)
{
    if (!plat_is_absolute(name) && parent && parent->path) {
        if (const char *slash = plat_last_separator(parent->path))
            return found_at(run,
                            join(parent->path, static_cast<size_t>(slash - parent->path), name));
    }
    return found_at(run, name);
}

// The include search: "-" is standard input; a bracketed name is looked for
// along the include directories, then unchanged; a quoted name relative to
// the directory of the including file, when it has one, and there only. A
// quoted name written with '\' where that is no separator, and not found
// as written, is looked for once more with '/' for each '\'.
FoundText find_file(SrcRun *run, const char *name, const SourceHandle *parent, int quoted);

// The include search, then the run's built-in text of that name.
FoundText find_text(SrcRun *run, const char *name, const SourceHandle *parent, int quoted)
{
    FoundText found = find_file(run, name, parent, quoted);
    if (found.text)
        return found;
    auto builtin = run->builtins.find(std::string_view(name));
    return builtin == run->builtins.end() ? found : FoundText{builtin->second, std::string()};
}

FoundText find_file(SrcRun *run, const char *name, const SourceHandle *parent, int quoted)
{
    if (std::strcmp(name, STDIO_NAME) == 0)
        return FoundText{stdin_text(run), std::string()};
    if (!quoted) {
        auto known = run->texts_by_search.find(std::string_view(name));
        if (known != run->texts_by_search.end())
            return known->second;
        FoundText found = not_found();
        for (const char *dir : run->include_dirs)
            if ((found = found_at(run, join(dir, std::strlen(dir), name))).text)
                break;
        if (!found.text)
            found = found_at(run, name);
        if (found.text)
            run->texts_by_search.emplace(std::string(name), found);
        return found;
    }
    FoundText found = find_quoted(run, name, parent);
    if (found.text || plat_is_separator('\\') || !std::strchr(name, '\\'))
        return found;
    std::string forward(name);
    for (char &c : forward)
        if (c == '\\')
            c = '/';
    return find_quoted(run, forward.c_str(), parent);
}

SourceHandle *new_handle(const FoundText &found)
{
    if (!found.text)
        return nullptr;
    SourceHandle *handle = new SourceHandle;
    handle->line.reserve(LINE_FIRST_SIZE);
    handle->path = found.path.empty() ? nullptr : copy_text(found.path.c_str());
    handle->text = found.text;
    return handle;
}

// Reads the text until it holds `want` bytes or has ended.
void fill_to(SrcText *text, size_t want)
{
    while (text->data.size() < want && fill(text)) {
    }
}

// A source whose lines ended before its end of file was not read whole: a
// read error, or a line too long to read.
void report_unfinished(AsmContext *ctx, const SrcText *text, const char *name)
{
    if (text->state == SRC_FAILED)
        asm_report(ctx, ASM_REPORT_LINE_ERROR, ASM_MSG_CANNOT_READ, name);
    else if (text->state == SRC_TOO_LONG)
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_LINE_TOO_LONG,
                   static_cast<long long>(ASM_MAX_PASS_TEXT >> 20));
}

// The first line ending in [p, e): a line feed, or a carriage return
// before it; e when there is none. Looked for a window at a time, so that a
// file whose lines end in carriage returns alone is not searched to its end
// for a line feed at every line.
const char *first_line_ending(const char *p, const char *e)
{
    while (p < e) {
        size_t n =
            static_cast<size_t>(e - p) < SCAN_WINDOW ? static_cast<size_t>(e - p) : SCAN_WINDOW;
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', n));
        const char *cr =
            static_cast<const char *>(std::memchr(p, '\r', lf ? static_cast<size_t>(lf - p) : n));
        if (cr || lf)
            return cr ? cr : lf;
        p += n;
    }
    return e;
}

// Where the line that begins at `start` ends: one past its line ending, or
// the end of the text for a last line without one. More of the text is
// read as the search needs it. False at the end of the text, and for a line
// longer than a pass may handle (the text is then cut before it).
bool find_line_end(SrcText *text, size_t start, size_t *end_of_line)
{
    size_t scanned = start;  // bytes before this hold no line ending
    for (;;) {
        const char *data = text->data.data();
        const char *e = data + text->data.size();
        const char *p = first_line_ending(data + scanned, e);
        if (p < e) {
            size_t at = static_cast<size_t>(p - data);
            // A carriage return takes a line feed right after it along.
            if (*p == '\n')
                *end_of_line = at + 1;
            else if (at + 1 < text->data.size() || (fill(text), at + 1 < text->data.size()))
                *end_of_line = at + (text->data[at + 1] == '\n' ? 2 : 1);
            else
                *end_of_line = at + 1;
            return true;
        }
        size_t at = text->data.size();
        if (static_cast<int64_t>(at - start) > ASM_MAX_PASS_TEXT) {
            cut_before_long_line(text, start);
            return false;
        }
        if (!fill(text)) {
            if (start == text->data.size())
                return false;
            *end_of_line = text->data.size();
            return true;
        }
        scanned = at;
    }
}

// Copies the line from start to end_of_line into the handle's own buffer
// and moves the handle past it.
const char *hand_out(SourceHandle *handle, size_t start, size_t end_of_line)
{
    size_t length = end_of_line - start;
    std::vector<char> &line = handle->line;
    if (line.size() < length + 1)
        line.resize(length + 1);
    std::memcpy(line.data(), handle->text->data.data() + start, length);
    line[length] = '\0';
    handle->line_length = length;
    handle->position = end_of_line;
    return line.data();
}

}  // namespace

SrcRun *src_run_new() { return new SrcRun; }

void src_run_free(SrcRun *run)
{
    if (!run)
        return;
    for (char *dir : run->include_dirs)
        asm_alloc(nullptr, dir, 0);
    for (SrcText *text : run->texts) {
        finish(text, text->state);
        asm_alloc(nullptr, text->path, 0);
        delete text;
    }
    for (const KnownInput &known : run->inputs)
        if (known.kept >= 0)
            plat_close_kept(known.kept);
    delete run;
}

void src_add_include_dir(SrcRun *run, const char *dir)
{
    run->include_dirs.push_back(copy_text(dir));
    run->texts_by_search.clear();  // a search may now find another file
}

void src_add_builtin(SrcRun *run, const char *name, const char *text, size_t size)
{
    SrcText *t = new SrcText;
    t->run = run;
    t->path = copy_text(name);
    t->data.assign(text, text + size);
    t->state = SRC_ENDED;
    run->texts.push_back(t);
    run->builtins.emplace(std::string(name), t);
}

bool src_is_input(const SrcRun *run, const FileId &id)
{
    for (const KnownInput &known : run->inputs)
        if (file_id_equal(known.id, id))
            return true;
    return false;
}

SourceHandle *src_open(SrcRun *run, const char *name, const SourceHandle *parent, int quoted)
{
    return new_handle(find_text(run, name, parent, quoted));
}

const char *src_next_line(SourceHandle *handle)
{
    SrcText *text = handle->text;
    size_t start = handle->position;
    // A byte-order mark before the first line is no part of it.
    if (start == 0) {
        fill_to(text, BYTE_ORDER_MARK_SIZE);
        if (text->data.size() >= BYTE_ORDER_MARK_SIZE &&
            std::memcmp(text->data.data(), BYTE_ORDER_MARK, BYTE_ORDER_MARK_SIZE) == 0)
            start = BYTE_ORDER_MARK_SIZE;
    }
    size_t end_of_line = 0;
    if (!find_line_end(text, start, &end_of_line))
        return nullptr;
    // The text before the line ending (or the end of the file) may hold at
    // most ASM_MAX_PASS_TEXT bytes; the ending itself is read all the same.
    size_t ending = end_of_line;
    while (ending > start && (text->data[ending - 1] == '\n' || text->data[ending - 1] == '\r'))
        --ending;
    if (static_cast<int64_t>(ending - start) > ASM_MAX_PASS_TEXT) {
        cut_before_long_line(text, start);
        return nullptr;
    }
    return hand_out(handle, start, end_of_line);
}

void src_close(SourceHandle *handle)
{
    if (!handle)
        return;
    asm_alloc(nullptr, handle->path, 0);
    delete handle;
}

// An incbin'd file is read to its end, or past the widest image: no range
// that large can be placed, so only the size of a larger regular file is
// asked for, and a larger stream of another kind cannot be read.
int src_file_size(SrcRun *run, const char *name, const SourceHandle *parent, int quoted, long *size)
{
    SrcText *text = find_text(run, name, parent, quoted).text;
    if (!text)
        return 1;
    fill_to(text, static_cast<size_t>(ASM_MAX_IMAGE_SPAN) + 1);
    if (text->state == SRC_ENDED) {
        *size = static_cast<long>(text->data.size());
        return 0;
    }
    uint64_t file_size = 0;
    if (text->state == SRC_READING && plat_regular_size(text->stream, &file_size) &&
        file_size >= text->data.size()) {
        *size = static_cast<long>(file_size);
        return 0;
    }
    return 1;
}

int src_read_binary(SrcRun *run, const char *name, const SourceHandle *parent, int quoted,
                    unsigned char *buffer, long length)
{
    SrcText *text = find_text(run, name, parent, quoted).text;
    if (!text)
        return 1;
    size_t want = length > 0 ? static_cast<size_t>(length) : 0;
    fill_to(text, want);
    if (text->data.size() < want)
        return 1;
    if (want)
        std::memcpy(buffer, text->data.data(), want);
    return 0;
}

AsmOpener asm_opener_here(const AsmContext *ctx, const char *directive)
{
    AsmOpener opener{};
    const SourceFrame *file = asm_source_file(ctx);
    opener.line = file ? file->line : 0;
    opener.directive = directive;
    const SourceFrame *top = ctx->sources;
    if (top && top->expansion) {
        const Macro *macro = asm_expansion_macro(top);
        if (macro->repeat)
            opener.in_rept = true;
        else
            opener.in_macro = macro->name;
    }
    return opener;
}

void asm_open_conditional(AsmContext *ctx, SourceFrame *file, const char *directive)
{
    AsmOpener opener = asm_opener_here(ctx, directive);
    size_t level = static_cast<size_t>(file->opened_count++);
    if (level < file->opened.size())
        file->opened[level] = opener;
    else
        file->opened.push_back(opener);
}

void asm_close_conditional(SourceFrame *file)
{
    if (file->opened_count == 0)
        return;
    const AsmOpener &closed = file->opened[--file->opened_count];
    if (closed.closer_as_label && file->opened_count > 0)
        asm_note_closer_as_label(&file->opened[file->opened_count - 1], closed.closer_as_label,
                                 closed.closer);
}

[[gnu::cold]] void asm_note_opened(AsmContext *ctx, const char *file, const AsmOpener &opener,
                                   const char *macro_name)
{
    if (opener.line <= 0)
        return;
    std::string what(opener.directive);
    if (macro_name)
        what.append(" '").append(macro_name).append("'");
    if (opener.in_macro)
        asm_note_at(ctx, file, opener.line, MSG_NOTE_OPENED_IN_MACRO, what.c_str(),
                    opener.in_macro);
    else if (opener.in_rept)
        asm_note_at(ctx, file, opener.line, MSG_NOTE_OPENED_IN_REPT, what.c_str());
    else
        asm_note_at(ctx, file, opener.line, MSG_NOTE_OPENED, what.c_str());
    if (opener.closer_as_label)
        asm_note_at(ctx, file, opener.closer_as_label, ASM_MSG_NOTE_FIRST_COLUMN, opener.closer,
                    ASM_A_DIRECTIVE);
}

int asm_push_source(AsmContext *ctx, const char *name, int quoted)
{
    const SourceFrame *includer = asm_source_file(ctx);
    SourceHandle *handle = src_open(ctx->run, name, includer ? includer->file : nullptr, quoted);
    if (!handle)
        return 1;
    SourceFrame *frame = new SourceFrame{};
    frame->file = handle;
    frame->name = asm_strndup(ctx, name, std::strlen(name));
    frame->saved_line_address = ctx->line_address;
    frame->saved_line_bytes = ctx->line_bytes;
    frame->parent = ctx->sources;
    ctx->sources = frame;
    ctx->file_depth++;
    return 0;
}

const char *asm_fetch_line(AsmContext *ctx, SourceFrame *frame)
{
    if (frame->expansion)
        return asm_macro_next_line(ctx, frame);
    frame->line++;
    const char *line = src_next_line(frame->file);
    frame->line_length = frame->file->line_length;
    // A zero byte would end the line's text early: the rest would be lost
    // without a word.
    if (line)
        if (const void *nul = std::memchr(line, '\0', frame->line_length))
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_NUL_BYTE,
                       asm_display_column(
                           line, static_cast<size_t>(static_cast<const char *>(nul) - line)));
    return line;
}

const char *asm_frame_line(const SourceFrame *frame)
{
    if (frame->expansion)
        return asm_expansion_line(frame);
    return frame->file ? src_last_line(frame->file) : nullptr;
}

void asm_pop_source(AsmContext *ctx)
{
    SourceFrame *frame = ctx->sources;
    if (!frame)
        return;
    ctx->sources = frame->parent;
    if (frame->expansion) {
        asm_macro_end(ctx, frame);
        return;
    }
    // The checks report at the file's last line; it is still the top.
    ctx->sources = frame;
    if (frame->skip_depth != 0 || frame->if_depth != 0) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, "%s", MSG_MISSING_ENDIF);
        for (int32_t i = 0; i < frame->opened_count; ++i)
            asm_note_opened(ctx, frame->name, frame->opened[i], nullptr);
    }
    if (frame->recording && frame->recording->repeat) {
        asm_repeat_unclosed(ctx, frame->recording);
    } else if (frame->recording) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, "%s", MSG_MISSING_ENDM);
        asm_note_opened(ctx, frame->name, frame->recording->opened, frame->recording->name);
    }
    if (frame->file->position == frame->file->text->data.size())
        report_unfinished(ctx, frame->file->text, frame->name);
    ctx->sources = frame->parent;
    ctx->line_address = frame->saved_line_address;
    ctx->line_bytes = frame->saved_line_bytes;
    ctx->file_depth--;
    asm_free_file_frame(ctx, frame);
}

void asm_free_file_frame(AsmContext *ctx, SourceFrame *frame)
{
    src_close(frame->file);
    asm_alloc(ctx, frame->name, 0);
    delete frame;
}

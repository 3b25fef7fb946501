// Source files: the stack of open sources (main source at the bottom,
// included files above it), the include search, line reading with the line
// endings kept, standard input read once and replayed on every later pass
// and push, files optionally held in memory, and the end-of-file checks of
// conditionals and macro bodies. The src_ functions work on plain streams;
// only asm_push_source, asm_fetch_line and asm_pop_source know the context.
//
// Paths: '/' is written between a directory and a name, and a name that
// begins with '/' is absolute.
#include <cstdio>
#include <cstring>
#include <vector>

#include "asm/engine/engine.h"

namespace {

constexpr char PATH_SEPARATOR = '/';
constexpr const char *STDIN_NAME = "-";
constexpr int32_t CACHE_FIRST_CAPACITY = 64;
constexpr size_t LINE_FIRST_SIZE = 256;
// Bytes asked of a source stream at a time.
constexpr size_t READ_BLOCK = 64 * 1024;
constexpr size_t SCAN_WINDOW = 256;

constexpr const char *MSG_MISSING_ENDIF = "Missing ENDIF at end of file";
constexpr const char *MSG_MISSING_ENDM = "Missing ENDM at end of file";
constexpr const char *MSG_CANNOT_READ = "Cannot read file '%s'";
constexpr const char *MSG_LINE_TOO_LONG = "Line too long (more than %lld MiB)";

// The include directories from -I, searched in order for bracketed names.
std::vector<char *> include_dirs;

// Standard input can be read only once: its lines are kept here for the
// whole program and replayed on every pass and every version.
struct StdinCache {
    char **lines = nullptr;
    size_t capacity = 0;
    size_t count = 0;
    size_t position = 0;
};
StdinCache stdin_cache;

char *copy_text(const char *text)
{
    return asm_strndup(nullptr, text, std::strlen(text));
}

bool is_absolute(const char *name)
{
    return name[0] == PATH_SEPARATOR;
}

SourceHandle *new_handle(char *path, FILE *stream)
{
    SourceHandle *handle = static_cast<SourceHandle *>(asm_alloc(nullptr, nullptr, sizeof(SourceHandle)));
    std::memset(handle, 0, sizeof *handle);
    handle->path = path;
    handle->stream = stream;
    return handle;
}

// Makes room for `need` more bytes after the unread ones, moving them to the
// front of the read-ahead buffer and growing it when they fill it.
void make_room(SourceHandle *h, size_t need)
{
    size_t unread = h->buffer_end - h->buffer_start;
    if (h->buffer_start > 0) {
        if (unread)
            std::memmove(h->buffer, h->buffer + h->buffer_start, unread);
        h->buffer_start = 0;
        h->buffer_end = unread;
    }
    if (h->buffer_size - h->buffer_end < need) {
        size_t size = h->buffer_size ? h->buffer_size : READ_BLOCK;
        while (size - h->buffer_end < need)
            size *= 2;
        // One byte more than is read into it: room for the terminator of a
        // line that ends at the last byte read.
        h->buffer = static_cast<char *>(asm_alloc(nullptr, h->buffer, size + 1));
        h->buffer_size = size;
    }
}

// Reads the next block of the stream into the read-ahead buffer; false when
// nothing more came (end of file or a read error, whose indicator stays set).
bool refill(SourceHandle *h)
{
    if (std::feof(h->stream) || std::ferror(h->stream))
        return false;
    make_room(h, READ_BLOCK);
    size_t got = std::fread(h->buffer + h->buffer_end, 1, h->buffer_size - h->buffer_end, h->stream);
    h->buffer_end += got;
    return got > 0;
}

// The next line of a file read through the read-ahead buffer, with the same
// line-splitting rule as read_text_line; the text stays valid until the
// next call. Null at the end of the stream.
const char *next_buffered_line(SourceHandle *h)
{
    // The byte that terminated the previous line goes back.
    if (h->line_held) {
        h->buffer[h->buffer_start] = h->held_byte;
        h->line_held = false;
    }
    if (h->line_too_long)
        return nullptr;
    size_t scanned = h->buffer_start;   // bytes before this hold no line ending
    size_t end_of_line = 0;
    bool too_long = false;
    for (;;) {
        const char *p = h->buffer + scanned;
        const char *e = h->buffer + h->buffer_end;
        // The first line ending: a line feed, or a carriage return before
        // it. Looked for a window at a time, so that a file whose lines end
        // in carriage returns alone is not searched to its end for a line
        // feed at every line.
        while (p < e) {
            size_t n = (size_t)(e - p) < SCAN_WINDOW ? (size_t)(e - p) : SCAN_WINDOW;
            const char *lf = static_cast<const char *>(std::memchr(p, '\n', n));
            const char *cr = static_cast<const char *>(std::memchr(p, '\r', lf ? (size_t)(lf - p) : n));
            if (cr || lf) {
                p = cr ? cr : lf;
                break;
            }
            p += n;
        }
        if (p < e) {
            if (*p == '\n') {
                end_of_line = (size_t)(p - h->buffer) + 1;
                break;
            }
            // A carriage return takes a line feed right after it along.
            if (p + 1 < e) {
                end_of_line = (size_t)(p - h->buffer) + (p[1] == '\n' ? 2 : 1);
                break;
            }
            size_t at = (size_t)(p - h->buffer) - h->buffer_start;
            if (!refill(h)) {
                end_of_line = h->buffer_end;
                break;
            }
            scanned = h->buffer_start + at;
            continue;
        }
        size_t at = h->buffer_end - h->buffer_start;
        // A line longer than a whole pass may handle (an endless stream, or
        // a large binary file read as a source) is not read on: the source
        // ends there, before its end of file, which its reader reports.
        if ((int64_t)at > ASM_MAX_PASS_TEXT) {
            too_long = true;
            break;
        }
        if (!refill(h)) {
            if (h->buffer_start == h->buffer_end)
                return nullptr;
            end_of_line = h->buffer_end;   // a last line without a line ending
            break;
        }
        scanned = h->buffer_start + at;
    }
    // The text before the line ending (or the end of the file) may hold at
    // most ASM_MAX_PASS_TEXT bytes; the ending itself is read all the same.
    size_t ending = end_of_line;
    while (!too_long && ending > h->buffer_start &&
           (h->buffer[ending - 1] == '\n' || h->buffer[ending - 1] == '\r'))
        --ending;
    if (too_long || (int64_t)(ending - h->buffer_start) > ASM_MAX_PASS_TEXT) {
        h->line_too_long = true;
        return nullptr;
    }
    // The line is handed out where it stands, terminated in place; the byte
    // under the terminator (the next line's first) is kept aside.
    char *line = h->buffer + h->buffer_start;
    h->held_byte = h->buffer[end_of_line];
    h->line_held = true;
    h->buffer[end_of_line] = '\0';
    h->buffer_start = end_of_line;
    return line;
}

SourceHandle *open_unchanged(const char *name, const char *mode)
{
    return src_open_in(nullptr, name, mode);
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

bool is_stdin(const SourceHandle *handle)
{
    return handle->stream == stdin && handle->path == nullptr;
}

// A line kept for the whole assembly or program gives back the room its
// reading buffer had beyond its text.
char *fit(char *line)
{
    return static_cast<char *>(asm_alloc(nullptr, line, std::strlen(line) + 1));
}

void stdin_append(char *line)
{
    if (stdin_cache.count == stdin_cache.capacity) {
        stdin_cache.capacity = 2 * (stdin_cache.count + 1);
        stdin_cache.lines = static_cast<char **>(
            asm_alloc(nullptr, stdin_cache.lines, stdin_cache.capacity * sizeof(char *)));
    }
    stdin_cache.lines[stdin_cache.count++] = line;
}

// A source whose lines ended before its end of file was not read whole: a
// read error, or a line too long to read.
void report_unfinished(AsmContext *ctx, const SourceHandle *handle, const char *name)
{
    if (std::ferror(handle->stream))
        asm_report(ctx, 1, MSG_CANNOT_READ, name);
    else if (!std::feof(handle->stream) || handle->line_too_long)
        asm_report(ctx, 1, MSG_LINE_TOO_LONG, (long long)(ASM_MAX_PASS_TEXT >> 20));
}

CachedFile *find_cached(AsmContext *ctx, const char *name)
{
    for (CachedFile *f = ctx->files[asm_hash(name)]; f; f = f->next)
        if (std::strcmp(f->name, name) == 0)
            return f;
    return nullptr;
}

CachedFile *cache_file(AsmContext *ctx, const char *name, SourceHandle *handle)
{
    CachedFile *file = static_cast<CachedFile *>(asm_alloc(ctx, nullptr, sizeof(CachedFile)));
    file->name = asm_strndup(ctx, name, std::strlen(name));
    file->count = 0;
    file->capacity = CACHE_FIRST_CAPACITY;
    file->lines = static_cast<char **>(asm_alloc(ctx, nullptr, (size_t)file->capacity * sizeof(char *)));
    while (char *line = src_read_line(handle)) {
        if (file->count == file->capacity) {
            file->capacity *= 2;
            file->lines = static_cast<char **>(
                asm_alloc(ctx, file->lines, (size_t)file->capacity * sizeof(char *)));
        }
        file->lines[file->count++] = fit(line);
    }
    report_unfinished(ctx, handle, name);
    uint32_t bucket = asm_hash(name);
    file->next = ctx->files[bucket];
    ctx->files[bucket] = file;
    return file;
}

} // namespace

void src_add_include_dir(const char *dir)
{
    include_dirs.push_back(copy_text(dir));
}

void src_free_include_dirs()
{
    for (char *dir : include_dirs)
        asm_alloc(nullptr, dir, 0);
    include_dirs.clear();
    include_dirs.shrink_to_fit();
}

void src_free_stdin_cache()
{
    for (size_t i = 0; i < stdin_cache.count; ++i)
        asm_alloc(nullptr, stdin_cache.lines[i], 0);
    asm_alloc(nullptr, stdin_cache.lines, 0);
    stdin_cache = StdinCache{};
}

SourceHandle *src_open_in(const char *directory, const char *name, const char *mode)
{
    char *path;
    if (directory) {
        size_t dl = std::strlen(directory), nl = std::strlen(name);
        path = static_cast<char *>(asm_alloc(nullptr, nullptr, dl + nl + 2));
        std::snprintf(path, dl + nl + 2, "%s%c%s", directory, PATH_SEPARATOR, name);
    } else {
        path = copy_text(name);
    }
    FILE *stream = std::fopen(path, mode);
    // A directory opens like a file on some systems but gives no bytes:
    // it is a file that cannot be read, not an empty one.
    if (stream && !readable(stream)) {
        std::fclose(stream);
        stream = nullptr;
    }
    if (!stream) {
        asm_alloc(nullptr, path, 0);
        return nullptr;
    }
    src_note_input(stream);
    return new_handle(path, stream);
}

SourceHandle *src_open(const char *name, const SourceHandle *parent, int quoted, const char *mode)
{
    if (std::strcmp(name, STDIN_NAME) == 0) {
        src_note_input(stdin);
        return new_handle(nullptr, stdin);
    }
    if (!quoted) {
        for (const char *dir : include_dirs)
            if (SourceHandle *handle = src_open_in(dir, name, mode))
                return handle;
        return open_unchanged(name, mode);
    }
    if (is_absolute(name))
        return open_unchanged(name, mode);
    if (parent && parent->path) {
        const char *slash = std::strrchr(parent->path, PATH_SEPARATOR);
        if (slash) {
            char *directory = asm_strndup(nullptr, parent->path, (size_t)(slash - parent->path));
            SourceHandle *handle = src_open_in(directory, name, mode);
            asm_alloc(nullptr, directory, 0);
            return handle;
        }
    }
    return open_unchanged(name, mode);
}

char *read_text_line(FILE *stream)
{
    if (std::feof(stream) || std::ferror(stream))
        return nullptr;
    size_t size = LINE_FIRST_SIZE, length = 0;
    char *buffer = static_cast<char *>(asm_alloc(nullptr, nullptr, size));
    for (;;) {
        // A line longer than a whole pass may handle (an endless stream, or
        // a large binary file read as a source) is not read on: the source
        // ends there, before its end of file, which its reader reports.
        if ((int64_t)length > ASM_MAX_PASS_TEXT) {
            asm_alloc(nullptr, buffer, 0);
            return nullptr;
        }
        int c = std::getc(stream);
        if (c == EOF) {
            if (length == 0) {
                asm_alloc(nullptr, buffer, 0);
                return nullptr;
            }
            break;
        }
        // Room for this character, a possible line feed after a carriage
        // return, and the terminator.
        if (length + 3 > size) {
            size *= 2;
            buffer = static_cast<char *>(asm_alloc(nullptr, buffer, size));
        }
        buffer[length++] = (char)c;
        if (c == '\n')
            break;
        if (c == '\r') {
            int next = std::getc(stream);
            if (next == '\n')
                buffer[length++] = '\n';
            else if (next != EOF)
                std::ungetc(next, stream);
            break;
        }
    }
    buffer[length] = '\0';
    return buffer;
}

const char *src_next_line(SourceHandle *handle)
{
    if (!is_stdin(handle))
        return next_buffered_line(handle);
    if (stdin_cache.position < stdin_cache.count)
        return stdin_cache.lines[stdin_cache.position++];
    char *line = read_text_line(handle->stream);
    if (!line)
        return nullptr;
    line = fit(line);
    stdin_append(line);
    stdin_cache.position++;
    return line;
}

char *src_read_line(SourceHandle *handle)
{
    const char *line = src_next_line(handle);
    return line ? copy_text(line) : nullptr;
}

int src_rewind(SourceHandle *handle)
{
    if (is_stdin(handle)) {
        stdin_cache.position = 0;
        return 0;
    }
    handle->buffer_start = handle->buffer_end = 0;
    handle->line_held = false;
    return std::fseek(handle->stream, 0, SEEK_SET) == 0 ? 0 : 1;
}

void src_close(SourceHandle *handle)
{
    if (!handle)
        return;
    if (handle->stream != stdin)
        std::fclose(handle->stream);
    asm_alloc(nullptr, handle->buffer, 0);
    asm_alloc(nullptr, handle->path, 0);
    asm_alloc(nullptr, handle, 0);
}

int src_file_size(const char *name, const SourceHandle *parent, int quoted, long *size)
{
    SourceHandle *handle = src_open(name, parent, quoted, "rb");
    if (!handle)
        return 1;
    int result = 1;
    if (std::fseek(handle->stream, 0, SEEK_END) == 0) {
        long position = std::ftell(handle->stream);
        if (position >= 0) {
            *size = position;
            result = 0;
        }
    }
    src_close(handle);
    return result;
}

int src_read_binary(const char *name, const SourceHandle *parent, int quoted,
                    unsigned char *buffer, long length)
{
    SourceHandle *handle = src_open(name, parent, quoted, "rb");
    if (!handle)
        return 1;
    size_t got = length > 0 ? std::fread(buffer, 1, (size_t)length, handle->stream) : 0;
    src_close(handle);
    return got == (size_t)(length > 0 ? length : 0) ? 0 : 1;
}

int asm_push_source(AsmContext *ctx, const char *name, int quoted)
{
    SourceFrame *frame = static_cast<SourceFrame *>(asm_alloc(ctx, nullptr, sizeof(SourceFrame)));
    std::memset(frame, 0, sizeof *frame);
    if (CachedFile *cached = find_cached(ctx, name)) {
        frame->cached = cached;
    } else {
        const SourceHandle *parent = ctx->sources ? ctx->sources->file : nullptr;
        SourceHandle *handle = src_open(name, parent, quoted, "rt");
        if (!handle) {
            asm_alloc(ctx, frame, 0);
            return 1;
        }
        if (!(ctx->flags & ASM_OPT_CACHE_SOURCES) && src_rewind(handle) == 0) {
            frame->file = handle;
        } else {
            frame->cached = cache_file(ctx, name, handle);
            src_close(handle);
        }
    }
    frame->name = asm_strndup(ctx, name, std::strlen(name));
    frame->parent = ctx->sources;
    ctx->sources = frame;
    return 0;
}

char *asm_fetch_line(AsmContext *, SourceFrame *frame, int *from_file)
{
    frame->line++;
    // File lines stay with the file's handle until its next line is read.
    *from_file = 0;
    if (frame->file)
        return const_cast<char *>(src_next_line(frame->file));
    if (frame->cached && frame->next_line < frame->cached->count)
        return frame->cached->lines[frame->next_line++];
    return nullptr;
}

void asm_pop_source(AsmContext *ctx)
{
    SourceFrame *frame = ctx->sources;
    if (!frame)
        return;
    if (frame->skip_depth != 0 || frame->if_depth != 0)
        asm_report(ctx, 1, "%s", MSG_MISSING_ENDIF);
    if (frame->recording)
        asm_report(ctx, 1, "%s", MSG_MISSING_ENDM);
    if (frame->file)
        report_unfinished(ctx, frame->file, frame->name);
    src_close(frame->file);
    ctx->sources = frame->parent;
    asm_alloc(ctx, frame->name, 0);
    asm_alloc(ctx, frame, 0);
}

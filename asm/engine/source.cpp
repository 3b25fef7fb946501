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
    handle->path = path;
    handle->stream = stream;
    return handle;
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
    else if (!std::feof(handle->stream))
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
    return new_handle(path, stream);
}

SourceHandle *src_open(const char *name, const SourceHandle *parent, int quoted, const char *mode)
{
    if (std::strcmp(name, STDIN_NAME) == 0)
        return new_handle(nullptr, stdin);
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

char *src_read_line(SourceHandle *handle)
{
    if (!is_stdin(handle))
        return read_text_line(handle->stream);
    if (stdin_cache.position < stdin_cache.count)
        return copy_text(stdin_cache.lines[stdin_cache.position++]);
    char *line = read_text_line(handle->stream);
    if (!line)
        return nullptr;
    line = fit(line);
    stdin_append(line);
    stdin_cache.position++;
    return copy_text(line);
}

int src_rewind(SourceHandle *handle)
{
    if (is_stdin(handle)) {
        stdin_cache.position = 0;
        return 0;
    }
    return std::fseek(handle->stream, 0, SEEK_SET) == 0 ? 0 : 1;
}

void src_close(SourceHandle *handle)
{
    if (!handle)
        return;
    if (handle->stream != stdin)
        std::fclose(handle->stream);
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
    if (frame->file) {
        *from_file = 1;
        return src_read_line(frame->file);
    }
    *from_file = 0;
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

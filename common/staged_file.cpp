// Writing an output file safely (see staged_file.h). A target is found the
// way the system finds it (platform.h: the path as given, links followed
// by the system with its own protections; only where a link leads is then
// asked of the system, for the open file). The temporary file is made
// beside that target with no permission for anybody else from its first
// system call; it gets the target's permission bits (or those of a new
// file under the umask) only when it is complete, never the set-user-ID,
// set-group-ID or sticky bit: the new file belongs to whoever runs the
// program, and those bits would hand that user's rights to whoever owned
// the old one. Every temporary file of the program is remembered in a list
// that the interrupt handler walks, and so is every file made behind a
// dangling link, with its identity: it is removed only while it is still
// that empty file, since another run may have put its output there. The
// list changes only while interrupts are held.
#include "common/staged_file.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/stdio_name.h"

namespace {

// Room kept for the temporary file's own additions to the target's name.
constexpr size_t MAX_TEMP_STEM = 200;
// No permission for the group or others while a temporary file is written.
constexpr PlatMode TEMP_MODE = 0600;
// The bits an output keeps of the file it replaces: read, write and
// execute for the owner, the group and others.
constexpr PlatMode KEPT_MODE = 0777;

// A file that an interrupt removes: a temporary file, or the empty target
// made through a dangling link (a placeholder, with its identity). The
// path is an owned C string.
struct CleanupPath {
    char *path;
    bool placeholder;
    FileId made;
};
std::vector<CleanupPath> cleanup_paths;

void remember(const std::string &path, const FileId *made = nullptr)
{
    char *copy = strdup(path.c_str());
    if (copy)
        cleanup_paths.push_back(CleanupPath{copy, made != nullptr, made ? *made : FileId{}});
}

void forget(const std::string &path)
{
    for (size_t i = 0; i < cleanup_paths.size(); ++i) {
        if (path == cleanup_paths[i].path) {
            std::free(cleanup_paths[i].path);
            cleanup_paths.erase(cleanup_paths.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void report(const StagedFile &file, int error)
{
    errno = error;
    std::perror(file.shown.c_str());
}

// Finds the file the output replaces, as the system would write it: the
// path itself, or where its symbolic links lead. A dangling link gets its
// file made by the system (empty, a placeholder until the output is put in
// place or dropped). kind and mode are what plat_kind_of_path gave for the
// path. False with errno set when the system refuses.
bool find_target(StagedFile *file, const char *path, PlatKind kind, PlatMode mode)
{
    if (kind == PLAT_UNKNOWN)
        return false;
    bool is_link = plat_is_link(path);
    if (kind != PLAT_MISSING) {
        // Replacing the file must be allowed exactly where writing it would be.
        if (!plat_may_write(path))
            return false;
        // Another run's placeholder has no permission bits of anybody's
        // choosing: the output is a new file.
        file->mode = kind == PLAT_PLACEHOLDER ? plat_new_file_mode() : mode & KEPT_MODE;
        if (!is_link) {
            file->target = path;
            return true;
        }
        return plat_link_target(path, &file->target);
    }
    file->mode = plat_new_file_mode();
    if (!is_link) {
        file->target = path;
        return true;
    }
    staged_hold_signals();
    bool fresh = false;
    bool found = plat_create_through_link(path, &file->target, &file->made, &fresh);
    int saved = errno;
    if (fresh) {
        file->placeholder = true;
        remember(file->target, &file->made);
    }
    staged_release_signals();
    errno = saved;
    return found;
}

// Removes the empty file made through a dangling link, if it is still
// that (nothing else has been put there since).
void remove_placeholder(StagedFile *file)
{
    if (!file->placeholder)
        return;
    staged_hold_signals();
    if (plat_is_same_empty_file(file->target.c_str(), file->made))
        plat_remove(file->target.c_str());
    forget(file->target);
    file->placeholder = false;
    staged_release_signals();
}

// A new temporary file beside the target; -1 with errno set.
int create_temp(StagedFile *file)
{
    std::string stem = staged_name_of(file->target).substr(0, MAX_TEMP_STEM);
    std::string prefix = staged_directory_of(file->target) + PLAT_SEPARATOR + "." + stem + "." +
                         std::to_string(plat_process_id());
    for (unsigned n = 0;; ++n) {
        std::string temp = prefix + "." + std::to_string(n) + ".tmp";
        staged_hold_signals();
        int fd = plat_create_exclusive(temp.c_str(), file->mode & TEMP_MODE);
        if (fd >= 0) {
            remember(temp);
            file->temp = temp;
        }
        int saved = errno;
        staged_release_signals();
        errno = saved;
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}

void remove_temp(StagedFile *file)
{
    if (file->temp.empty())
        return;
    staged_hold_signals();
    plat_remove(file->temp.c_str());
    forget(file->temp);
    file->temp.clear();
    staged_release_signals();
}

// A device, a FIFO or a pipe: a write that nobody reads any more fails
// this output alone, while it is open.
bool open_direct(StagedFile *file, const char *path, bool append, bool text)
{
    file->stream = std::fopen(path, append ? (text ? "a" : "ab") : (text ? "w" : "wb"));
    if (!file->stream) {
        std::perror(path);
        return false;
    }
    plat_hold_broken_pipe();
    file->holds_broken_pipe = true;
    return true;
}

// Closes the stream of an output that is not standard output; false when
// the close failed (errno set).
bool close_stream(StagedFile *file)
{
    FILE *stream = file->stream;
    file->stream = nullptr;
    bool closed = std::fclose(stream) == 0;
    if (file->holds_broken_pipe) {
        int saved = errno;
        file->holds_broken_pipe = false;
        plat_release_broken_pipe();
        errno = saved;
    }
    return closed;
}

}  // namespace

bool staged_open(StagedFile *file, const char *path, bool append, bool text)
{
    *file = StagedFile{};
    if (std::strcmp(path, STDIO_NAME) == 0) {
        plat_stdout_text(text);
        file->shown = STDOUT_IN_MESSAGES;
        file->stream = stdout;
        file->is_stdout = true;
        return true;
    }
    plat_on_interrupt(staged_remove_temporaries);
    file->shown = path;
    size_t length = std::strlen(path);
    // Nothing written to a device, a FIFO or a terminal can be read back
    // as what it replaced; a name ending in a separator gets the system's
    // message.
    if (length == 0 || plat_is_separator(path[length - 1]))
        return open_direct(file, path, append, text);
    PlatMode mode = 0;
    PlatKind kind = plat_kind_of_path(path, &mode);
    if (kind == PLAT_OTHER)
        return open_direct(file, path, append, text);
    if (!find_target(file, path, kind, mode)) {
        std::perror(path);
        return false;
    }
    int fd = create_temp(file);
    if (fd < 0) {
        std::perror(path);
        remove_placeholder(file);
        return false;
    }
    if (!append || plat_copy_into(file->target.c_str(), fd))
        file->stream = plat_stream_of(fd, append, text);
    if (!file->stream) {
        int saved = errno;
        plat_close_descriptor(fd);
        remove_temp(file);
        remove_placeholder(file);
        errno = saved;
        std::perror(path);
        return false;
    }
    return true;
}

bool staged_is_temp(const StagedFile &file) { return !file.temp.empty(); }

std::string staged_directory_of(const std::string &path)
{
    const char *separator = plat_last_separator(path.c_str());
    if (!separator)
        return ".";
    size_t at = static_cast<size_t>(separator - path.c_str());
    return path.substr(0, at == 0 ? 1 : at);
}

std::string staged_name_of(const std::string &path)
{
    const char *separator = plat_last_separator(path.c_str());
    return separator ? std::string(separator + 1) : path;
}

void staged_fail(StagedFile *file, int error)
{
    if (file->failed)
        return;
    file->failed = true;
    if (error == 0)
        error = errno != 0 ? errno : EIO;
    report(*file, error);
    // What is written from now on is never kept: give the room back.
    if (file->stream && staged_is_temp(*file))
        (void)plat_truncate(file->stream, 0);
}

bool staged_check(StagedFile *file)
{
    if (file->failed || !file->stream)
        return !file->failed;
    errno = 0;
    if (std::fflush(file->stream) != 0 || std::ferror(file->stream))
        staged_fail(file, errno);
    return !file->failed;
}

bool staged_rewind(StagedFile *file)
{
    if (!staged_check(file))
        return false;
    std::rewind(file->stream);
    return true;
}

bool staged_close(StagedFile *file)
{
    FILE *stream = file->stream;
    if (!stream)
        return !file->failed;
    staged_check(file);
    if (file->is_stdout)
        return !file->failed;
    if (staged_is_temp(*file) && !file->failed) {
        // A rewound file may hold more of an earlier pass beyond this point.
        long length = std::ftell(stream);
        if (length < 0 || !plat_truncate(stream, length) || !plat_set_mode(stream, file->mode))
            staged_fail(file, errno);
    }
    errno = 0;
    if (!close_stream(file))
        staged_fail(file, errno);
    return !file->failed;
}

bool staged_commit(StagedFile *file)
{
    if (!staged_close(file) || !staged_is_temp(*file)) {
        staged_discard(file);
        return !file->failed;
    }
    staged_hold_signals();
    bool placed = plat_replace(file->temp.c_str(), file->target.c_str());
    int saved = errno;
    if (placed) {
        forget(file->temp);
        file->temp.clear();
        if (file->placeholder)
            forget(file->target);
        file->placeholder = false;
    } else {
        file->failed = true;
        remove_temp(file);
        remove_placeholder(file);
        report(*file, saved);
    }
    staged_release_signals();
    return placed;
}

bool staged_commit_last(StagedFile *file)
{
    staged_hold_signals();
    bool placed = staged_commit(file);
    staged_drop_signals();
    return placed;
}

void staged_discard(StagedFile *file)
{
    if (file->stream && !file->is_stdout)
        close_stream(file);
    file->stream = nullptr;
    remove_temp(file);
    remove_placeholder(file);
}

void staged_hold_signals() { plat_hold_interrupts(); }

void staged_release_signals() { plat_release_interrupts(); }

void staged_drop_signals() { plat_drop_interrupts(); }

void staged_remove_temporaries()
{
    for (const CleanupPath &entry : cleanup_paths)
        if (!entry.placeholder || plat_is_same_empty_file(entry.path, entry.made))
            plat_remove(entry.path);
}

bool staged_stdout_id(FileId *id) { return file_id_of_stream(stdout, id); }

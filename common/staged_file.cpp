// Writing an output file safely (see staged_file.h). A target is found the
// way the system finds it: the path as given is handed to stat, access and
// open, which follow symbolic links with the system's own protections (a
// link in a sticky world-writable directory that another user owns is
// refused there); only where a link leads is then asked of the system, for
// the open file. The temporary file is made beside that target with
// O_EXCL and O_NOFOLLOW and with no permission for anybody else from its
// first system call; it gets the target's permission bits (or those of a
// new file under the umask) only when it is complete. Every temporary file
// of the program is remembered in a list that the signal handler walks;
// the list changes only while those signals are held.
#include "common/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/stdio_name.h"

namespace {

// The signals that end a program after its temporary files are removed.
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// Room kept for the temporary file's own additions to the target's name.
constexpr size_t MAX_TEMP_STEM = 200;
// No permission for the group or others while a temporary file is written.
constexpr mode_t TEMP_MODE = 0600;
constexpr mode_t NEW_FILE_MODE = 0666;

// Files that a signal removes: the temporary files, and the empty targets
// made through dangling links. Owned C strings.
std::vector<char *> cleanup_paths;
bool handlers_installed = false;
int hold_depth = 0;
sigset_t held_before;

void on_signal(int signal_number)
{
    for (char *path : cleanup_paths)
        unlink(path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

sigset_t cleanup_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : CLEANUP_SIGNALS)
        sigaddset(&set, signal_number);
    return set;
}

// Installs the handlers once; a signal that the program was started with
// ignored (nohup) stays ignored. A write past a file-size limit fails with
// EFBIG instead of ending the program, like a full disk.
void install_handlers()
{
    if (handlers_installed)
        return;
    handlers_installed = true;
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_mask = cleanup_set();
    for (int signal_number : CLEANUP_SIGNALS) {
        struct sigaction old {};
        if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(signal_number, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

void remember(const std::string &path)
{
    char *copy = strdup(path.c_str());
    if (copy)
        cleanup_paths.push_back(copy);
}

void forget(const std::string &path)
{
    for (size_t i = 0; i < cleanup_paths.size(); ++i) {
        if (path == cleanup_paths[i]) {
            std::free(cleanup_paths[i]);
            cleanup_paths.erase(cleanup_paths.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

mode_t new_file_mode()
{
    static mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return NEW_FILE_MODE & ~mask;
    }();
    return mode;
}

void report(const StagedFile &file, int error)
{
    errno = error;
    std::perror(file.shown.c_str());
}

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where the open file fd (reached through path) lives: as the system names
// it, or else as realpath finds it, taken only when it is the same file.
bool path_of_open_file(int fd, const char *path, std::string &found)
{
    struct stat opened, named;
    if (fstat(fd, &opened) != 0)
        return false;
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    char name[PATH_MAX];
    ssize_t n = readlink(self.c_str(), name, sizeof name - 1);
    if (n > 0 && name[0] == '/') {
        found.assign(name, static_cast<size_t>(n));
        if (stat(found.c_str(), &named) == 0 && same_file(opened, named))
            return true;
    }
    char *real = realpath(path, nullptr);
    if (!real)
        return false;
    found = real;
    std::free(real);
    if (stat(found.c_str(), &named) == 0 && same_file(opened, named))
        return true;
    errno = ENOENT;
    return false;
}

std::string directory_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string name_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Finds the file the output replaces, as the system would write it: the
// path itself, or where its symbolic links lead. A dangling link gets its
// file made by the system (empty, a placeholder until the output is put in
// place or dropped). False with errno set when the system refuses.
bool find_target(StagedFile *file, const char *path)
{
    struct stat st, link_st;
    bool exists = stat(path, &st) == 0;
    if (!exists && errno != ENOENT)
        return false;
    bool is_link = lstat(path, &link_st) == 0 && S_ISLNK(link_st.st_mode);
    if (exists) {
        // Replacing the file must be allowed exactly where writing it would be.
        if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)
            return false;
        file->mode = st.st_mode & 07777;
        if (!is_link) {
            file->target = path;
            return true;
        }
        int fd = open(path, O_PATH | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool found = path_of_open_file(fd, path, file->target);
        int saved = errno;
        close(fd);
        errno = saved;
        return found;
    }
    file->mode = new_file_mode();
    if (!is_link) {
        file->target = path;
        return true;
    }
    staged_hold_signals();
    int fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, TEMP_MODE);
    bool found = fd >= 0 && path_of_open_file(fd, path, file->target);
    int saved = errno;
    if (fd >= 0)
        close(fd);
    if (found) {
        file->placeholder = true;
        remember(file->target);
    } else if (fd >= 0) {
        // Made but not to be found again: nothing is left there by name.
        saved = EINVAL;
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
    struct stat st;
    staged_hold_signals();
    if (lstat(file->target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        unlink(file->target.c_str());
    forget(file->target);
    file->placeholder = false;
    staged_release_signals();
}

// A new temporary file beside the target; -1 with errno set.
int create_temp(StagedFile *file)
{
    std::string stem = name_of(file->target).substr(0, MAX_TEMP_STEM);
    std::string prefix = directory_of(file->target) + "/." + stem + "." + std::to_string(getpid());
    for (unsigned n = 0;; ++n) {
        std::string temp = prefix + "." + std::to_string(n) + ".tmp";
        staged_hold_signals();
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      file->mode & TEMP_MODE);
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
    unlink(file->temp.c_str());
    forget(file->temp);
    file->temp.clear();
    staged_release_signals();
}

// Copies what is at the target into the new temporary file, for an output
// that adds to it.
bool copy_contents(const StagedFile &file, int fd)
{
    int in = open(file.target.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno == ENOENT;
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(fd, buffer + done, static_cast<size_t>(n - done));
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        if (!ok)
            break;
    }
    int saved = errno;
    close(in);
    errno = saved;
    return ok;
}

bool open_direct(StagedFile *file, const char *path, bool append)
{
    file->stream = std::fopen(path, append ? "ab" : "wb");
    if (!file->stream) {
        std::perror(path);
        return false;
    }
    return true;
}

// Moves the temporary file to the target's name. A regular file already
// there is swapped with the temporary file in one step and then removed:
// renaming over it would make the file system write the new file's blocks
// out at once, which costs far more than a whole run on a small program.
// Where the swap is not to be had, a plain rename does the same.
bool put_in_place(const StagedFile &file)
{
#ifdef RENAME_EXCHANGE
    struct stat st;
    if (lstat(file.target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        renameat2(AT_FDCWD, file.temp.c_str(), AT_FDCWD, file.target.c_str(), RENAME_EXCHANGE) ==
            0) {
        unlink(file.temp.c_str());
        return true;
    }
#endif
    return std::rename(file.temp.c_str(), file.target.c_str()) == 0;
}

}  // namespace

bool staged_open(StagedFile *file, const char *path, bool append)
{
    *file = StagedFile{};
    if (std::strcmp(path, STDIO_NAME) == 0) {
        file->shown = STDOUT_IN_MESSAGES;
        file->stream = stdout;
        file->is_stdout = true;
        return true;
    }
    install_handlers();
    file->shown = path;
    size_t length = std::strlen(path);
    struct stat st;
    // Nothing written to a device, a FIFO or a terminal can be read back
    // as what it replaced; a name ending in '/' gets the system's message.
    if (length == 0 || path[length - 1] == '/' || (stat(path, &st) == 0 && !S_ISREG(st.st_mode)))
        return open_direct(file, path, append);
    if (!find_target(file, path)) {
        std::perror(path);
        return false;
    }
    int fd = create_temp(file);
    if (fd < 0) {
        std::perror(path);
        remove_placeholder(file);
        return false;
    }
    if (!append || copy_contents(*file, fd))
        file->stream = fdopen(fd, append ? "ab" : "wb");
    if (!file->stream) {
        int saved = errno;
        close(fd);
        remove_temp(file);
        remove_placeholder(file);
        errno = saved;
        std::perror(path);
        return false;
    }
    return true;
}

bool staged_is_temp(const StagedFile &file) { return !file.temp.empty(); }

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
        (void)ftruncate(fileno(file->stream), 0);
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
    file->stream = nullptr;
    if (staged_is_temp(*file) && !file->failed) {
        // A rewound file may hold more of an earlier pass beyond this point.
        long length = std::ftell(stream);
        int fd = fileno(stream);
        if (length < 0 || ftruncate(fd, static_cast<off_t>(length)) != 0 ||
            fchmod(fd, file->mode) != 0)
            staged_fail(file, errno);
    }
    errno = 0;
    if (std::fclose(stream) != 0)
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
    bool placed = put_in_place(*file);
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

void staged_discard(StagedFile *file)
{
    if (file->stream && !file->is_stdout)
        std::fclose(file->stream);
    file->stream = nullptr;
    remove_temp(file);
    remove_placeholder(file);
}

void staged_hold_signals()
{
    if (hold_depth++ == 0) {
        sigset_t set = cleanup_set();
        sigprocmask(SIG_BLOCK, &set, &held_before);
    }
}

void staged_release_signals()
{
    if (--hold_depth == 0)
        sigprocmask(SIG_SETMASK, &held_before, nullptr);
}

bool staged_stdout_id(FileId *id) { return file_id_of_stream(stdout, id); }

// The POSIX side of the platform interface (platform.h), and file identity
// (fileid.h) by device and inode. '/' is the one separator. An output is
// staged with the system's own protections: the path as given is handed to
// stat, access and open, which follow symbolic links (a link in a sticky
// world-writable directory that another user owns is refused there); only
// where a link leads is then asked of the system, for the open file. A
// temporary file is made with O_EXCL and O_NOFOLLOW and no permission for
// anybody else; the file made behind a dangling link is marked with the
// sticky bit, which means nothing on a regular file here, while it stays
// empty. Interrupts are SIGINT, SIGTERM, SIGHUP and SIGPIPE, held with the
// signal mask, and dropped by setting them to be ignored; SIGXFSZ is
// ignored, so that a file-size limit fails a write like a full disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "common/fileid.h"
#include "common/platform.h"

namespace {

// The signals that end a program after its cleanup.
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr mode_t NEW_FILE_MODE = 0666;
// The file made behind a dangling link: the owner's alone, and marked.
constexpr mode_t PLACEHOLDER_MODE = 0600;
constexpr mode_t PLACEHOLDER_MARK = S_ISVTX;
#ifdef __EMSCRIPTEN__
// A WebAssembly process has no parent to hand it a umask: emscripten starts
// it with 0777, which would give every new output no permission at all
// (unreadable in the page's files, and on a real file system too). Such a
// process takes the usual mask instead.
constexpr mode_t STARTING_UMASK = 022;
#endif

void (*interrupt_cleanup)() = nullptr;
int hold_depth = 0;
sigset_t held_before;
// The signals the program was started with ignored (nohup): they stay so.
bool ignored_from_start[sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0]];
bool interrupts_dropped = false;
int broken_pipe_depth = 0;
struct sigaction broken_pipe_before;

void on_signal(int signal_number)
{
    interrupt_cleanup();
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

bool id_of_stat(const struct stat &st, FileId *id)
{
    if (!S_ISREG(st.st_mode))
        return false;
    *id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

struct sigaction action_of(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = cleanup_set();
    return action;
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

}  // namespace

bool file_id_of_path(const char *path, FileId *id)
{
    struct stat st;
    return stat(path, &st) == 0 && id_of_stat(st, id);
}

bool file_id_of_stream(FILE *stream, FileId *id)
{
    struct stat st;
    return fstat(fileno(stream), &st) == 0 && id_of_stat(st, id);
}

void plat_arguments(int *, char ***) {}

void plat_console_utf8() {}

const char PLAT_SEPARATOR = '/';

bool plat_is_separator(char c) { return c == '/'; }

bool plat_is_absolute(const char *name) { return name[0] == '/'; }

const char *plat_last_separator(const char *path) { return std::strrchr(path, '/'); }

bool plat_canonical_directory(const std::string &directory, std::string *canonical)
{
    char *real = realpath(directory.c_str(), nullptr);
    if (!real)
        return false;
    *canonical = real;
    std::free(real);
    return true;
}

PlatKind plat_kind_of_path(const char *path, PlatMode *mode)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return errno == ENOENT ? PLAT_MISSING : PLAT_UNKNOWN;
    *mode = st.st_mode & 07777;
    if (!S_ISREG(st.st_mode))
        return PLAT_OTHER;
    return st.st_size == 0 && (st.st_mode & PLACEHOLDER_MARK) ? PLAT_PLACEHOLDER : PLAT_REGULAR;
}

bool plat_regular_size(FILE *stream, uint64_t *size)
{
    struct stat st;
    if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

int plat_keep_open(FILE *stream) { return fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0); }

void plat_close_kept(int kept) { close(kept); }

bool plat_is_link(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool plat_may_write(const char *path) { return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0; }

bool plat_link_target(const char *path, std::string *target)
{
    int fd = open(path, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool found = path_of_open_file(fd, path, *target);
    int saved = errno;
    close(fd);
    errno = saved;
    return found;
}

bool plat_create_through_link(const char *path, std::string *target, FileId *made, bool *fresh)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, PLACEHOLDER_MODE);
    struct stat st;
    bool found = fd >= 0 && fstat(fd, &st) == 0 && id_of_stat(st, made) &&
                 path_of_open_file(fd, path, *target);
    // A file that another program put there since the link was looked at
    // is not this one's to mark or remove. Without its mark (a file system
    // that keeps no sticky bit on files) the file made is only an empty
    // file of mode 0600.
    *fresh = found && st.st_size == 0 && !(st.st_mode & PLACEHOLDER_MARK);
    if (*fresh)
        (void)fchmod(fd, PLACEHOLDER_MODE | PLACEHOLDER_MARK);
    int saved = errno;
    if (fd >= 0)
        close(fd);
    // Made but not to be found again: nothing is left there by name.
    errno = fd >= 0 && !found ? EINVAL : saved;
    return found;
}

PlatMode plat_new_file_mode()
{
    static mode_t mode = [] {
#ifdef __EMSCRIPTEN__
        umask(STARTING_UMASK);
#endif
        mode_t mask = umask(0);
        umask(mask);
        return NEW_FILE_MODE & ~mask;
    }();
    return mode;
}

unsigned long plat_process_id() { return static_cast<unsigned long>(getpid()); }

int plat_create_exclusive(const char *path, PlatMode mode)
{
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool plat_copy_into(const char *path, int fd)
{
    int in = open(path, O_RDONLY | O_CLOEXEC);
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

FILE *plat_stream_of(int fd, bool append, bool) { return fdopen(fd, append ? "ab" : "wb"); }

void plat_close_descriptor(int fd) { close(fd); }

bool plat_truncate(FILE *stream, long long length)
{
    return ftruncate(fileno(stream), static_cast<off_t>(length)) == 0;
}

bool plat_set_mode(FILE *stream, PlatMode mode) { return fchmod(fileno(stream), mode) == 0; }

bool plat_is_same_empty_file(const char *path, const FileId &made)
{
    struct stat st;
    FileId id;
    return lstat(path, &st) == 0 && id_of_stat(st, &id) && file_id_equal(id, made) &&
           st.st_size == 0;
}

void plat_remove(const char *path) { unlink(path); }

// A regular file already there is swapped with the temporary file in one
// step and then removed: renaming over it would make the file system write
// the new file's blocks out at once, which costs far more than a whole run
// on a small program. Where the swap is not to be had, a plain rename does
// the same.
bool plat_replace(const char *temp, const char *target)
{
#ifdef RENAME_EXCHANGE
    struct stat st;
    if (lstat(target, &st) == 0 && S_ISREG(st.st_mode) &&
        renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
        unlink(temp);
        return true;
    }
#endif
    return std::rename(temp, target) == 0;
}

void plat_stdout_text(bool) {}

// A signal that the program was started with ignored (nohup) stays ignored.
void plat_on_interrupt(void (*cleanup)())
{
    if (interrupt_cleanup && !interrupts_dropped)
        return;
    bool first = !interrupt_cleanup;
    interrupt_cleanup = cleanup;
    interrupts_dropped = false;
    struct sigaction action = action_of(on_signal);
    for (size_t i = 0; i < sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0]; ++i) {
        int signal_number = CLEANUP_SIGNALS[i];
        struct sigaction old {};
        if (first)
            ignored_from_start[i] =
                sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
        if (ignored_from_start[i])
            continue;
        // While a broken pipe is held, SIGPIPE gets the handler at its end.
        if (signal_number == SIGPIPE && broken_pipe_depth > 0)
            broken_pipe_before = action;
        else
            sigaction(signal_number, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

void plat_hold_interrupts()
{
    if (hold_depth++ == 0) {
        sigset_t set = cleanup_set();
        sigprocmask(SIG_BLOCK, &set, &held_before);
    }
}

void plat_release_interrupts()
{
    if (--hold_depth == 0)
        sigprocmask(SIG_SETMASK, &held_before, nullptr);
}

// Setting a signal to be ignored discards it where it waits.
void plat_drop_interrupts()
{
    struct sigaction ignore = action_of(SIG_IGN);
    for (int signal_number : CLEANUP_SIGNALS)
        sigaction(signal_number, &ignore, nullptr);
    interrupts_dropped = true;
    plat_release_interrupts();
}

void plat_hold_broken_pipe()
{
    if (broken_pipe_depth++ > 0)
        return;
    struct sigaction ignore = action_of(SIG_IGN);
    sigaction(SIGPIPE, &ignore, &broken_pipe_before);
}

// A SIGPIPE that waits while interrupts are held came from such a write:
// setting SIGPIPE to be ignored once more discards it before the handler
// is back.
void plat_release_broken_pipe()
{
    if (--broken_pipe_depth > 0)
        return;
    struct sigaction ignore = action_of(SIG_IGN);
    sigaction(SIGPIPE, &ignore, nullptr);
    if (!interrupts_dropped)
        sigaction(SIGPIPE, &broken_pipe_before, nullptr);
}

FILE *plat_scratch_stream() { return std::tmpfile(); }

bool plat_is_terminal(FILE *stream) { return isatty(fileno(stream)) == 1; }

// The POSIX side of the platform interface (platform.h), and file identity
// (fileid.h) by device and inode. '/' is the one separator. An output is
// staged with the system's own protections: the path as given is handed to
// stat, access and open, which follow symbolic links (a link in a sticky
// world-writable directory that another user owns is refused there); only
// where a link leads is then asked of the system, for the open file. A
// temporary file is made with O_EXCL and O_NOFOLLOW and no permission for
// anybody else. Interrupts are SIGINT, SIGTERM, SIGHUP and SIGPIPE, held
// with the signal mask; SIGXFSZ is ignored, so that a file-size limit fails
// a write like a full disk.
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

void (*interrupt_cleanup)() = nullptr;
int hold_depth = 0;
sigset_t held_before;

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
    return S_ISREG(st.st_mode) ? PLAT_REGULAR : PLAT_OTHER;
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

bool plat_create_through_link(const char *path, std::string *target)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0600);
    bool found = fd >= 0 && path_of_open_file(fd, path, *target);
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

bool plat_is_empty_file(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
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
    if (interrupt_cleanup)
        return;
    interrupt_cleanup = cleanup;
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

FILE *plat_scratch_stream() { return std::tmpfile(); }

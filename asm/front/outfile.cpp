// Output files of a run and how they reach their paths. "-" is standard
// output, and a path that names something other than a regular file (a
// device such as /dev/null, a FIFO) is opened and written as it is. Every
// other output is written to a new temporary file beside its target (beside
// the file a symbolic link leads to, with the target's permission bits) and
// renamed into place by finish_outputs once the whole run is done. Until
// then the target keeps its old contents, so a later version that includes
// it still reads what the run started with; at the end no output replaces a
// file that the run read, and no two outputs of the run share one file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asm/engine/engine.h"
#include "asm/front/front.h"
#include "common/fileid.h"
#include "common/stdio_name.h"

namespace {

constexpr const char *MSG_IS_INPUT = "%s: is an input of this run; %s not written\n";
constexpr const char *MSG_HELD = "%s: already holds the %s; %s not written\n";

// Names of the output kinds in messages, by OutputKind.
constexpr const char *KIND_NAMES[] = {"listing", "export file", "raw image", "program file",
                                      "typing text"};
static_assert(sizeof KIND_NAMES / sizeof KIND_NAMES[0] == OUTPUT_TEXT + 1,
              "one name per output kind");

// Symbolic links followed before a loop is assumed (as the system does).
constexpr int MAX_LINKS = 40;
// Room kept for the temporary file's own additions to the target's name.
constexpr size_t MAX_TEMP_STEM = 200;

// One output written to a temporary file during the run.
struct StagedOutput {
    OutputKind kind;
    std::string version;  // empty for the typing text
    std::string shown;    // the path as given, for messages
    std::string target;   // the file to be replaced, symbolic links followed
    std::string key;      // the target's directory, made canonical, and name
    bool existed;         // the target existed when the output was opened
    FileId id;            // its identity then, when it was a regular file
    std::string temp;
    FILE *stream;  // open, or null
    bool dropped;  // not written completely: the target stays as it was
};

std::vector<StagedOutput> staged;
bool refused = false;

std::string describe(OutputKind kind, const std::string &version)
{
    std::string text = KIND_NAMES[kind];
    if (!version.empty())
        text += " for " + version;
    return text;
}

// Follows symbolic links from path to the file they lead to (which need
// not exist). False with errno set when a link cannot be read or the links
// loop.
bool follow_links(const std::string &path, std::string &target)
{
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (hops == MAX_LINKS) {
            errno = ELOOP;
            return false;
        }
        std::string link(static_cast<size_t>(st.st_size) + 1, '\0');
        ssize_t n = readlink(target.c_str(), link.data(), link.size());
        if (n < 0)
            return false;
        link.resize(static_cast<size_t>(n));
        size_t slash = target.rfind('/');
        if (link.empty() || link[0] == '/' || slash == std::string::npos)
            target = link;
        else
            target = target.substr(0, slash + 1) + link;
    }
}

// The directory part of a path ("." when there is none) and its last name.
void split_path(const std::string &path, std::string &dir, std::string &name)
{
    size_t slash = path.rfind('/');
    name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (slash == std::string::npos)
        dir = std::string(".");
    else
        dir = path.substr(0, slash == 0 ? 1 : slash);
}

StagedOutput *find_stream(const FILE *stream)
{
    for (StagedOutput &entry : staged)
        if (entry.stream && entry.stream == stream)
            return &entry;
    return nullptr;
}

// Refuses an output whose target the run has read. True when refused.
bool refuse_if_input(const char *shown, const std::string &target, OutputKind kind,
                     const std::string &version)
{
    FileId id;
    if (!file_id_of_path(target.c_str(), &id) || !src_is_input(id))
        return false;
    std::fprintf(stderr, MSG_IS_INPUT, shown, describe(kind, version).c_str());
    refused = true;
    return true;
}

// Copies the target's bytes into the new temporary file, for an output
// that appends to what is there.
bool copy_contents(const std::string &from, int fd)
{
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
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

// A new temporary file in dir for the target name; -1 with errno set.
int create_temp(const std::string &dir, const std::string &name, std::string &temp)
{
    std::string stem = name.substr(0, MAX_TEMP_STEM);
    for (unsigned n = 0;; ++n) {
        temp =
            dir + "/." + stem + "." + std::to_string(getpid()) + "." + std::to_string(n) + ".tmp";
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}

// Cuts a temporary file to what has been written through its stream and
// closes it. Like every listing write, a failure here goes unreported.
void close_staged(StagedOutput &entry)
{
    FILE *stream = entry.stream;
    entry.stream = nullptr;
    long length = std::fflush(stream) == 0 ? std::ftell(stream) : -1;
    if (length >= 0)
        (void)ftruncate(fileno(stream), static_cast<off_t>(length));
    std::fclose(stream);
}

void drop(StagedOutput &entry)
{
    entry.dropped = true;
    std::remove(entry.temp.c_str());
}

// Moves the temporary file to the target's name. A regular file already
// there is swapped with the temporary file in one step and then removed:
// renaming over it would make the file system write the new file's blocks
// out at once, which costs far more than the run's whole work on a small
// program. Where the swap is not to be had, a plain rename does the same.
bool put_in_place(const StagedOutput &entry)
{
#ifdef RENAME_EXCHANGE
    struct stat st;
    if (lstat(entry.target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        renameat2(AT_FDCWD, entry.temp.c_str(), AT_FDCWD, entry.target.c_str(), RENAME_EXCHANGE) ==
            0) {
        std::remove(entry.temp.c_str());
        return true;
    }
#endif
    return std::rename(entry.temp.c_str(), entry.target.c_str()) == 0;
}

}  // namespace

FILE *open_output(const char *path, const char *mode, OutputKind kind, const char *version)
{
    if (std::strcmp(path, STDIO_NAME) == 0)
        return stdout;
    std::string version_text = version ? version : "";
    struct stat st;
    bool special = stat(path, &st) == 0 && !S_ISREG(st.st_mode);
    size_t length = std::strlen(path);
    if (special || length == 0 || path[length - 1] == '/') {
        // Written as it is: nothing there can be an input read back later.
        FILE *stream = std::fopen(path, mode);
        if (!stream)
            std::perror(path);
        return stream;
    }

    std::string target, dir, name;
    if (!follow_links(path, target)) {
        std::perror(path);
        return nullptr;
    }
    split_path(target, dir, name);
    char *canonical = realpath(dir.c_str(), nullptr);
    if (!canonical) {
        std::perror(path);
        return nullptr;
    }
    std::string key = std::string(canonical) + "/" + name;
    std::free(canonical);
    bool existed = stat(target.c_str(), &st) == 0;
    FileId id{existed ? st.st_dev : 0, existed ? st.st_ino : 0};

    if (refuse_if_input(path, target, kind, version_text))
        return nullptr;
    for (StagedOutput &entry : staged) {
        bool same = entry.key == key || (existed && entry.existed && file_id_equal(entry.id, id));
        if (!same)
            continue;
        if (entry.kind != kind || entry.version != version_text) {
            std::fprintf(stderr, MSG_HELD, path, describe(entry.kind, entry.version).c_str(),
                         describe(kind, version_text).c_str());
            refused = true;
            return nullptr;
        }
        // The same output again, such as the typing text's next block.
        if (entry.stream)
            close_staged(entry);
        entry.stream = std::fopen(entry.temp.c_str(), mode);
        if (!entry.stream)
            std::perror(path);
        entry.dropped = false;
        return entry.stream;
    }

    // Replacing the file must be allowed exactly where writing it would be.
    if (existed && access(target.c_str(), W_OK) != 0) {
        std::perror(path);
        return nullptr;
    }
    StagedOutput entry{kind,    version_text, path,          target,  key,
                       existed, id,           std::string(), nullptr, false};
    int fd = create_temp(dir, name, entry.temp);
    if (fd < 0) {
        std::perror(path);
        return nullptr;
    }
    bool append = mode[0] == 'a';
    bool ready = (!existed || fchmod(fd, st.st_mode & 07777) == 0) &&
                 (!existed || !append || copy_contents(target, fd));
    entry.stream = ready ? fdopen(fd, append ? "ab" : "wb") : nullptr;
    if (!entry.stream) {
        int saved = errno;
        close(fd);
        std::remove(entry.temp.c_str());
        errno = saved;
        std::perror(path);
        return nullptr;
    }
    staged.push_back(entry);
    return entry.stream;
}

bool output_is_staged(const FILE *stream) { return find_stream(stream) != nullptr; }

void end_output(FILE *stream)
{
    if (!stream || stream == stdout)
        return;
    if (StagedOutput *entry = find_stream(stream))
        close_staged(*entry);
    else
        std::fclose(stream);
}

bool close_output(FILE *stream, const char *path, bool ok)
{
    StagedOutput *entry = find_stream(stream);
    ok = !std::ferror(stream) && ok;
    if (stream == stdout)
        ok = std::fflush(stream) == 0 && ok;
    else
        ok = std::fclose(stream) == 0 && ok;
    if (entry) {
        entry->stream = nullptr;
        // A file not written completely never replaces what is at its path.
        if (!ok)
            drop(*entry);
    }
    if (!ok)
        std::perror(std::strcmp(path, STDIO_NAME) == 0 ? STDOUT_IN_MESSAGES : path);
    return ok;
}

bool finish_outputs()
{
    bool ok = !refused;
    for (StagedOutput &entry : staged) {
        if (entry.stream)
            close_staged(entry);
        if (entry.dropped)
            continue;
        // Files included by a later version become known only now.
        if (refuse_if_input(entry.shown.c_str(), entry.target, entry.kind, entry.version)) {
            drop(entry);
            ok = false;
            continue;
        }
        if (!put_in_place(entry)) {
            std::perror(entry.shown.c_str());
            drop(entry);
            ok = false;
        }
    }
    staged.clear();
    refused = false;
    return ok;
}

// The Windows side of the platform interface (platform.h), and file
// identity (fileid.h) by volume serial number and file index. '\' and '/'
// both separate, '\' is written between a directory and a name, and a name
// is absolute when it begins with a separator or a drive letter, ':' and a
// separator. There are no symbolic links to follow by hand and no modes
// beyond read-only: a temporary file is made with CREATE_NEW and shared
// with nobody while it is written, but for being deleted, so that the
// interrupt handler can remove it while it is open (the system takes it
// away when it is closed, as the program ends), and put in place with
// MoveFileEx (the one step in which Windows replaces a file). Interrupts
// are the console's Ctrl+C, Ctrl+Break, close, log-off and shut-down
// events, held with a critical section that the handler's thread must
// enter; dropped, they are handled by doing nothing. Standard input
// and output carry bytes unchanged (binary mode) unless a text output is
// written to standard output. File names are UTF-8 throughout: the
// programs carry a manifest that makes UTF-8 their code page, so that the
// command line and every narrow file call are UTF-8; the calls made here
// convert to the wide-character API themselves. The console shows that
// UTF-8 as it is: its output code page is UTF-8 while a program runs.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h, whose types it uses
#include <shellapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/fileid.h"
#include "common/platform.h"

namespace {

void (*interrupt_cleanup)() = nullptr;
CRITICAL_SECTION hold_section;
bool interrupts_dropped = false;  // changed and read in the section

// Standard input and output carry bytes as they are from the start.
const bool binary_streams = [] {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    InitializeCriticalSection(&hold_section);
    return true;
}();

std::wstring wide(const char *text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring result(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), n);
    result.resize(static_cast<size_t>(n - 1));
    return result;
}

std::string narrow(const wchar_t *text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string result(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), n, nullptr, nullptr);
    result.resize(static_cast<size_t>(n - 1));
    return result;
}

// errno for the last Windows error, as the C library maps the common ones.
int errno_of_last_error()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_NAME: return EINVAL;
    default: return EIO;
    }
}

bool id_of_handle(HANDLE handle, FileId *id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    *id = FileId{info.dwVolumeSerialNumber,
                 (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

HANDLE handle_of(FILE *stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

BOOL WINAPI on_console_event(DWORD)
{
    // Waits for a held step to end; the program ends right after, so the
    // section is never left, unless the event is dropped: then the program
    // goes on to its own end.
    EnterCriticalSection(&hold_section);
    if (interrupts_dropped) {
        LeaveCriticalSection(&hold_section);
        return TRUE;
    }
    interrupt_cleanup();
    return FALSE;
}

}  // namespace

bool file_id_of_path(const char *path, FileId *id)
{
    HANDLE handle =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool found = id_of_handle(handle, id);
    CloseHandle(handle);
    return found;
}

bool file_id_of_stream(FILE *stream, FileId *id) { return id_of_handle(handle_of(stream), id); }

void plat_arguments(int *argc, char ***argv)
{
    static std::vector<std::string> texts;
    static std::vector<char *> pointers;
    int n = 0;
    wchar_t **wide_args = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide_args || n < 1)
        return;
    for (int i = 0; i < n; ++i)
        texts.push_back(narrow(wide_args[i]));
    LocalFree(wide_args);
    std::string &name = texts[0];
    if (const char *separator = plat_last_separator(name.c_str()))
        name.erase(0, static_cast<size_t>(separator - name.c_str()) + 1);
    if (name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".exe") == 0)
        name.resize(name.size() - 4);
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    *argc = n;
    *argv = pointers.data();
}

namespace {

// The console's output code page before plat_console_utf8, to give back;
// 0 while it is unchanged.
UINT console_code_page = 0;

void restore_console_code_page()
{
    if (console_code_page)
        SetConsoleOutputCP(console_code_page);
}

// Ctrl+C and the other console events end the program without its exit
// handlers: the code page is given back first, and the event goes on to
// the next handler.
BOOL WINAPI restore_console_code_page_on_event(DWORD)
{
    restore_console_code_page();
    return FALSE;
}

bool is_console(FILE *stream)
{
    DWORD mode = 0;
    return GetConsoleMode(handle_of(stream), &mode) != 0;
}

}  // namespace

void plat_console_utf8()
{
    UINT current = GetConsoleOutputCP();  // 0: no console
    if (current == 0)
        return;
    // Each write reaches the console whole and as bytes, so that no
    // character's UTF-8 is split between two writes (the C library writes
    // an unbuffered console stream byte by byte otherwise) nor translated
    // by a text mode.
    if (is_console(stdout))
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (is_console(stderr))
        _setmode(_fileno(stderr), _O_BINARY);
    if (console_code_page || current == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8))
        return;
    console_code_page = current;
    std::atexit(restore_console_code_page);
    SetConsoleCtrlHandler(restore_console_code_page_on_event, TRUE);
}

const char PLAT_SEPARATOR = '\\';

bool plat_is_separator(char c) { return c == '\\' || c == '/'; }

bool plat_is_absolute(const char *name)
{
    return plat_is_separator(name[0]) ||
           (plat_has_drive_letter(name) && plat_is_separator(name[2]));
}

const char *plat_last_separator(const char *path)
{
    const char *last = nullptr;
    for (const char *p = path; *p; ++p)
        if (plat_is_separator(*p))
            last = p;
    return last;
}

bool plat_canonical_directory(const std::string &directory, std::string *canonical)
{
    std::wstring name = wide(directory.c_str());
    DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return false;
    std::vector<wchar_t> full(n);
    if (GetFullPathNameW(name.c_str(), n, full.data(), nullptr) == 0)
        return false;
    DWORD attributes = GetFileAttributesW(full.data());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // Names differing only in case are one file on Windows.
    CharLowerW(full.data());
    *canonical = narrow(full.data());
    while (canonical->size() > 3 && plat_is_separator(canonical->back()))
        canonical->pop_back();
    return true;
}

PlatKind plat_kind_of_path(const char *path, PlatMode *mode)
{
    std::wstring name = wide(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return PLAT_MISSING;
        // A device such as NUL or CON has no attributes to read.
        HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            SetLastError(error);
            errno = errno_of_last_error();
            return PLAT_UNKNOWN;
        }
        CloseHandle(handle);
        return PLAT_OTHER;
    }
    *mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PLAT_OTHER;
    HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return PLAT_REGULAR;
    DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_DISK ? PLAT_REGULAR : PLAT_OTHER;
}

bool plat_regular_size(FILE *stream, uint64_t *size)
{
    HANDLE handle = handle_of(stream);
    LARGE_INTEGER length;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileSizeEx(handle, &length))
        return false;
    *size = static_cast<uint64_t>(length.QuadPart);
    return true;
}

int plat_keep_open(FILE *stream) { return _dup(_fileno(stream)); }

void plat_close_kept(int kept) { _close(kept); }

bool plat_is_link(const char *) { return false; }

bool plat_may_write(const char *path)
{
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        errno = EACCES;
        return false;
    }
    return true;
}

bool plat_link_target(const char *, std::string *)
{
    errno = EINVAL;
    return false;
}

bool plat_create_through_link(const char *, std::string *, FileId *, bool *)
{
    errno = EINVAL;
    return false;
}

PlatMode plat_new_file_mode() { return 0666; }

unsigned long plat_process_id() { return GetCurrentProcessId(); }

int plat_create_exclusive(const char *path, PlatMode)
{
    HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of_last_error();
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

bool plat_copy_into(const char *path, int fd)
{
    FILE *in = _wfopen(wide(path).c_str(), L"rb");
    if (!in)
        return errno == ENOENT;
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n == 0) {
            ok = !std::ferror(in);
            break;
        }
        for (size_t done = 0; ok && done < n;) {
            int w = _write(fd, buffer + done, static_cast<unsigned>(n - done));
            ok = w > 0;
            done += w > 0 ? static_cast<size_t>(w) : 0;
        }
        if (!ok)
            break;
    }
    int saved = errno;
    std::fclose(in);
    errno = saved;
    return ok;
}

FILE *plat_stream_of(int fd, bool append, bool text)
{
    _setmode(fd, text ? _O_TEXT : _O_BINARY);
    return _fdopen(fd, append ? (text ? "a" : "ab") : (text ? "w" : "wb"));
}

void plat_close_descriptor(int fd) { _close(fd); }

bool plat_truncate(FILE *stream, long long length)
{
    return _chsize_s(_fileno(stream), length) == 0;
}

bool plat_set_mode(FILE *stream, PlatMode mode)
{
    // Windows keeps no mode bits but read-only, and an output never needs
    // it: a read-only file is refused before it would be replaced
    // (plat_may_write), and a new file is writable.
    (void)stream;
    (void)mode;
    return true;
}

bool plat_is_same_empty_file(const char *path, const FileId &made)
{
    HANDLE handle =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FileId id;
    LARGE_INTEGER length;
    bool same = id_of_handle(handle, &id) && file_id_equal(id, made) &&
                GetFileSizeEx(handle, &length) && length.QuadPart == 0;
    CloseHandle(handle);
    return same;
}

void plat_remove(const char *path) { DeleteFileW(wide(path).c_str()); }

bool plat_replace(const char *temp, const char *target)
{
    if (MoveFileExW(wide(temp).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    errno = errno_of_last_error();
    return false;
}

void plat_stdout_text(bool text)
{
    std::fflush(stdout);
    _setmode(_fileno(stdout), text ? _O_TEXT : _O_BINARY);
}

void plat_on_interrupt(void (*cleanup)())
{
    EnterCriticalSection(&hold_section);
    bool first = !interrupt_cleanup;
    interrupt_cleanup = cleanup;
    interrupts_dropped = false;
    LeaveCriticalSection(&hold_section);
    if (first)
        SetConsoleCtrlHandler(on_console_event, TRUE);
}

void plat_hold_interrupts() { EnterCriticalSection(&hold_section); }

void plat_release_interrupts() { LeaveCriticalSection(&hold_section); }

void plat_drop_interrupts()
{
    interrupts_dropped = true;
    LeaveCriticalSection(&hold_section);
}

void plat_hold_broken_pipe() {}

void plat_release_broken_pipe() {}

// In the user's temporary directory (tmpfile would use the root of the
// drive, which a user may not write), removed by the system when closed.
FILE *plat_scratch_stream()
{
    wchar_t directory[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, directory);
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(directory, L"qrn", 0, name) == 0) {
        errno = EACCES;
        return nullptr;
    }
    HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        errno = EACCES;
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE *stream = _fdopen(fd, "w+b");
    if (!stream)
        _close(fd);
    return stream;
}

bool plat_is_terminal(FILE *stream) { return _isatty(_fileno(stream)) != 0; }

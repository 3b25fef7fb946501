// What differs between the systems the programs run on, behind one small
// interface: path rules, file identity, the system calls that stage and
// replace an output, and the handling of interrupts. The build chooses one
// side: platform_posix.cpp or platform_windows.cpp. Everything else in the
// programs is written once, for both.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/fileid.h"

// Permission bits of a file (POSIX modes; Windows keeps only what it can).
using PlatMode = unsigned;

// The command line as the program's main gets it, made the same on every
// system: on Windows read through the wide-character API as UTF-8, and the
// program named by its bare name ("quarn", not "C:\bin\quarn.exe"), as a
// user typed it. Unchanged on POSIX.
void plat_arguments(int *argc, char ***argv);

// Text written to the console shows as the UTF-8 it is (key names such as
// "→", file names beyond ASCII): on Windows the console's output code page
// is UTF-8 while the program runs, and the one it had is given back when
// the program ends, at exit or on Ctrl+C. Nothing changes without a
// console, nor on POSIX. Every program calls it first.
void plat_console_utf8();
// Whether a stream is a terminal (a console on Windows), where a person
// types, rather than a file or a pipe.
bool plat_is_terminal(FILE *stream);

// Paths. A name is absolute when it begins with a separator (on Windows
// also with a drive letter, ':' and a separator); PLAT_SEPARATOR is what is
// written between a directory and a name.
extern const char PLAT_SEPARATOR;
bool plat_is_separator(char c);
bool plat_is_absolute(const char *name);
// The last separator in path, or null when there is none.
const char *plat_last_separator(const char *path);
// Whether name begins with a drive letter and ':' (a Windows form).
inline bool plat_has_drive_letter(const char *name)
{
    char c = name[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && name[1] == ':';
}
// The canonical form of an existing directory; false when it has none.
bool plat_canonical_directory(const std::string &directory, std::string *canonical);

// What is at a path, links followed. PLAT_PLACEHOLDER is a file that
// plat_create_through_link made, still empty and marked as such: a run
// that writes through the same dangling link now, or one that was ended
// by force, made it, and it is nobody's file yet.
enum PlatKind { PLAT_MISSING, PLAT_REGULAR, PLAT_PLACEHOLDER, PLAT_OTHER, PLAT_UNKNOWN };
// PLAT_UNKNOWN leaves errno set; mode gets the mode bits of a file (on
// POSIX with the set-user-ID, set-group-ID and sticky bits).
PlatKind plat_kind_of_path(const char *path, PlatMode *mode);
// The size of the regular file behind a stream; false when it is none.
bool plat_regular_size(FILE *stream, uint64_t *size);

// An open descriptor of the file behind a stream, kept so that the file's
// identity cannot pass to another file while the program runs; -1 when
// none could be had.
int plat_keep_open(FILE *stream);
void plat_close_kept(int kept);

// Staging an output. A symbolic link at path (none on Windows), whether
// the program may replace the file there, and where an existing link
// leads (false with errno set).
bool plat_is_link(const char *path);
bool plat_may_write(const char *path);
bool plat_link_target(const char *path, std::string *target);
// The file behind a dangling link, made by the system: where it is and its
// identity; fresh when this call made it (empty, and marked as a
// placeholder: PLAT_PLACEHOLDER), not when another program got there first.
// False with errno set.
bool plat_create_through_link(const char *path, std::string *target, FileId *made, bool *fresh);
// Permission bits of a new file (the umask applied).
PlatMode plat_new_file_mode();
// The process number, for names of temporary files.
unsigned long plat_process_id();
// Makes a new file that must not exist yet, open for writing, that nobody
// else may open; -1 with errno set (EEXIST when the name is taken).
int plat_create_exclusive(const char *path, PlatMode mode);
// Copies the file at path onto descriptor fd: true when done, and when
// there is no file at path.
bool plat_copy_into(const char *path, int fd);
// A stream for a descriptor made by plat_create_exclusive: text mode
// (line ends as the system writes them) or binary, appending or not.
FILE *plat_stream_of(int fd, bool append, bool text);
void plat_close_descriptor(int fd);
// Cuts the stream's file to length bytes / gives it its permission bits.
bool plat_truncate(FILE *stream, long long length);
bool plat_set_mode(FILE *stream, PlatMode mode);
// Whether path names the file made (not through a link), still empty.
// Safe in the interrupt handler.
bool plat_is_same_empty_file(const char *path, const FileId &made);
void plat_remove(const char *path);
// Puts the file at temp in place of target in one step.
bool plat_replace(const char *temp, const char *target);
// Standard output written as text or as bytes (the same on POSIX).
void plat_stdout_text(bool text);
// A binary stream for scratch data, read and written, gone when closed;
// null with errno set when none can be made.
FILE *plat_scratch_stream();

// Interrupts: cleanup runs when the program is interrupted or ended from
// outside, before it ends the way it would have without it. Installed once
// (again after plat_drop_interrupts). While held, an interrupt waits until
// it is released; holds nest. plat_drop_interrupts ends the outermost hold
// for good: an interrupt that came while held is dropped, and so is every
// later one until plat_on_interrupt is called again, so that a program
// whose outputs are all in place ends the way it would have without them.
void plat_on_interrupt(void (*cleanup)());
void plat_hold_interrupts();
void plat_release_interrupts();
void plat_drop_interrupts();
// While held, a write to a pipe or FIFO that nobody reads any more fails
// with EPIPE instead of ending the program (POSIX: SIGPIPE is ignored);
// holds nest. Nothing to do on Windows, where such a write only fails.
void plat_hold_broken_pipe();
void plat_release_broken_pipe();

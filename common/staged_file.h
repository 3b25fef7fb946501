// Writing an output file safely, for all four programs. "-" is standard
// output and a path that names something other than a regular file (a
// device such as /dev/null, a FIFO, a terminal) is written as it is. Every
// other output is written to a new temporary file beside its target, which
// no other user can open, and put in place in one step only when the
// program commits it; until then the target keeps its old contents, and an
// output that failed at any point is never put in place. Symbolic links are
// followed by the system, with its protections, never by hand. An output
// keeps the permission bits of the file it replaces (within 0777: never
// the set-user-ID, set-group-ID or sticky bit). An interrupt (SIGINT,
// SIGTERM, SIGHUP and SIGPIPE; on Windows the console's Ctrl+C, Ctrl+Break
// and close events) removes every temporary file before the program ends,
// and the empty file made behind a dangling link while it is still that
// file; a file-size limit fails a write instead of ending the program, and
// so does a write to a pipe or FIFO that nobody reads any more.
#pragma once
#include <cstdio>
#include <string>

#include "common/fileid.h"
#include "common/platform.h"

struct StagedFile {
    std::string shown;   // the path as given ("standard output" for "-"), for messages
    std::string target;  // the file that is replaced: the path, or where its links lead
    std::string temp;    // the temporary file; empty when written directly
    FILE *stream = nullptr;
    bool is_stdout = false;
    bool failed = false;             // a write, flush or close failed: never put in place
    bool placeholder = false;        // the system made an empty target through a dangling link
    FileId made{};                   // the placeholder's identity
    bool holds_broken_pipe = false;  // written directly: SIGPIPE ignored while open
    PlatMode mode = 0;               // the permission bits the target gets
};

// Opens an output; with append, what the file holds now comes first; with
// text, line ends are written the system's way (CRLF on Windows). False
// after the system's message for the path (perror form) when it cannot be
// opened or replaced, with nothing left behind.
bool staged_open(StagedFile *file, const char *path, bool append = false, bool text = false);
// Whether the output is a temporary file (which can be rewound and cut).
bool staged_is_temp(const StagedFile &file);
// The directory part of a path ("." when it has none) and its last name,
// as the system's separators divide them.
std::string staged_directory_of(const std::string &path);
std::string staged_name_of(const std::string &path);
// Flushes what was written so far. False, after the system's message for
// the path (printed once per output), when any write has failed; the
// output then stays failed for the rest of the run.
bool staged_check(StagedFile *file);
// Marks the output failed with the given error number (a write that the
// caller saw fall short), after the system's message; 0 keeps the error of
// the stream, or reports an I/O error when there is none.
void staged_fail(StagedFile *file, int error);
// Rewinds a temporary file after checking what was written: false when it
// had failed (the output stays failed).
bool staged_rewind(StagedFile *file);
// Ends the writing: a temporary file is cut to the current position, given
// its final permission bits and closed; standard output is flushed, and
// any other stream closed. False (after the message) when anything failed.
bool staged_close(StagedFile *file);
// Puts a closed temporary file in place of its target. False after the
// system's message when that is not possible; the temporary file is gone
// either way. An output written directly has nothing to put in place.
bool staged_commit(StagedFile *file);
// staged_commit for a program's one output, as its last step: a signal
// from the start of the commit on is dropped (staged_drop_signals), so
// that the program ends with its own exit status.
bool staged_commit_last(StagedFile *file);
// Drops the output: its stream is closed and its temporary file removed,
// so that the target stays as it was.
void staged_discard(StagedFile *file);

// Signals delivered while held wait until they are released: a program
// holds them while it puts several outputs in place, so that an
// interrupted run changes either all of them or none. A program that has
// put its outputs in place ends the hold with staged_drop_signals instead:
// a signal that came while held, or comes later, is dropped (until the
// next output is opened), and the program ends with its own exit status.
void staged_hold_signals();
void staged_release_signals();
void staged_drop_signals();

// What an interrupt does before the program ends: removes every temporary
// file of the program, and every file made behind a dangling link that is
// still the empty file made. The handler calls it (so can a test).
void staged_remove_temporaries();

// The identity of the regular file that standard output writes to; false
// when it is no regular file (a terminal, a pipe, a device).
bool staged_stdout_id(FileId *id);

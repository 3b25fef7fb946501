// Files by identity, so that a symbolic or hard link to a file is that file
// whatever its name: on POSIX the device and inode, on Windows the volume
// serial number and the file index (the platform files fill it in).
// lister, packager and kernelpack use it to refuse an output that would
// replace one of their inputs, quarn also to read a file met under several
// names once. Only regular files have an identity here: a device such as
// /dev/null or /dev/full, a pipe or a terminal is written as it is.
#pragma once
#include <cstdint>
#include <cstdio>

// What lister, packager and kernelpack say of an output that is refused
// because it is one of their inputs.
constexpr const char *FILE_MSG_OUTPUT_IS_INPUT = "%s: is an input of this run; not overwritten\n";

struct FileId {
    uint64_t volume;
    uint64_t index;
};

// The identity of the regular file that path names (links followed);
// false when it names no regular file (missing, a directory, a device).
bool file_id_of_path(const char *path, FileId *id);

// The identity of the regular file behind an open stream; false when the
// stream is no regular file.
bool file_id_of_stream(FILE *stream, FileId *id);

inline bool file_id_equal(const FileId &a, const FileId &b)
{
    return a.volume == b.volume && a.index == b.index;
}

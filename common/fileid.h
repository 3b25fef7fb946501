// Files by identity: the device and inode of a regular file, so that a
// symbolic or hard link to a file is that file whatever its name. lister,
// packager and kernelpack use it to refuse an output that would replace
// one of their inputs. Only regular files have an identity here: a device
// such as /dev/null or /dev/full, a pipe or a terminal is written as it is.
#pragma once
#include <sys/stat.h>

#include <cstdio>

// What lister, packager and kernelpack say of an output that is refused
// because it is one of their inputs.
constexpr const char *FILE_MSG_OUTPUT_IS_INPUT = "%s: is an input of this run; not overwritten\n";

struct FileId {
    dev_t device;
    ino_t inode;
};

// The identity of the regular file that path names (links followed);
// false when it names no regular file (missing, a directory, a device).
inline bool file_id_of_path(const char *path, FileId *id)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *id = FileId{st.st_dev, st.st_ino};
    return true;
}

// The identity of the regular file behind an open stream; false when the
// stream is no regular file.
inline bool file_id_of_stream(FILE *stream, FileId *id)
{
    struct stat st;
    if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *id = FileId{st.st_dev, st.st_ino};
    return true;
}

inline bool file_id_equal(const FileId &a, const FileId &b)
{
    return a.device == b.device && a.inode == b.inode;
}

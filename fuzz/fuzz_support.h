// Shared helpers of the fuzz targets: a private scratch directory made once
// per process, writing a buffer to a file in it, and emptying it again after
// every input so that no input sees what an earlier one left behind.
#pragma once
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline void fuzz_clear_scratch();

// The scratch directory of this process, created on first use and removed
// when the process ends normally.
inline const std::string &fuzz_scratch_dir()
{
    static std::string dir = [] {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quarn-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        return pattern;
    }();
    static bool cleanup = [] {
        std::atexit([] {
            fuzz_clear_scratch();
            rmdir(fuzz_scratch_dir().c_str());
        });
        return true;
    }();
    (void)cleanup;
    return dir;
}

inline std::string fuzz_path(const char *name) { return fuzz_scratch_dir() + "/" + name; }

inline void fuzz_write_file(const std::string &path, const unsigned char *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::abort();
    }
    if (size && std::fwrite(data, 1, size, f) != size) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(f);
}

// Reads a whole file; false when it does not exist.
inline bool fuzz_read_file(const std::string &path, std::string *out)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out->clear();
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0)
        out->append(block, got);
    std::fclose(f);
    return true;
}

// Calls visit(name, path) for every entry of the scratch directory.
template <typename Visit>
void fuzz_each_scratch_file(Visit visit)
{
    const std::string &dir = fuzz_scratch_dir();
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            visit(name, dir + "/" + name);
    }
    closedir(d);
}

// Removes every plain file of the scratch directory.
inline void fuzz_clear_scratch()
{
    fuzz_each_scratch_file(
        [](const std::string &, const std::string &path) { unlink(path.c_str()); });
}

// Checks one TI-81 program file of exactly one record: signature, a length
// field that matches the data, and the checksum over name and data.
// Returns an empty text when sound, else what is wrong.
inline std::string fuzz_check_prg(const std::string &file)
{
    static const unsigned char signature[10] = {'*', '*', 'T', 'I', '8', '1', '*', '*', 0x00, 0x6E};
    if (file.size() < 22)
        return "shorter than a record";
    for (int i = 0; i < 10; ++i)
        if (static_cast<unsigned char>(file[i]) != signature[i])
            return "bad signature";
    size_t length =
        static_cast<unsigned char>(file[10]) + 256u * static_cast<unsigned char>(file[11]);
    if (file.size() != 22 + length)
        return "length field does not match the data";
    unsigned sum = 0;
    for (size_t i = 12; i < 20 + length; ++i)
        sum += static_cast<unsigned char>(file[i]);
    if (static_cast<unsigned char>(file[20 + length]) != (sum & 0xFF) ||
        static_cast<unsigned char>(file[21 + length]) != ((sum >> 8) & 0xFF))
        return "bad checksum";
    return "";
}

// What the unit tests need to know of the system they run on, the same on
// Linux and on Windows: a fresh directory of their own under the system's
// temporary directory, the name of the null device, the text of an output
// written as text (CR LF line ends on Windows), and whether the tests run
// on Windows (where a test about POSIX alone, such as symbolic links,
// permission bits or /dev/full, is skipped with its reason).
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/platform.h"

inline bool test_on_windows() { return PLAT_SEPARATOR == '\\'; }

// The device that takes any bytes and keeps none.
inline const char *test_null_device() { return test_on_windows() ? "NUL" : "/dev/null"; }

// A new, empty directory under the temporary directory, named after prefix,
// the process and a count, so that tests running side by side never share
// one. The caller removes it (std::filesystem::remove_all).
inline std::filesystem::path test_temp_dir(const char *prefix)
{
    namespace fs = std::filesystem;
    fs::path base = fs::temp_directory_path();
    std::string stem = std::string(prefix) + "-" + std::to_string(plat_process_id()) + "-";
    for (unsigned count = 0;; ++count) {
        fs::path dir = base / (stem + std::to_string(count));
        if (fs::create_directory(dir))  // false: the name is taken already
            return dir;
    }
}

// Text a program wrote as text (a listing, an export file, a listing on
// standard output), with "\n" for its line ends as on Linux. On Windows
// text is written with CR LF: every line feed must come after a carriage
// return, which is dropped, and a line feed alone fails the test.
inline std::string test_as_text(const std::string &written)
{
    if (!test_on_windows())
        return written;
    std::string text;
    size_t bare = 0, first_bare = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n')
            continue;
        if (written[i] == '\n' && (i == 0 || written[i - 1] != '\r') && bare++ == 0)
            first_bare = i;
        text += written[i];
    }
    if (bare > 0)
        ADD_FAILURE() << bare << " line feeds without a carriage return, the first at byte "
                      << first_bare;
    return text;
}

// The text of a file written as text (see test_as_text).
inline std::string test_read_text(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return test_as_text(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Output naming and opening: one rule names every output file of a run (a
// base from the explicit option or the source name, a version suffix for
// files that belong to one ROM version, an extension per kind), and one rule
// opens them, where the name "-" means standard output.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "asm/front/front.h"
#include "common/xalloc.h"

namespace {

constexpr const char *STDOUT_NAME = "-";
constexpr const char *DEFAULT_BASE = "output";
constexpr const char *SHARED_VERSION = "ANY";
constexpr const char *MSG_IS_SOURCE = "%s: is the source file; not overwritten\n";

// The run's source file, set once by the driver from the command line.
const char *protected_source = nullptr;

// True when both paths name one existing file.
bool same_file(const char *a, const char *b)
{
    std::error_code error;
    bool same = std::filesystem::equivalent(a, b, error);
    return !error && same;
}

} // namespace

void protect_source(const char *source)
{
    protected_source = source && std::strcmp(source, STDOUT_NAME) != 0 ? source : nullptr;
}

char *make_output_path(const char *source, const char *explicit_path,
                       const char *version, const char *extension)
{
    std::string base;
    std::string ext = extension;
    if (explicit_path) {
        const char *dot = std::strrchr(explicit_path, '.');
        if (!dot)
            return xstrdup(explicit_path);
        base.assign(explicit_path, (size_t)(dot - explicit_path));
        ext = dot + 1;
    } else if (!source || std::strcmp(source, STDOUT_NAME) == 0) {
        base = DEFAULT_BASE;
    } else {
        const char *dot = std::strrchr(source, '.');
        base = dot ? std::string(source, (size_t)(dot - source)) : std::string(source);
    }

    std::string path = base;
    if (version && std::strcmp(version, SHARED_VERSION) != 0) {
        path += '-';
        for (const char *p = version; *p; ++p) {
            if (*p == ',')
                path += '+';
            else if (*p != ' ')
                path += *p;
        }
    }
    path += '.';
    path += ext;
    return xstrdup(path.c_str());
}

FILE *open_output(const char *path, const char *mode)
{
    if (std::strcmp(path, STDOUT_NAME) == 0)
        return stdout;
    // A mistyped -l or -o must not destroy the program it was meant for.
    if (protected_source && same_file(path, protected_source)) {
        std::fprintf(stderr, MSG_IS_SOURCE, path);
        return nullptr;
    }
    FILE *stream = std::fopen(path, mode);
    if (!stream)
        std::perror(path);
    return stream;
}

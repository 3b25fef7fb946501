// Output naming: one rule names every output file of a run (a base from
// the explicit option or the source name, a version suffix for files that
// belong to one ROM version, an extension per kind). Opening them is the
// business of run_outputs.cpp.
#include <cstring>
#include <string>

#include "asm/front/front.h"
#include "common/stdio_name.h"
#include "common/xalloc.h"

namespace {

constexpr const char *DEFAULT_BASE = "output";

}  // namespace

char *make_output_path(const char *source, const char *explicit_path, const char *version,
                       const char *extension)
{
    std::string base;
    std::string ext = extension;
    if (explicit_path) {
        const char *dot = std::strrchr(explicit_path, '.');
        if (!dot)
            return xstrdup(explicit_path);
        base.assign(explicit_path, static_cast<size_t>(dot - explicit_path));
        ext = dot + 1;
    } else if (!source || std::strcmp(source, STDIO_NAME) == 0) {
        base = DEFAULT_BASE;
    } else {
        const char *dot = std::strrchr(source, '.');
        base = dot ? std::string(source, static_cast<size_t>(dot - source)) : std::string(source);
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

// Output naming: one rule names every output file of a run (a base from
// the explicit option or the source name, a version suffix for files that
// belong to one ROM version, an extension per kind). A name's extension is
// that of its last component, so a '.' in a directory never splits a name.
// Opening them is the business of run_outputs.cpp.
#include <cstring>
#include <string>

#include "asm/front/front.h"
#include "common/platform.h"
#include "common/stdio_name.h"
#include "common/xalloc.h"

namespace {

constexpr const char *DEFAULT_BASE = "output";

}  // namespace

const char *naming_extension_dot(const char *path)
{
    const char *separator = plat_last_separator(path);
    const char *component = separator ? separator + 1 : path;
    // The dots that begin a name (".profile") are part of it.
    while (*component == '.')
        ++component;
    return std::strrchr(component, '.');
}

std::string naming_base(const char *path)
{
    const char *dot = naming_extension_dot(path);
    return dot ? std::string(path, static_cast<size_t>(dot - path)) : std::string(path);
}

char *make_output_path(const char *source, const char *explicit_path, const char *version,
                       const char *extension)
{
    std::string base;
    std::string ext = extension;
    if (explicit_path) {
        const char *dot = naming_extension_dot(explicit_path);
        if (!dot)
            return xstrdup(explicit_path);
        base.assign(explicit_path, static_cast<size_t>(dot - explicit_path));
        ext = dot + 1;
    } else if (!source || std::strcmp(source, STDIO_NAME) == 0) {
        base = DEFAULT_BASE;
    } else {
        base = naming_base(source);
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

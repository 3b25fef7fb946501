// The playground's module: the five programs in one WebAssembly module,
// each run by its name. The module runs the program it was started as
// (quarn, lister, packager, kernelpack or zsim), or else the one its first
// argument names, with the rest of the command line as that program's own
// ("toolchain quarn game.asm -v any" runs "quarn game.asm -v any").
#include <cstdio>
#include <cstring>

#include "asm/front/front.h"
#include "common/platform.h"
#include "common/xnew.h"
#include "lister/lister.h"
#include "tools/tools.h"
#include "zsim/zsim.h"

namespace {

struct ToolchainProgram {
    const char *name;
    int (*run)(int argc, char **argv);
};

constexpr ToolchainProgram TOOLCHAIN_PROGRAMS[] = {
    {"quarn", quarn_main},           {"lister", lister_main}, {"packager", packager_main},
    {"kernelpack", kernelpack_main}, {"zsim", zsim_main},
};

constexpr const char *MSG_USAGE =
    "Usage: %s program [argument]...\n"
    "Runs one program of the tool-chain: quarn, lister, packager, kernelpack or zsim.\n";
constexpr int EXIT_USAGE = 2;

const ToolchainProgram *toolchain_program_named(const char *name)
{
    for (const ToolchainProgram &program : TOOLCHAIN_PROGRAMS)
        if (std::strcmp(name, program.name) == 0)
            return &program;
    return nullptr;
}

// The last component of the path the module was started by.
const char *toolchain_base_name(const char *path)
{
    const char *separator = plat_last_separator(path);
    return separator ? separator + 1 : path;
}

}  // namespace

int main(int argc, char **argv)
{
    plat_console_utf8();
    plat_arguments(&argc, &argv);
    if (argc < 1)
        return EXIT_USAGE;
    if (const ToolchainProgram *program = toolchain_program_named(toolchain_base_name(argv[0])))
        return program->run(argc, argv);
    if (argc > 1)
        if (const ToolchainProgram *program = toolchain_program_named(argv[1]))
            return program->run(argc - 1, argv + 1);
    std::fprintf(stderr, MSG_USAGE, argv[0]);
    return EXIT_USAGE;
}

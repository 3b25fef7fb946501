// Fuzz target: one whole quarn run over an in-memory source. The input is a
// main source and, after the separator line ";;--include--", a second file
// that the main source may reach as "i.inc" or <i.inc> (include or incbin).
// The first byte chooses options: raw output, the version list, an include
// directory, a predefined symbol and the source read from standard input.
// Every output lands in a scratch directory; a program file the run leaves
// must be a sound record, and the exit status must be 0 or 1.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "asm/front/front.h"
#include "common/xnew.h"
#include "fuzz_support.h"

namespace {

constexpr const char SEPARATOR[] = "\n;;--include--\n";
constexpr const char *VERSION_LISTS[] = {nullptr, "any", "1.1K", "2.0V,1.8K"};

bool ends_with(const std::string &s, const char *suffix)
{
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

void check_products()
{
    fuzz_each_scratch_file([](const std::string &name, const std::string &path) {
        std::string file;
        if (!ends_with(name, ".prg") || !fuzz_read_file(path, &file))
            return;
        std::string fault = fuzz_check_prg(file);
        if (!fault.empty()) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), fault.c_str());
            std::abort();
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned options = data[0];
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string main_text = text, include_text;
    size_t cut = text.find(SEPARATOR);
    if (cut != std::string::npos) {
        main_text = text.substr(0, cut + 1);
        include_text = text.substr(cut + std::strlen(SEPARATOR));
    }
    std::string source = fuzz_path("m.asm");
    fuzz_write_file(source, reinterpret_cast<const unsigned char *>(main_text.data()),
                    main_text.size());
    fuzz_write_file(fuzz_path("i.inc"),
                    reinterpret_cast<const unsigned char *>(include_text.data()),
                    include_text.size());

    // Bit 5: the main source comes from standard input ("-"), read once and
    // replayed on every pass and version.
    bool from_stdin = options & 32;
    if (from_stdin && !std::freopen(source.c_str(), "rb", stdin)) {
        std::perror(source.c_str());
        std::abort();
    }
    std::vector<std::string> args = {"quarn", from_stdin ? "-" : source};
    if (from_stdin) {
        // Named after standard input, the outputs would land in the working
        // directory: they are sent to the scratch directory instead.
        for (const char *option : {"-o", "-l", "-x"}) {
            args.push_back(option);
            args.push_back(fuzz_path(option[1] == 'o'   ? "out.bin"
                                     : option[1] == 'l' ? "m.lst"
                                                        : "m.exp"));
        }
    }
    if (options & 1)
        args.push_back("-r");
    if (const char *versions = VERSION_LISTS[(options >> 1) & 3]) {
        args.push_back("-v");
        args.push_back(versions);
    }
    if (options & 8) {
        args.push_back("-I");
        args.push_back(fuzz_scratch_dir());
    }
    if (options & 16)
        args.push_back("-DFUZZ=5");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int status = quarn_main(static_cast<int>(args.size()), argv.data());
    if (status != 0 && status != 1) {
        std::fprintf(stderr, "exit status %d\n", status);
        std::abort();
    }
    check_products();
    fuzz_clear_scratch();
    return 0;
}

// Fuzz target: packager's validation and writing, run as the program runs
// (packager_main, on files in a scratch directory). The first byte gives the
// length of a program name taken from the next bytes (none when 0); the
// rest is the token stream. A run that succeeds must leave exactly the
// record of that stream and name; a run that fails must leave no output.
// A first byte of 0x80 or more makes the rest text read with -t: a run
// that succeeds must leave a sound record whose tokens, spelled again one
// line per line in the exact spelling (breaks where texts run together),
// pack with -t to the same tokens. A name with a backslash holds words
// that may spell no token: such a run may be refused, and its name is not
// compared.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/xnew.h"
#include "fuzz_support.h"
#include "ti81/prg.h"
#include "ti81/token.h"
#include "tools/tools.h"

namespace {

[[noreturn]] void fault(const char *what)
{
    std::fprintf(stderr, "packager fuzz: %s\n", what);
    std::abort();
}

}  // namespace

// Runs packager on the file in.bin with -t and the arguments; its status.
int run_text(const std::string &in, const std::string &out)
{
    std::vector<std::string> args = {"packager", "-t", in, "-o", out};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return packager_main(static_cast<int>(args.size()), argv.data());
}

void fuzz_text(const uint8_t *data, size_t size)
{
    std::string in = fuzz_path("in.txt"), out = fuzz_path("out.prg");
    fuzz_write_file(in, data, size);
    int status = run_text(in, out);
    std::string file;
    bool written = fuzz_read_file(out, &file);
    if (status != 0) {
        if (status != 1)
            fault("text: exit status other than 0 or 1");
        if (written)
            fault("text: a failed run left an output file");
        fuzz_clear_scratch();
        return;
    }
    if (!written)
        fault("text: success without an output file");
    std::string problem = fuzz_check_prg(file);
    if (!problem.empty())
        fault(problem.c_str());
    std::string tokens = file.substr(20, file.size() - 22), spelled;
    for (size_t start = 0; start <= tokens.size();) {
        size_t end = tokens.find('\xEC', start);
        if (end == std::string::npos)
            end = tokens.size();
        const auto *line = reinterpret_cast<const unsigned char *>(tokens.data() + start);
        std::vector<bool> breaks = token_exact_breaks(line, end - start);
        for (size_t i = 0; i < end - start; ++i) {
            if (!prg_is_valid_token(line[i]))
                fault("text: an invalid token was written");
            spelled += token_exact_text(line[i]);
            if (breaks[i])
                spelled += TOKEN_BREAK;
        }
        if (end < tokens.size())
            spelled += "\n";
        start = end + 1;
    }
    // A line end at the very end of a text ends its last line: one more
    // keeps a last empty line.
    spelled += "\n";
    fuzz_write_file(in, reinterpret_cast<const unsigned char *>(spelled.data()), spelled.size());
    if (run_text(in, out) != 0 || !fuzz_read_file(out, &file) ||
        file.substr(20, file.size() - 22) != tokens)
        fault("text: the tokens spelled again do not pack to the same tokens");
    fuzz_clear_scratch();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] >= 0x80) {
        fuzz_text(data + 1, size - 1);
        return 0;
    }
    size_t name_length = data[0] % 12;
    if (name_length > size - 1)
        name_length = size - 1;
    std::string name(reinterpret_cast<const char *>(data + 1), name_length);
    name = name.c_str();  // as far as a command-line argument reaches
    const unsigned char *tokens = data + 1 + name_length;
    size_t count = size - 1 - name_length;

    std::string in = fuzz_path("in.bin"), out = fuzz_path("out.prg");
    fuzz_write_file(in, tokens, count);
    std::vector<std::string> args = {"packager", in, "-o", out};
    if (name_length > 0) {
        args.push_back("-n");
        args.push_back(name);
    }
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = packager_main(static_cast<int>(args.size()), argv.data());

    bool packable = count <= PRG_MAX_DATA;
    bool name_words = name.find('\\') != std::string::npos;
    for (size_t i = 0; i < count; ++i)
        if (!prg_is_valid_token(tokens[i]))
            packable = false;

    std::string file;
    bool written = fuzz_read_file(out, &file);
    if (status == 0) {
        if (!packable)
            fault("an unpackable stream was accepted");
        if (!written)
            fault("success without an output file");
        std::string problem = fuzz_check_prg(file);
        if (!problem.empty())
            fault(problem.c_str());
        unsigned char expected_name[PRG_NAME_SIZE];
        prg_name_tokens(name_length > 0 ? name.c_str() : nullptr, expected_name);
        if (!name_words && std::memcmp(file.data() + 12, expected_name, PRG_NAME_SIZE) != 0)
            fault("wrong name tokens");
        if (file.size() != 22 + count || std::memcmp(file.data() + 20, tokens, count) != 0)
            fault("the data differs from the stream");
    } else {
        if (status != 1)
            fault("exit status other than 0 or 1");
        if (packable && !name_words)
            fault("a packable stream was refused");
        if (written)
            fault("a failed run left an output file");
    }
    fuzz_clear_scratch();
    return 0;
}

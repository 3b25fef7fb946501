// Runs one whole assembly of source texts written into a fresh temporary
// directory (the working directory while it runs) and keeps what came out:
// the image, the counts and every message as printed on standard error.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "asm/engine/engine.h"
#include "asm/front/front.h"

struct AssembleRun {
    int errors = 0;
    int warnings = 0;
    int passes = 0;
    bool has_image = false;
    int32_t start = 0;
    int32_t end = 0;
    std::vector<unsigned char> image;
    std::string messages;
    // Symbol values after the assembly, for the names asked for.
    std::map<std::string, int32_t> values;
};

// files: name -> contents; the main source is "main.asm" unless given.
inline AssembleRun assemble_files(const std::map<std::string, std::string> &files,
                                  const std::vector<std::string> &want_symbols = {},
                                  const char *main_name = "main.asm")
{
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/quarn-unit-XXXXXX";
    char *dir = mkdtemp(pattern);
    EXPECT_NE(dir, nullptr);
    fs::path old = fs::current_path();
    fs::current_path(dir);
    for (const auto &[name, text] : files) {
        fs::path path(name);
        if (path.has_parent_path()) fs::create_directories(path.parent_path());
        std::ofstream(name, std::ios::binary) << text;
    }

    AsmOutputs outputs{};
    AsmContext *ctx = asm_context_new(0, &outputs);
    AssembleRun run;
    unsigned char *image = nullptr;
    testing::internal::CaptureStderr();
    asm_assemble(ctx, main_name, &image, &run.start, &run.end, &run.passes, &run.errors,
                 &run.warnings);
    run.messages = testing::internal::GetCapturedStderr();
    if (image) {
        run.has_image = true;
        run.image.assign(image, image + (run.end - run.start));
    }
    for (const auto &name : want_symbols) {
        Symbol *symbol = asm_symbol_get(ctx, name.c_str());
        if (symbol->flags & SYM_DEFINED) run.values[name] = symbol->value;
    }
    asm_context_free(ctx);
    fs::current_path(old);
    fs::remove_all(dir);
    return run;
}

inline AssembleRun assemble_text(const std::string &text,
                                 const std::vector<std::string> &want_symbols = {})
{
    return assemble_files({{"main.asm", text}}, want_symbols);
}

inline std::vector<unsigned char> bytes(std::initializer_list<int> list)
{
    std::vector<unsigned char> out;
    for (int b : list) out.push_back(static_cast<unsigned char>(b));
    return out;
}

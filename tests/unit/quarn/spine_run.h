// Support for the engine tests: a fresh temporary directory as the working
// directory, source files written into it, and one whole assembly run with
// an optional listing, keeping the image, counts, messages and the texts of
// the listing and export files.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asm/engine/engine.h"
#include "asm/front/front.h"
#include "capture.h"
#include "test_system.h"

namespace spine {

namespace fs = std::filesystem;

// One run of quarn for a test: made at the start, dropped at the end.
struct TestRun {
    QuarnRun run;
    TestRun() { quarn_run_begin(&run); }
    ~TestRun() { quarn_run_end(&run); }
    TestRun(const TestRun &) = delete;
    TestRun &operator=(const TestRun &) = delete;
    SrcRun *sources() const { return run.sources; }
    // Ends the run and starts a new one, which reads every file anew.
    void renew()
    {
        quarn_run_end(&run);
        quarn_run_begin(&run);
    }
};

// Makes a temporary directory the working directory for its lifetime, with
// a run of its own.
struct TempDir {
    fs::path path;
    fs::path old;
    TestRun run;
    TempDir()
    {
        path = test_temp_dir("quarn-spine");
        old = fs::current_path();
        fs::current_path(path);
    }
    ~TempDir()
    {
        run.renew();  // nothing of the directory stays open
        fs::current_path(old);
        std::error_code ignored;  // a file a failed test left open stays
        fs::remove_all(path, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    SrcRun *sources() const { return run.sources(); }
};

inline void write_file(const std::string &name, const std::string &text)
{
    fs::path path(name);
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream(name, std::ios::binary) << text;
}

inline std::string read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Result {
    int result = -1;
    int errors = 0;
    int warnings = 0;
    int passes = 0;
    bool has_image = false;
    int32_t start = 0;
    int32_t end = 0;
    int64_t room_end = 0;  // asm_room_end: the end of the space placed or reserved
    std::vector<unsigned char> image;
    std::string messages;                   // standard error
    std::string listing;                    // the listing file, when asked for (as text)
    std::string exported;                   // the export file, when one was written (as text)
    std::map<std::string, int32_t> values;  // asked-for symbols that are defined
};

struct Options {
    uint32_t flags = 0;
    bool listing = false;
    const char *main_name = "main.asm";
    std::vector<std::string> symbols;
};

// Writes the files into the current directory and assembles the main one,
// as a run of its own.
inline Result assemble(const std::map<std::string, std::string> &files, const Options &options = {})
{
    for (const auto &[name, text] : files)
        write_file(name, text);
    TestRun test_run;
    AssemblyRequest request;
    request.run = &test_run.run;
    request.sources = test_run.sources();
    request.source = options.main_name;
    request.version = "T";
    request.quarn_symbols = false;  // the engine's own symbols alone
    request.flags = options.flags;
    request.keep = true;
    std::string lst = "spine-test.lst", exp = "spine-test.exp";
    if (options.listing) {
        request.listing_path = lst.data();
        request.export_path = exp.data();
    }
    Result run;
    AssemblyResult assembled;
    capture_begin(stderr);
    assembly_run(request, &assembled);
    finish_outputs(&test_run.run);
    run.messages = capture_end(stderr);
    run.result = assembled.errors;
    run.errors = assembled.errors;
    run.warnings = assembled.warnings;
    run.passes = assembled.passes;
    run.start = assembled.start;
    run.end = assembled.end;
    run.room_end = assembled.room_end;
    run.has_image = assembled.has_image;
    run.image = assembled.image;
    for (const auto &name : options.symbols) {
        int32_t value = 0;
        if (assembly_find(assembled.kept.get(), name.c_str(), &value))
            run.values[name] = value;
    }
    if (options.listing) {
        run.listing = test_read_text(lst);
        if (fs::exists(exp))
            run.exported = test_read_text(exp);
        fs::remove(lst);
        fs::remove(exp);
    }
    return run;
}

inline Result assemble_text(const std::string &text, const Options &options = {})
{
    return assemble({{options.main_name, text}}, options);
}

inline std::vector<unsigned char> bytes(std::initializer_list<int> list)
{
    std::vector<unsigned char> out;
    for (int b : list)
        out.push_back(static_cast<unsigned char>(b));
    return out;
}

// The 14-column prefix of a listing line, then the bytes, padded to the
// text column.
inline std::string lst_line(int number, unsigned address, std::initializer_list<int> line_bytes,
                            const std::string &text)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%-5d %08X", number, address);
    std::string line = prefix;
    int n = 0;
    for (int b : line_bytes) {
        char column[8];
        std::snprintf(column, sizeof column, " %02X", b);
        line += column;
        ++n;
    }
    line += std::string(3 * (5 - n) + 3, ' ');
    return line + text + "\n";
}

}  // namespace spine

// quarn: the driver. Scans the command line, assembles the source once for
// every requested ROM version in a fresh engine context with that version's
// predefined symbols, keeps each error-free image, merges versions whose
// images came out identical (a full merge of the default list becomes
// "ANY"), hands the survivors to the output stage and exits with 0 (all
// done), 1 (a version or an output failed) or 2 (command-line error). A
// failure never stops the run early.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asm/engine/engine.h"
#include "asm/front/front.h"
#include "common/stdio_name.h"
#include "common/version.h"
#include "common/xalloc.h"
#include "common/xnew.h"

namespace {

constexpr const char *USAGE = "Usage: %s asmfile [-r] [-j] [-o outfile] [-l lstfile] [-x expfile]\n"
                              "         [-n name] [-v versions] [-I dir] [-D symbol[=value]] ...\n"
                              "Options:\n"
                              "  -r:            output raw binary file\n"
                              "  -j:            note every jp that could be jr\n"
                              "  -o FILE:       write output to FILE\n"
                              "  -l FILE:       write assembly listing to FILE\n"
                              "  -x FILE:       write exported symbols to FILE\n"
                              "  -n NAME:       use NAME as program name\n"
                              "  -v VER,VER...  assemble for specific ROM version(s)\n"
                              "                 (use -v any for a ROM-independent program)\n"
                              "  -I DIRECTORY:  search for header files in DIRECTORY\n"
                              "  -D SYM=VALUE:  pre-define a symbol\n"
                              "  --help:        print this text\n"
                              "  --version:     print quarn's version\n"
                              "Known ROM versions: %s\n";
constexpr const char *MSG_NEEDS_ARGUMENT = "%s: -%c: requires an argument\n";
constexpr const char *MSG_UNKNOWN_OPTION = "%s: unknown option %s\n";
constexpr const char *MSG_NO_VERSIONS = "%s: no versions specified\n";
constexpr const char *MSG_ASSEMBLING = " * Assembling for version %s...\n";
constexpr const char *MSG_ASSEMBLED =
    " * Assembled for version %s in %d passes (%d errors, %d warnings)\n";

constexpr const char *MERGE_SEPARATOR = ", ";
constexpr uint32_t DRIVER_CONTEXT_FLAGS = ASM_OPT_LISTING | ASM_OPT_SYMBOLS;
// The listing is rewritten on every pass: its text is collected and written
// in pieces of this size.
constexpr size_t LISTING_BUFFER_SIZE = 256 * 1024;

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

struct PredefinedSymbol {
    const char *name;
    int32_t value;
};

struct DriverOptions {
    const char *source = nullptr;
    const char *output_path = nullptr;
    const char *listing_path = nullptr;
    const char *export_path = nullptr;
    const char *program_name = nullptr;
    const char *version_list = nullptr;
    unsigned mode = OUT_PRG | OUT_TEXT;
    bool jr_notes = false;
    std::vector<PredefinedSymbol> predefs;
};

// --help and --version: the text on standard output, exit 0.
[[noreturn]] void about_exit(const char *program, AboutOption about)
{
    if (about == ABOUT_HELP)
        std::printf(USAGE, program, KNOWN_ROM_VERSIONS);
    else
        about_print_version("quarn");
    src_free_include_dirs();
    std::exit(about_exit_status());
}

[[noreturn]] void usage_exit(const char *program)
{
    std::fprintf(stderr, USAGE, program, KNOWN_ROM_VERSIONS);
    src_free_include_dirs();
    std::exit(EXIT_USAGE);
}

PredefinedSymbol parse_predef(char *argument)
{
    PredefinedSymbol symbol{argument, 1};
    if (char *equals = std::strchr(argument, '=')) {
        *equals = '\0';
        predefined_value(equals + 1, &symbol.value);
    }
    return symbol;
}

void scan_options(int argc, char **argv, DriverOptions &options)
{
    const char *program = argv[0];
    if (argc < 2)
        usage_exit(program);
    for (int i = 1; i < argc; ++i) {
        char *arg = argv[i];
        if (arg[0] != '-' || std::strcmp(arg, STDIO_NAME) == 0) {
            options.source = arg;
            continue;
        }
        if (AboutOption about = about_option(arg))
            about_exit(program, about);
        char letter = arg[1];
        if (letter == 'r') {
            options.mode = OUT_BIN;
            continue;
        }
        if (letter == 'j') {
            options.jr_notes = true;
            continue;
        }
        if (!std::strchr("olxnvID", letter)) {
            std::fprintf(stderr, MSG_UNKNOWN_OPTION, program, arg);
            usage_exit(program);
        }
        char *value = arg + 2;
        if (*value == '\0') {
            if (i + 1 >= argc) {
                std::fprintf(stderr, MSG_NEEDS_ARGUMENT, program, letter);
                src_free_include_dirs();
                std::exit(EXIT_USAGE);
            }
            value = argv[++i];
        }
        switch (letter) {
        case 'o': options.output_path = value; break;
        case 'l': options.listing_path = value; break;
        case 'x': options.export_path = value; break;
        case 'n': options.program_name = value; break;
        case 'v': options.version_list = value; break;
        case 'I': src_add_include_dir(value); break;
        case 'D': options.predefs.push_back(parse_predef(value)); break;
        }
    }
    if (!options.source)
        usage_exit(program);
    if (options.output_path && std::strcmp(options.output_path, STDIO_NAME) == 0)
        options.mode &= ~OUT_PRG;
}

// Splits a version list at commas, after skipping the spaces that lead each
// item, and turns every name to upper case.
std::vector<char *> split_versions(const char *list)
{
    std::vector<char *> versions;
    const char *p = list;
    while (*p) {
        while (*p == ' ')
            ++p;
        const char *comma = std::strchr(p, ',');
        const char *end = comma ? comma : p + std::strlen(p);
        char *item = xstrndup(p, static_cast<size_t>(end - p));
        for (char *c = item; *c; ++c)
            if (*c >= 'a' && *c <= 'z')
                *c = static_cast<char>(*c - 'a' + 'A');
        versions.push_back(item);
        p = comma ? comma + 1 : end;
    }
    return versions;
}

void define_version_symbols(AsmContext *ctx, const char *version)
{
    std::string symbol = std::string("TI81_VER_") + version;
    for (char &c : symbol) {
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum)
            c = '_';
    }
    asm_define_symbol(ctx, symbol.c_str(), 1);

    int major = 0, minor = 0;
    char suffix = 0;
    int read = predefined_version_numbers(version, &major, &minor, &suffix);
    if (read >= 1)
        asm_define_symbol(ctx, "TI81_VER_MAJOR", major);
    if (read >= 2)
        asm_define_symbol(ctx, "TI81_VER_MINOR", minor);
    if (read >= 3 && suffix >= 'A' && suffix <= 'Z')
        asm_define_symbol(ctx, "TI81_VER_SUFFIX", suffix + 12);
}

AsmContext *new_context(AsmOutputs *record)
{
    AsmContext *ctx = asm_context_new(DRIVER_CONTEXT_FLAGS, record);
    if (!ctx)
        asm_out_of_memory(record, sizeof(AsmContext));
    return ctx;
}

// Assembles one version; returns false when it had errors.
bool assemble_version(const DriverOptions &options, const char *version, VersionImage &result)
{
    AsmOutputs record{};
    record.source = options.source;
    record.version = version;
    record.lst_path = make_output_path(options.source, options.listing_path, version, "lst");
    record.exp_path = make_output_path(options.source, options.export_path, version, "exp");
    record.listing_buffer_size = LISTING_BUFFER_SIZE;
    record.listing_buffer = static_cast<char *>(xmalloc(nullptr, record.listing_buffer_size));

    AsmContext *ctx = new_context(&record);
    record.context = ctx;
    asm_define_symbol(ctx, "_QUARN", 1);
    for (const PredefinedSymbol &p : options.predefs)
        asm_define_symbol(ctx, p.name, p.value);
    define_version_symbols(ctx, version);

    std::fprintf(stderr, MSG_ASSEMBLING, version);
    unsigned char *bytes = nullptr;
    int32_t start = 0, end = 0;
    int passes = 0, errors = 0, warnings = 0;
    asm_assemble(ctx, options.source, &bytes, &start, &end, &passes, &errors, &warnings);

    listing_end(&record);
    xmalloc(record.lst_path, 0);
    xmalloc(record.exp_path, 0);
    xmalloc(record.listing_buffer, 0);

    std::fprintf(stderr, MSG_ASSEMBLED, version, passes, errors, warnings);
    result = VersionImage{nullptr, 0, 0};
    if (errors == 0 && bytes && end > start) {
        size_t length = static_cast<size_t>(static_cast<int64_t>(end) - start);
        result.bytes = static_cast<unsigned char *>(xmalloc(nullptr, length));
        std::memcpy(result.bytes, bytes, length);
        result.start = start;
        result.end = end;
        result.jr_candidates = std::move(record.jr_candidates);
    }
    asm_context_free(ctx);
    return errors == 0;
}

bool same_image(const VersionImage &a, const VersionImage &b)
{
    return a.bytes && b.bytes && a.start == b.start && a.end == b.end &&
           std::memcmp(a.bytes, b.bytes,
                       static_cast<size_t>(static_cast<int64_t>(a.end) - a.start)) == 0;
}

// Each version joins the first still-present version with an identical
// image; the names read in request order.
void merge_versions(std::vector<char *> &names, std::vector<VersionImage> &images)
{
    for (size_t m = 1; m < names.size(); ++m) {
        for (size_t k = 0; k < m; ++k) {
            if (!same_image(images[k], images[m]))
                continue;
            xmalloc(images[m].bytes, 0);
            images[m] = VersionImage{nullptr, 0, 0};
            char *joined = xconcat(names[k], MERGE_SEPARATOR, names[m], nullptr);
            xmalloc(names[k], 0);
            names[k] = joined;
            break;
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    DriverOptions options;
    scan_options(argc, argv, options);

    bool defaulted = options.version_list == nullptr;
    std::vector<char *> versions =
        split_versions(defaulted ? KNOWN_ROM_VERSIONS : options.version_list);
    if (versions.empty()) {
        std::fprintf(stderr, MSG_NO_VERSIONS, argv[0]);
        src_free_include_dirs();
        return EXIT_USAGE;
    }

    bool ok = true;
    std::vector<VersionImage> images(versions.size(), VersionImage{nullptr, 0, 0});
    for (size_t i = 0; i < versions.size(); ++i)
        if (!assemble_version(options, versions[i], images[i]))
            ok = false;

    merge_versions(versions, images);
    if (defaulted && std::strcmp(versions[0], KNOWN_ROM_VERSIONS) == 0) {
        xmalloc(versions[0], 0);
        versions[0] = xstrdup(SHARED_VERSION);
    }

    OutputSettings settings{options.source, options.output_path, options.program_name,
                            options.mode};
    settings.jr_notes = options.jr_notes;
    if (!write_outputs(settings, versions.data(), images.data(), versions.size()))
        ok = false;
    summary_print(settings, versions.data(), images.data(), versions.size());
    // Every input is known now: the outputs are put into place.
    if (!finish_outputs())
        ok = false;

    for (size_t i = 0; i < versions.size(); ++i) {
        xmalloc(versions[i], 0);
        xmalloc(images[i].bytes, 0);
    }
    src_free_include_dirs();
    src_free_texts();
    src_forget_inputs();
    return ok ? EXIT_OK : EXIT_FAILED;
}

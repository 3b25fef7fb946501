// The output stage of a run: for every version that kept an image after
// merging, in order, the raw binary (-r), or the program file and the
// version's block of the typing text, each after the RAM check. A failing
// output is counted and the next one is still tried. Every output is
// checked to the last byte: a file that could not be written or closed
// completely counts as failed. An explicit -o name that would put a
// program file and the typing text on one path gives each its own
// extension there.
#include "asm/front/front.h"
#include "common/stdio_name.h"
#include "common/xalloc.h"
#include "ti81/prg.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The program name used when the source comes from standard input.
constexpr const char *STDIN_PROGRAM_NAME = "ASM.PRGM";

// The extensions of the outputs.
constexpr const char *RAW_EXTENSION = "bin";
constexpr const char *PROGRAM_EXTENSION = "prg";
constexpr const char *TEXT_EXTENSION = "81";

// Whether -o names the files (and is not standard output).
bool output_named(const OutputSettings &settings)
{
    return settings.output_path && std::strcmp(settings.output_path, STDIO_NAME) != 0;
}

// The -o name's base with an extension of the output's own.
char *own_extension_path(const OutputSettings &settings, const char *extension)
{
    std::string path = naming_base(settings.output_path);
    path += '.';
    path += extension;
    return xstrdup(path.c_str());
}

bool write_binary(const OutputSettings &settings, const char *name, const VersionImage &image)
{
    char *path =
        make_output_path(output_name_source(settings), settings.output_path, name, RAW_EXTENSION);
    FILE *stream = open_output(settings.run, path, "wb", OUTPUT_RAW, name);
    bool ok = false;
    if (stream) {
        size_t length = static_cast<size_t>(image.end - image.start);
        ok = length == 0 || std::fwrite(image.bytes, 1, length, stream) == length;
        ok = close_output(settings.run, stream, path, ok);
    }
    xmalloc(path, 0);
    return ok;
}

// A version's image in the typed encoding, made when first needed and
// shared by the program file and the typing text.
struct EncodedImage {
    unsigned char *tokens = nullptr;
    size_t count = 0;
};

const EncodedImage &encoded(EncodedImage &encoding, const VersionImage &image)
{
    if (!encoding.tokens)
        encoding.tokens =
            typed_encode(image.start, image.bytes, static_cast<size_t>(image.end - image.start),
                         &encoding.count);
    return encoding;
}

bool write_program_file(const OutputSettings &settings, const char *name, const char *text_path,
                        const EncodedImage &encoding)
{
    const unsigned char *tokens = encoding.tokens;
    size_t count = encoding.count;
    char *path = output_program_path(settings, name, text_path);
    FILE *stream = open_output(settings.run, path, "wb", OUTPUT_PROGRAM, name);
    bool ok = false;
    if (stream) {
        char *program_name = output_program_name(settings);
        ok = prg_write(stream, program_name, TYPED_PROGRAM_PREFIX, sizeof TYPED_PROGRAM_PREFIX,
                       tokens, count) == 0;
        xmalloc(program_name, 0);
        ok = close_output(settings.run, stream, path, ok);
    }
    xmalloc(path, 0);
    return ok;
}

}  // namespace

char *output_program_name(const OutputSettings &settings)
{
    if (settings.program_name)
        return xstrdup(settings.program_name);
    const char *source = output_name_source(settings);
    if (std::strcmp(source, STDIO_NAME) == 0)
        return xstrdup(STDIN_PROGRAM_NAME);
    return xstrdup(naming_base(source).c_str());
}

char *output_text_path(const OutputSettings &settings, const char *const *names, size_t count)
{
    const char *source = output_name_source(settings);
    char *path = make_output_path(source, settings.output_path, nullptr, TEXT_EXTENSION);
    if (!output_named(settings) || !(settings.mode & OUT_PRG))
        return path;
    for (size_t i = 0; i < count; ++i) {
        if (!names[i])
            continue;
        char *program = make_output_path(source, settings.output_path, names[i], PROGRAM_EXTENSION);
        bool shared = std::strcmp(program, path) == 0;
        xmalloc(program, 0);
        if (shared) {
            xmalloc(path, 0);
            return own_extension_path(settings, TEXT_EXTENSION);
        }
    }
    return path;
}

char *output_program_path(const OutputSettings &settings, const char *name, const char *text_path)
{
    char *path = make_output_path(output_name_source(settings), settings.output_path, name,
                                  PROGRAM_EXTENSION);
    // -o game.81: the typing text keeps that name, the program file its own.
    if (output_named(settings) && text_path && std::strcmp(path, text_path) == 0) {
        xmalloc(path, 0);
        return own_extension_path(settings, PROGRAM_EXTENSION);
    }
    return path;
}

bool write_outputs(const OutputSettings &settings, const VersionSet *sets,
                   const VersionImage *images, size_t count)
{
    bool ok = true;
    std::vector<const char *> written_names;
    for (size_t i = 0; i < count; i++)
        written_names.push_back(images[i].bytes ? sets[i].name.c_str() : nullptr);
    char *text_path = output_text_path(settings, written_names.data(), count);
    // The typing-text file is created by the first block that is actually
    // written, so nothing left at that path by an earlier run survives.
    bool text_fresh = true;
    for (size_t i = 0; i < count; i++) {
        const VersionImage &image = images[i];
        if (!image.bytes)
            continue;
        const VersionSet &set = sets[i];
        const char *name = set.name.c_str();
        EncodedImage encoding;
        // RAM messages are printed once, by the first output that checks.
        bool report = true;
        if (settings.mode & OUT_BIN) {
            ok = write_binary(settings, name, image) && ok;
            report = false;
        }
        if (settings.mode & OUT_PRG) {
            bool written = ram_check(settings.source, set, image, report) &&
                           write_program_file(settings, name, text_path, encoded(encoding, image));
            ok = written && ok;
            report = false;
        }
        if (settings.mode & OUT_TEXT) {
            bool written = false;
            if (ram_check(settings.source, set, image, report)) {
                const EncodedImage &text = encoded(encoding, image);
                // The path given whole is the one the block is written to.
                written =
                    typed_write_block(settings.run, settings.source, text_path, set,
                                      settings.program_name, text_fresh, text.tokens, text.count);
            }
            if (written)
                text_fresh = false;
            ok = written && ok;
            report = false;
        }
        xmalloc(encoding.tokens, 0);
    }
    xmalloc(text_path, 0);
    return ok;
}

// The output stage of a run: for every version that kept an image after
// merging, in order, the raw binary (-r), or the program file and the
// version's block of the typing text, each after the RAM check. A failing
// output is counted and the next one is still tried. Every output is
// checked to the last byte: a file that could not be written or closed
// completely counts as failed.
#include "asm/front/front.h"
#include "common/prg.h"
#include "common/xalloc.h"

#include <cstdio>
#include <cstring>

namespace {

// The program name used when the source comes from standard input.
constexpr const char *STDIN_PROGRAM_NAME = "ASM.PRGM";

bool write_binary(const OutputSettings &settings, const char *name, const VersionImage &image)
{
    char *path = make_output_path(settings.source, settings.output_path, name, "bin");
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

bool write_program_file(const OutputSettings &settings, const char *name,
                        const EncodedImage &encoding)
{
    const unsigned char *tokens = encoding.tokens;
    size_t count = encoding.count;
    char *path = make_output_path(settings.source, settings.output_path, name, "prg");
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
    if (std::strcmp(settings.source, "-") == 0)
        return xstrdup(STDIN_PROGRAM_NAME);
    const char *dot = std::strrchr(settings.source, '.');
    if (!dot)
        return xstrdup(settings.source);
    return xstrndup(settings.source, static_cast<size_t>(dot - settings.source));
}

bool write_outputs(const OutputSettings &settings, char *const *names, const VersionImage *images,
                   size_t count)
{
    bool ok = true;
    // The typing-text file is created by the first block that is actually
    // written, so nothing left at that path by an earlier run survives.
    bool text_fresh = true;
    for (size_t i = 0; i < count; i++) {
        const VersionImage &image = images[i];
        if (!image.bytes)
            continue;
        const char *name = names[i];
        EncodedImage encoding;
        // RAM messages are printed once, by the first output that checks.
        bool report = true;
        if (settings.mode & OUT_BIN) {
            ok = write_binary(settings, name, image) && ok;
            report = false;
        }
        if (settings.mode & OUT_PRG) {
            bool written = ram_check(settings.source, name, image, report) &&
                           write_program_file(settings, name, encoded(encoding, image));
            ok = written && ok;
            report = false;
        }
        if (settings.mode & OUT_TEXT) {
            bool written = false;
            if (ram_check(settings.source, name, image, report)) {
                const EncodedImage &text = encoded(encoding, image);
                written =
                    typed_write_block(settings.run, settings.source, settings.output_path, name,
                                      settings.program_name, text_fresh, text.tokens, text.count);
            }
            if (written)
                text_fresh = false;
            ok = written && ok;
            report = false;
        }
        xmalloc(encoding.tokens, 0);
    }
    return ok;
}

// kernelpack: packs the calculator-side kernel image "kernel.bin" into
// "kpacked.bin", both in the current directory. Every byte becomes two
// characters 60h | high half, 60h | low half (a grave accent or a letter from
// "a" to "o"), and the exclusive or of all bytes follows, written the same
// way. It takes no arguments but --help and --version; any other gets a message and the
// usage, and nothing is read or written. The whole kernel is read before
// kpacked.bin is written, and no kernel is larger than the Z80's address space, so reading stops
// there (kernel.bin may be a device that never ends). A kernel that cannot be read leaves an
// earlier kpacked.bin as it was, and a kpacked.bin that is the kernel itself (a link to it) is
// refused. kpacked.bin is written beside its path and put in place only when it is complete.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/cli.h"
#include "common/fileid.h"
#include "common/platform.h"
#include "common/staged_file.h"
#include "tools/tools.h"

namespace {

constexpr const char *INPUT_NAME = "kernel.bin";
constexpr const char *OUTPUT_NAME = "kpacked.bin";
constexpr size_t READ_BLOCK = 65536;
// The Z80 addresses 64 KiB: no kernel is larger.
constexpr unsigned long MAX_KERNEL_BYTES = 65536;

constexpr const char *MSG_USAGE =
    "Usage: %s\n"
    "Packs kernel.bin of the current directory into kpacked.bin there.\n";
constexpr const char *MSG_UNEXPECTED_ARGUMENT = "%s: unexpected argument %s\n";
// A command line with anything but the long options.
constexpr int EXIT_USAGE = 2;

void print_usage(FILE *stream, const char *program) { std::fprintf(stream, MSG_USAGE, program); }

// kernelpack has no options of its own: only the long options are known.
constexpr CliProgram KERNELPACK_CLI = {
    .name = "kernelpack",
    .options = {},
    .missing = CLI_MISSING_REFUSED,
    .usage_status = EXIT_USAGE,
    .print_usage = print_usage,
    .help = nullptr,
};

constexpr const char *MSG_TOO_LONG =
    "%s: kernel too long (%lu bytes; a kernel holds at most %lu)\n";
// A kernel.bin whose length is not known (a pipe or a device) is read no
// further than the limit.
constexpr const char *MSG_TOO_LONG_STREAM =
    "%s: kernel too long (more than %lu bytes; a kernel holds at most %lu)\n";

// Reports a kernel longer than MAX_KERNEL_BYTES: a regular file by its
// size, a stream by the bound.
void report_too_long(FILE *in)
{
    uint64_t size = 0;
    if (plat_regular_size(in, &size))
        std::fprintf(stderr, MSG_TOO_LONG, INPUT_NAME, static_cast<unsigned long>(size),
                     MAX_KERNEL_BYTES);
    else
        std::fprintf(stderr, MSG_TOO_LONG_STREAM, INPUT_NAME, MAX_KERNEL_BYTES, MAX_KERNEL_BYTES);
}

// Reads the whole kernel into *kernel and notes its identity (when it is a
// regular file); false after the message (perror form on the kernel's name
// when it cannot be opened or read) otherwise.
bool read_kernel(std::vector<unsigned char> *kernel, FileId *id, bool *regular)
{
    FILE *in = std::fopen(INPUT_NAME, "rb");
    if (!in) {
        std::perror(INPUT_NAME);
        return false;
    }
    size_t used = 0;
    size_t got;
    do {
        kernel->resize(used + READ_BLOCK);
        got = std::fread(kernel->data() + used, 1, READ_BLOCK, in);
        used += got;
    } while (got == READ_BLOCK && used <= MAX_KERNEL_BYTES);
    kernel->resize(used);
    int error = std::ferror(in) ? errno : 0;
    *regular = file_id_of_stream(in, id);
    bool too_long = error == 0 && used > MAX_KERNEL_BYTES;
    if (too_long)
        report_too_long(in);
    std::fclose(in);
    if (error != 0) {
        errno = error;
        std::perror(INPUT_NAME);
        return false;
    }
    return !too_long;
}

// Writes the two characters of one byte; false when a write failed.
bool put_byte(unsigned char byte, FILE *out)
{
    return std::fputc(0x60 | (byte >> 4), out) != EOF &&
           std::fputc(0x60 | (byte & 0x0F), out) != EOF;
}

// Writes the packed kernel and its check byte to an open output; false when
// a write failed.
bool put_packed(const std::vector<unsigned char> &kernel, FILE *out)
{
    unsigned char check = 0;
    for (unsigned char byte : kernel) {
        check = static_cast<unsigned char>(check ^ byte);
        if (!put_byte(byte, out))
            return false;
    }
    return put_byte(check, out);
}

}  // namespace

int kernelpack_main(int argc, char **argv)
{
    // The first argument is a long option, which is answered, or a
    // mistake: kernelpack takes no other.
    CliScan scan = cli_scan(KERNELPACK_CLI, argc, argv);
    CliItem item;
    if (cli_next(&scan, &item)) {
        std::fprintf(stderr, MSG_UNEXPECTED_ARGUMENT, scan.invoked, item.arg);
        print_usage(stderr, scan.invoked);
        return EXIT_USAGE;
    }
    if (scan.status != CLI_GOES_ON)
        return scan.status;
    std::vector<unsigned char> kernel;
    FileId kernel_id{};
    bool regular = false;
    if (!read_kernel(&kernel, &kernel_id, &regular))
        return 1;
    FileId output_id;
    if (regular && file_id_of_path(OUTPUT_NAME, &output_id) &&
        file_id_equal(kernel_id, output_id)) {
        std::fprintf(stderr, FILE_MSG_OUTPUT_IS_INPUT, OUTPUT_NAME);
        return 1;
    }
    StagedFile out;
    if (!staged_open(&out, OUTPUT_NAME))
        return 1;
    if (!put_packed(kernel, out.stream))
        staged_fail(&out, 0);
    return staged_commit_last(&out) ? 0 : 1;
}

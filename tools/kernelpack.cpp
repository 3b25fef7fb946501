// kernelpack: packs the calculator-side kernel image "kernel.bin" into
// "kpacked.bin", both in the current directory. Every byte becomes two
// characters 60h | high half, 60h | low half (a grave accent or a letter from
// "a" to "o"), and the exclusive or of all bytes follows, written the same
// way. Arguments are ignored. The whole kernel is read before kpacked.bin is
// created, so a kernel that cannot be read leaves an earlier kpacked.bin as
// it was, and a kpacked.bin that is the kernel itself (a link to it) is
// refused.
#include <cerrno>
#include <cstdio>
#include <vector>

#include "common/fileid.h"
#include "common/xnew.h"

namespace {

constexpr const char *INPUT_NAME = "kernel.bin";
constexpr const char *OUTPUT_NAME = "kpacked.bin";
constexpr size_t READ_BLOCK = 65536;

// Reads the whole kernel into *kernel and notes its identity (when it is a
// regular file); false after the message in perror form on the kernel's
// name when it cannot be opened or read.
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
    } while (got == READ_BLOCK);
    kernel->resize(used);
    int error = std::ferror(in) ? errno : 0;
    *regular = file_id_of_stream(in, id);
    std::fclose(in);
    if (error != 0) {
        errno = error;
        std::perror(INPUT_NAME);
        return false;
    }
    return true;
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

int main()
{
    std::vector<unsigned char> kernel;
    FileId kernel_id;
    bool regular = false;
    if (!read_kernel(&kernel, &kernel_id, &regular))
        return 1;
    FileId output_id;
    if (regular && file_id_of_path(OUTPUT_NAME, &output_id) &&
        file_id_equal(kernel_id, output_id)) {
        std::fprintf(stderr, FILE_MSG_OUTPUT_IS_INPUT, OUTPUT_NAME);
        return 1;
    }
    FILE *out = std::fopen(OUTPUT_NAME, "wb");
    if (!out) {
        std::perror(OUTPUT_NAME);
        return 1;
    }
    bool written = put_packed(kernel, out);
    if (std::fclose(out) != 0)
        written = false;
    if (!written) {
        std::perror(OUTPUT_NAME);
        return 1;
    }
    return 0;
}

// kernelpack: packs the calculator-side kernel image "kernel.bin" into
// "kpacked.bin", both in the current directory. Every byte becomes two
// characters 60h | high half, 60h | low half (a grave accent or a letter from
// "a" to "o"), and the exclusive or of all bytes follows, written the same
// way. Arguments are ignored.
#include <cstdio>

namespace {

constexpr const char *INPUT_NAME = "kernel.bin";
constexpr const char *OUTPUT_NAME = "kpacked.bin";

// Writes the two characters of one byte; false when a write failed.
bool put_byte(unsigned char byte, FILE *out)
{
    return std::fputc(0x60 | (byte >> 4), out) != EOF &&
           std::fputc(0x60 | (byte & 0x0F), out) != EOF;
}

// Packs the whole input; returns 0, or 1 after reporting a failed read or
// write in perror form on the file's name.
int pack(FILE *in, FILE *out)
{
    unsigned char check = 0;
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        check ^= static_cast<unsigned char>(c);
        if (!put_byte(static_cast<unsigned char>(c), out)) {
            std::perror(OUTPUT_NAME);
            return 1;
        }
    }
    if (std::ferror(in)) {
        std::perror(INPUT_NAME);
        return 1;
    }
    if (!put_byte(check, out)) {
        std::perror(OUTPUT_NAME);
        return 1;
    }
    return 0;
}

}  // namespace

int main()
{
    FILE *in = std::fopen(INPUT_NAME, "rb");
    if (!in) {
        std::perror(INPUT_NAME);
        return 1;
    }
    FILE *out = std::fopen(OUTPUT_NAME, "wb");
    if (!out) {
        std::perror(OUTPUT_NAME);
        std::fclose(in);
        return 1;
    }
    int status = pack(in, out);
    std::fclose(in);
    if (std::fclose(out) != 0 && status == 0) {
        std::perror(OUTPUT_NAME);
        status = 1;
    }
    return status;
}

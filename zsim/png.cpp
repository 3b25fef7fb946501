// A small PNG writer for the screen picture (see png.h): 8-bit grayscale
// rows, each with filter byte 0, in a zlib stream of stored deflate blocks
// (no compression: the picture is small, and the writer stays a page long),
// with the CRC-32 of every chunk and the Adler-32 of the stream.
#include "zsim/png.h"

#include <array>
#include <cstring>

namespace {

// Turns a one-bit screen buffer into a complete PNG file held in memory. png_screen expands the
// bits into rows of bytes, png_zlib_stored wraps those rows, and put_chunk frames each part and
// adds its checksum. Everything is appended in file order, so the output vector is the only state
// the helpers share.
constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t DARK = 0x00, LIGHT = 0xFF;
constexpr size_t STORED_BLOCK = 65535;  // the most bytes one stored block holds

// Each entry is the remainder of one byte after eight shifts: n = 80h reaches 1 in seven steps,
// and the eighth gives EDB88320h.
constexpr std::array<uint32_t, 256> make_crc_table()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> CRC_TABLE = make_crc_table();

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data)
{
    put32(out, static_cast<uint32_t>(data.size()));
    // The CRC starts here: it covers the type and the data but not the length before them.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, png_crc32(out.data() + start, out.size() - start));
}

}  // namespace

uint32_t png_crc32(const uint8_t *data, size_t length, uint32_t crc)
{
    // This undoes the final inversion, so a caller can pass an earlier result to continue it;
    // empty input returns crc unchanged.
    crc = ~crc;
    for (size_t i = 0; i < length; ++i)
        crc = CRC_TABLE[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::vector<uint8_t> png_zlib_stored(const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    // The body runs at least once, so empty data still yields the final block a deflate stream
    // needs.
    do {
        size_t n = data.size() - at < STORED_BLOCK ? data.size() - at : STORED_BLOCK;
        bool last = at + n == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        // The complement of the length follows it, low byte first: n = 5 gives 05 00 FA FF.
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), data.begin() + static_cast<long>(at),
                   data.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < data.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // The checksum goes high byte first, unlike the block lengths.
    put32(out, b << 16 | a);
    return out;
}

std::vector<uint8_t> png_screen(const uint8_t *screen, int scale)
{
    uint32_t width = static_cast<uint32_t>(PNG_SCREEN_WIDTH * scale);
    uint32_t height = static_cast<uint32_t>(PNG_SCREEN_HEIGHT * scale);
    std::vector<uint8_t> rows;
    rows.reserve((width + 1) * height);
    for (int y = 0; y < PNG_SCREEN_HEIGHT; ++y) {
        std::vector<uint8_t> row = {0};
        for (int x = 0; x < PNG_SCREEN_WIDTH; ++x) {
            // For x = 10 this tests mask 20h in the second byte of the row.
            bool set = screen[y * 12 + x / 8] & (0x80 >> (x % 8));
            row.insert(row.end(), static_cast<size_t>(scale), set ? DARK : LIGHT);
        }
        for (int k = 0; k < scale; ++k)
            rows.insert(rows.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> out(SIGNATURE, SIGNATURE + sizeof SIGNATURE);
    std::vector<uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grayscale, no interlace
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", png_zlib_stored(rows));
    put_chunk(out, "IEND", {});
    return out;
}

// zsim's PNG writer: the CRC-32 and the layout of the file, and pixels that
// follow the screen's bits (most significant bit on the left), read back
// from the stored blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zsim/png.h"

namespace {

uint32_t be32(const std::vector<uint8_t> &d, size_t at)
{
    return static_cast<uint32_t>(d[at] << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3]);
}

TEST(Png, Crc32OfTheCheckString)
{
    const char *text = "123456789";
    EXPECT_EQ(png_crc32(reinterpret_cast<const uint8_t *>(text), 9), 0xCBF43926u);
}

TEST(Png, StoredZlibCarriesTheBytesAndTheirAdler)
{
    std::vector<uint8_t> data(70000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> z = png_zlib_stored(data);
    ASSERT_EQ(z.size(), 2 + 5 + 65535 + 5 + (70000 - 65535) + 4u);
    EXPECT_EQ(z[2], 0);  // not the last block
    EXPECT_EQ(z[2 + 5 + 65535], 1);
    EXPECT_EQ(0, std::memcmp(&z[7], data.data(), 65535));
    uint32_t a = 1, b = 0;
    for (uint8_t v : data)
        a = (a + v) % 65521, b = (b + a) % 65521;
    EXPECT_EQ(be32(z, z.size() - 4), b << 16 | a);
}

TEST(Png, ScreenPixelsFollowTheBits)
{
    uint8_t screen[PNG_SCREEN_BYTES] = {};
    screen[0] = 0x80;          // top left
    screen[12 * 63 + 11] = 1;  // bottom right
    std::vector<uint8_t> png = png_screen(screen, 2);
    ASSERT_EQ(0, std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(be32(png, 16), 192u);  // IHDR width and height
    EXPECT_EQ(be32(png, 20), 128u);
    // IDAT follows IHDR (8 + 25 bytes); its stored block starts 2 + 5 bytes in.
    size_t idat = 8 + 25 + 8;
    ASSERT_EQ(0, std::memcmp(&png[idat - 4], "IDAT", 4));
    const uint8_t *rows = &png[idat + 7];
    size_t stride = 1 + 192;
    EXPECT_EQ(rows[0], 0);  // filter byte
    EXPECT_EQ(rows[1], 0);  // dark
    EXPECT_EQ(rows[2], 0);
    EXPECT_EQ(rows[3], 255);  // light
    EXPECT_EQ(rows[stride + 1], 0);
    EXPECT_EQ(rows[127 * stride + 192], 0);
    EXPECT_EQ(rows[127 * stride + 190], 255);
}

}  // namespace

// The TI-81 screen as a PNG picture: 96x64 pixels from a 768-byte buffer
// (12 bytes a row, most significant bit leftmost, a set bit dark), each
// pixel drawn as a square of `scale` pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int PNG_SCREEN_WIDTH = 96;
constexpr int PNG_SCREEN_HEIGHT = 64;
constexpr int PNG_SCREEN_BYTES = PNG_SCREEN_WIDTH / 8 * PNG_SCREEN_HEIGHT;

// The bytes of the PNG file of the screen.
std::vector<uint8_t> png_screen(const uint8_t *screen, int scale);
// The zlib stream of data in stored (uncompressed) deflate blocks.
std::vector<uint8_t> png_zlib_stored(const std::vector<uint8_t> &data);
uint32_t png_crc32(const uint8_t *data, size_t length, uint32_t crc = 0);

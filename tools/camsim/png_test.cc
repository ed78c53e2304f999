/*
 * Checks EncodePng and AvatarPng by reading their output back. Decode walks the chunks, checks
 * each CRC, takes the size from IHDR and inflates the joined IDAT data. The tests compare the
 * result with the expected rows: each row is a filter byte followed by its RGB bytes.
 */
#include "png.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace velvo::camsim {
namespace {

// Reads the four bytes at `at` as one integer, most significant first; this undoes the encoder's
// AppendBigEndian.
uint32_t BigEndian(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

struct Decoded {
  uint32_t width = 0, height = 0;
  std::string pixels;  // inflated IDAT: one filter byte and the RGB bytes per row
  std::vector<std::string> chunkTypes;
};

// Reads the chunks back with their checksums, the way a picture viewer does.
Decoded Decode(const std::string& png) {
  Decoded out;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string idat;
  // A chunk takes 12 bytes beyond its data (length, type, CRC). The loop stops once fewer than 12
  // bytes remain.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = BigEndian(png, at);
    const std::string type = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, length);
    const auto* typeAndData = reinterpret_cast<const Bytef*>(png.data() + at + 4);
    EXPECT_EQ(BigEndian(png, at + 8 + length), crc32(0L, typeAndData, 4 + length)) << type;
    out.chunkTypes.push_back(type);
    if (type == "IHDR") out.width = BigEndian(data, 0), out.height = BigEndian(data, 4);
    if (type == "IDAT") idat += data;
    at += 12 + length;
  }
  // One mebibyte is enough for the pictures tested here; a 64 x 64 avatar inflates to 12352 bytes.
  out.pixels.resize(1 << 20);
  uLongf size = out.pixels.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.pixels.data()), &size,
                       reinterpret_cast<const Bytef*>(idat.data()), idat.size()),
            Z_OK);
  out.pixels.resize(size);
  return out;
}

TEST(Png, EncodesChunksThatReadBackToThePixels) {
  const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3 x 2
  const Decoded png = Decode(EncodePng(3, 2, rgb));
  EXPECT_EQ(png.chunkTypes, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(png.width, 3u);
  EXPECT_EQ(png.height, 2u);
  // Each 3-pixel row of 9 bytes comes back after its filter byte 0.
  const std::string expected = std::string(1, '\0') + std::string(rgb.begin(), rgb.begin() + 9) + std::string(1, '\0') +
                               std::string(rgb.begin() + 9, rgb.end());
  EXPECT_EQ(png.pixels, expected);
}

TEST(Png, AvatarsDifferPerCameraAndRepeatPerCamera) {
  const std::string first = AvatarPng("SIM000001");
  const Decoded decoded = Decode(first);
  EXPECT_EQ(decoded.width, 64u);
  // Each of the 64 rows holds one filter byte plus 64 * 3 colour bytes: 64 * 193 = 12352.
  EXPECT_EQ(decoded.pixels.size(), 64u * (1 + 64 * 3));
  // The same key gives the same bytes; another serial changes the colours and so the file.
  EXPECT_EQ(AvatarPng("SIM000001"), first);
  EXPECT_NE(AvatarPng("SIM000002"), first);
}

}  // namespace
}  // namespace velvo::camsim

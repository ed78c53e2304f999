/*
 * Builds PNG files in memory. EncodePng puts a filter byte 0 before each row of 8-bit RGB pixels,
 * compresses the rows with zlib into one IDAT chunk, and places that chunk between an IHDR chunk
 * and an empty IEND chunk. AppendChunk frames each chunk with its length and a CRC-32. AvatarPng
 * draws a lens picture whose colours come from the CRC-32 of a key, then passes the pixels to
 * EncodePng.
 */
#include "png.h"

#include <zlib.h>

#include <stdexcept>

namespace velvo::camsim {
namespace {

// Most significant byte first, as PNG stores its integers: 0x01020304 appends the bytes 01 02 03
// 04.
void AppendBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void AppendChunk(std::string& out, const char (&type)[5], const std::string& data) {
  AppendBigEndian(out, static_cast<uint32_t>(data.size()));
  // An offset, not a pointer, because the appends below may reallocate `out`; the pointer for the
  // checksum is taken only after the last append.
  const size_t typeAt = out.size();
  out.append(type, 4).append(data);
  // The checksum covers the type and the data, not the length.
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + typeAt);
  AppendBigEndian(out, static_cast<uint32_t>(crc32(0L, bytes, static_cast<uInt>(4 + data.size()))));
}

}  // namespace

std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgb) {
  // Throws on a non-positive size or a buffer of the wrong length: 3 x 2 pixels need exactly 18
  // bytes.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3)
    throw std::invalid_argument("EncodePng: pixel count does not match the size");
  // Every row starts with its filter type; 0 leaves the row as it is.
  std::string raw;
  // Each row gains one filter byte: 3 x 2 pixels give 2 * (1 + 9) = 20 raw bytes.
  raw.reserve(rgb.size() + height);
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(rgb.data()) + y * rowBytes, rowBytes);
  }
  // compressBound is zlib's worst-case output size, so compress2 cannot run out of room; the
  // string is then cut to the size actually written.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("EncodePng: compression failed");
  packed.resize(packedSize);

  std::string header;
  AppendBigEndian(header, static_cast<uint32_t>(width));
  AppendBigEndian(header, static_cast<uint32_t>(height));
  // The header holds 13 bytes: 4 for the width, 4 for the height and these 5.
  header += std::string{8, 2, 0, 0, 0};  // 8 bits per channel, RGB, deflate, adaptive filters, no interlace

  std::string png = "\x89PNG\r\n\x1a\n";
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", {});
  return png;
}

std::string AvatarPng(std::string_view key, int size) {
  // The CRC-32 of the key is the hash. Seven bits of it per channel give each ground channel a
  // value from 96 to 223, and the body below takes half of that, 48 to 111.
  const uint32_t hash = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(key.data()),
                                                    static_cast<uInt>(key.size())));
  // A light ground and a darker body in the same hue, with a black lens.
  const uint8_t r = 96 + (hash & 0x7F), g = 96 + ((hash >> 8) & 0x7F), b = 96 + ((hash >> 16) & 0x7F);
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(size) * size * 3);
  const double centre = (size - 1) / 2.0;
  // Radii are fractions of the side. At size 64 the centre is 31.5, the body radius is 26.88, the
  // lens radius 14.08, and the glint has radius 3.84 around a point 5.632 up and left of the
  // centre.
  const double body = size * 0.42, lens = size * 0.22, glint = size * 0.06;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x - centre, dy = y - centre;
      const double d2 = dx * dx + dy * dy;
      const double gx = dx + lens * 0.4, gy = dy + lens * 0.4;
      uint8_t px[3] = {r, g, b};
      // The glint is tested first so it lies on top of the black lens; pixels outside the body
      // keep the ground colour.
      if (gx * gx + gy * gy < glint * glint) {
        px[0] = px[1] = px[2] = 230;
      } else if (d2 < lens * lens) {
        px[0] = px[1] = px[2] = 20;
      } else if (d2 < body * body) {
        px[0] = static_cast<uint8_t>(r / 2), px[1] = static_cast<uint8_t>(g / 2), px[2] = static_cast<uint8_t>(b / 2);
      }
      rgb.insert(rgb.end(), px, px + 3);
    }
  }
  return EncodePng(size, size, rgb);
}

}  // namespace velvo::camsim

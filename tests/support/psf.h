// Builds small PSF font files in memory for tests.
#pragma once

#include <cstdint>
#include <string>

namespace pc::test {

// Row r of glyph c in the synthetic fonts below.
inline std::uint8_t SyntheticRow(int c, int r) { return static_cast<std::uint8_t>(c * 7 + r * 13); }

// The header is four bytes: two of magic, the mode, whose lowest bit means 512 glyphs, and the
// height. Glyphs are 8 pixels wide, one byte per row, so the defaults give 4 + 256 * 16 = 4100
// bytes.
inline std::string SyntheticPsf1(int height = 16, bool glyphs512 = false) {
  std::string b = {0x36, 0x04, static_cast<char>(glyphs512 ? 1 : 0), static_cast<char>(height)};
  for (int c = 0; c < (glyphs512 ? 512 : 256); ++c)
    for (int r = 0; r < height; ++r) b += static_cast<char>(SyntheticRow(c, r));
  return b;
}

inline std::string SyntheticPsf2(std::uint32_t width = 8, std::uint32_t height = 16,
                                 std::uint32_t count = 256, std::uint32_t headerSize = 32) {
  // Rows are padded to whole bytes: 9 by 16 pixels take 32 bytes.
  std::uint32_t charSize = height * ((width + 7) / 8);
  std::string b;
  auto le32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  b += "\x72\xb5\x4a\x86";
  le32(0);
  le32(headerSize);
  le32(0);
  le32(count);
  le32(charSize);
  le32(height);
  le32(width);
  // The fields above fill 32 bytes; a larger `headerSize` adds zeros, a smaller one cuts fields
  // off.
  b.resize(headerSize, '\0');
  for (std::uint32_t c = 0; c < count; ++c)
    for (std::uint32_t i = 0; i < charSize; ++i)
      b += static_cast<char>(SyntheticRow(static_cast<int>(c), static_cast<int>(i)));
  return b;
}

}  // namespace pc::test

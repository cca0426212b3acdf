// The 8×16 code page 437 font, loaded at run time from a PSF file (version 1 or 2, optionally gzipped),
// such as Debian's console-data default8x16.psf.gz. Its glyphs are in CP437 order.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pc {

class Font {
 public:
  static constexpr int kWidth = 8;
  static constexpr int kHeight = 16;

  // Loads the first 256 glyphs of an 8-pixel-wide, 16-row PSF font. Returns nothing, with a reason in
  // *error, for a missing, unreadable or malformed file.
  static std::optional<Font> Load(const std::filesystem::path& path, std::string* error = nullptr);
  // The same from bytes in memory (the file's content, gzipped or not).
  static std::optional<Font> FromBytes(const std::string& bytes, std::string* error = nullptr);

  // Row r (0..15) of glyph c: bit 7 is the leftmost pixel.
  std::uint8_t Row(std::uint8_t c, int r) const { return glyphs_[c * kHeight + r]; }

 private:
  std::array<std::uint8_t, 256 * kHeight> glyphs_{};
};

// Where the font is looked for when no other path is given.
inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

}  // namespace pc

/*
 * Turns a PSF font into a table of 256 glyphs of 16 bytes each. Load reads the file and hands its
 * bytes to FromBytes, which unpacks them if they begin with the gzip magic, works out from either
 * PSF header where the glyphs start, and copies the first 256. A failure gives no font and passes
 * a reason to Fail, which accepts a null error pointer; Load adds the path to the reason from
 * FromBytes.
 */
#include "platform/font.h"

#include <zlib.h>

#include <cstring>

#include "platform/host_file.h"

namespace pc {

namespace {

// Far beyond any console font (one of 512 glyphs with its Unicode table is some 30 KiB): stops a runaway
// file, packed or not.
constexpr std::size_t kMaxFontBytes = 1u << 20;

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

bool Gunzip(const std::string& in, std::string& out, std::string* error) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer, so the trailer's
  // checksum and length are verified before Z_STREAM_END.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Fail(error, "zlib initialisation failed");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  char chunk[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      return Fail(error, "corrupt gzip data");
    }
    out.append(chunk, sizeof chunk - zs.avail_out);
    // Tested after every chunk, so the output never grows more than 16384 bytes past the limit.
    if (out.size() > kMaxFontBytes) {
      inflateEnd(&zs);
      return Fail(error, "gzip data too large for a font");
    }
    // Input used up with room left in the chunk means the stream stopped early. With a full chunk
    // there may still be output pending, so the loop goes round again.
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
      inflateEnd(&zs);
      return Fail(error, "truncated gzip data");
    }
  }
  inflateEnd(&zs);
  return true;
}

std::uint32_t Le32(const std::string& b, std::size_t at) {
  // Goes through unsigned char because a plain char of 0x80 or more may be negative, and its sign
  // would spill into the higher bytes.
  auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}

}  // namespace

std::optional<Font> Font::Load(const std::filesystem::path& path, std::string* error) {
  auto bytes = ReadUserFile(path, kMaxFontBytes, "font", error);
  if (!bytes) return std::nullopt;
  std::string why;
  auto font = FromBytes(*bytes, &why);
  if (!font) Fail(error, "font " + path.string() + ": " + why);
  return font;
}

std::optional<Font> Font::FromBytes(const std::string& bytes, std::string* error) {
  std::string inflated;
  const std::string* data = &bytes;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
      static_cast<unsigned char>(bytes[1]) == 0x8B) {
    if (!Gunzip(bytes, inflated, error)) return std::nullopt;
    data = &inflated;
  }
  const std::string& b = *data;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };

  std::size_t glyphOffset = 0;
  std::size_t glyphCount = 0;
  std::size_t charSize = 0;
  if (b.size() >= 4 && byte(0) == 0x36 && byte(1) == 0x04) {
    // PSF1: magic, mode (bit 0: 512 glyphs), bytes per glyph = height; always 8 wide.
    glyphCount = (byte(2) & 0x01) ? 512 : 256;
    charSize = byte(3);
    glyphOffset = 4;
    if (charSize != kHeight) {
      Fail(error, "font is not 16 rows high");
      return std::nullopt;
    }
  } else if (b.size() >= 32 && byte(0) == 0x72 && byte(1) == 0xB5 && byte(2) == 0x4A && byte(3) == 0x86) {
    // PSF2: magic, version, header size, flags, glyph count, bytes per glyph, height, width.
    glyphOffset = Le32(b, 8);
    glyphCount = Le32(b, 16);
    charSize = Le32(b, 20);
    std::uint32_t height = Le32(b, 24);
    std::uint32_t width = Le32(b, 28);
    if (width != kWidth || height != kHeight) {
      Fail(error, "font is not 8x16");
      return std::nullopt;
    }
    // At 8 pixels a row is one byte, so 16 rows must make 16 bytes. An offset below 32 would place
    // the glyphs inside the header fields just read; a larger one skips extra header bytes.
    if (charSize != kHeight || glyphOffset < 32) {
      Fail(error, "malformed PSF2 header");
      return std::nullopt;
    }
  } else {
    Fail(error, "not a PSF font");
    return std::nullopt;
  }
  if (glyphCount < 256) {
    Fail(error, "font has fewer than 256 glyphs");
    return std::nullopt;
  }
  // The offset is compared first so that the subtraction cannot wrap. Only the first 256 glyphs
  // must be there: a PSF1 file needs 4 + 4096 = 4100 bytes, even if it announces 512 glyphs.
  if (glyphOffset > b.size() || b.size() - glyphOffset < 256 * charSize) {
    Fail(error, "font file is truncated");
    return std::nullopt;
  }
  Font font;
  std::memcpy(font.glyphs_.data(), b.data() + glyphOffset, font.glyphs_.size());
  return font;
}

}  // namespace pc

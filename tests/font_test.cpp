/*
 * Checks which byte strings and paths Font accepts as a font 8 pixels wide and 16 rows high. The
 * PSF input is synthetic, and Gzip compresses it in memory so that plain and compressed bytes go
 * through the same Font::FromBytes. Accepted fonts are compared row by row with
 * test::SyntheticRow, while rejected input must give no value and a non-empty error text.
 */
#include "platform/font.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/support/psf.h"

namespace pc {
namespace {

std::string Gzip(const std::string& raw) {
  z_stream zs{};
  // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own.
  EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&zs, raw.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  zs.avail_in = static_cast<uInt>(raw.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // The whole stream has to finish in this one call, which the deflateBound size leaves room for;
  // total_out then gives the real length.
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

void ExpectSynthetic(const std::optional<Font>& font) {
  ASSERT_TRUE(font.has_value());
  for (int c : {0, 1, 48, 200, 255})
    for (int r = 0; r < 16; ++r)
      ASSERT_EQ(font->Row(static_cast<std::uint8_t>(c), r), test::SyntheticRow(c, r)) << c;
}

TEST(FontTest, DebianDefaultFontIsCodePage437) {
  std::string error;
  auto font = Font::Load(kDefaultFontPath, &error);
  ASSERT_TRUE(font.has_value()) << error;
  for (int r = 0; r < 16; ++r) {
    if (r >= 2 && r <= 11)
      EXPECT_NE(font->Row('0', r), 0) << r;
    else
      EXPECT_EQ(font->Row('0', r), 0) << r;
  }
  EXPECT_EQ(font->Row(0xDB, 0), 0xFF);  // full block
  EXPECT_EQ(font->Row(' ', 8), 0);
}

TEST(FontTest, ReadsBothPsfVersionsRawOrGzipped) {
  const std::pair<const char*, std::string> files[] = {
      {"psf1", test::SyntheticPsf1()},
      {"psf1 with 512 glyphs", test::SyntheticPsf1(16, true)},
      {"psf2", test::SyntheticPsf2()},
      {"psf2 with a longer header", test::SyntheticPsf2(8, 16, 256, 48)},
      {"psf2 with 512 glyphs", test::SyntheticPsf2(8, 16, 512)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    std::string error;
    ExpectSynthetic(Font::FromBytes(bytes, &error));
    ExpectSynthetic(Font::FromBytes(Gzip(bytes), &error));
    EXPECT_EQ(error, "");
  }
}

TEST(FontTest, RejectsUnusableFiles) {
  std::string gz = Gzip(test::SyntheticPsf1());
  std::string corruptGz = gz;
  // The gzip header written here takes 10 bytes, so bytes 12 and 13 belong to the compressed data
  // and the header stays readable.
  corruptGz[12] ^= 0x55;
  corruptGz[13] ^= 0x55;
  // The truncated psf1 keeps 4 header bytes and 255 glyphs of 16 rows, 4084 bytes in all, one
  // glyph short of 256. The replaced bytes put a little-endian 0x7FFFFFFF into the header size
  // field at offset 8.
  const std::pair<const char*, std::string> files[] = {
      {"empty", ""},
      {"not a font", "hello, world, this is not a font at all"},
      {"psf1 14 rows", test::SyntheticPsf1(14)},
      {"psf1 truncated", test::SyntheticPsf1().substr(0, 4 + 255 * 16)},
      {"psf2 9 wide", test::SyntheticPsf2(9)},
      {"psf2 8 rows", test::SyntheticPsf2(8, 8)},
      {"psf2 128 glyphs", test::SyntheticPsf2(8, 16, 128)},
      {"psf2 header only", test::SyntheticPsf2().substr(0, 32)},
      {"psf2 header size beyond the file",
       test::SyntheticPsf2(8, 16, 256, 32).replace(8, 4, "\xff\xff\xff\x7f", 4)},
      {"gzip truncated", gz.substr(0, gz.size() / 2)},
      {"gzip corrupt", corruptGz},
  };
  for (const auto& [name, bytes] : files) {
    std::string error;
    EXPECT_FALSE(Font::FromBytes(bytes, &error).has_value()) << name;
    EXPECT_NE(error, "") << name;
  }
  std::string error;
  EXPECT_FALSE(Font::Load("/nonexistent/font.psf.gz", &error).has_value());
  EXPECT_NE(error.find("/nonexistent/font.psf.gz"), std::string::npos);
}

}  // namespace
}  // namespace pc

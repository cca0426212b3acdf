/*
 * Round-trips indexed PNG files through the writer and the reader, and renders a text screen into
 * palette indices. The fixture gives each test a scratch directory, made before it and removed
 * with its contents afterwards. Images travel as one index byte per pixel beside a palette of 256
 * three-byte entries, and a failure comes back as false with a message in the caller's string.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/font.h"
#include "platform/indexed_png.h"
#include "tests/support/psf.h"

namespace pc {
namespace {

class PngShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("png_shot_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(PngShotTest, IndexedRoundTripScalesThePalette) {
  const std::uint8_t indices[] = {0, 1, 2, 255, 7, 1};
  std::array<std::uint8_t, 768> dac{};
  dac[3] = 63;  // entry 1: 63, 0, 32
  dac[5] = 32;
  dac[255 * 3] = 0xFF;  // stray high bits are not DAC bits
  dac[6] = 1;
  std::string error;
  ASSERT_TRUE(WriteIndexedPng(dir / "shot.png", 3, 2, indices, dac, &error)) << error;

  int width = 0, height = 0;
  std::vector<std::uint8_t> read;
  std::array<std::uint8_t, 768> palette{};
  ASSERT_TRUE(ReadIndexedPng(dir / "shot.png", width, height, read, palette, &error)) << error;
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(read, std::vector<std::uint8_t>(indices, indices + 6));
  // Six-bit DAC values are stretched to eight bits: 63 gives 255, 32 gives 130 (32 * 255 / 63 is
  // 129.5) and 1 gives 4. The stray 0xFF counts as its low six bits, 63.
  EXPECT_EQ(palette[3], 255);
  EXPECT_EQ(palette[4], 0);
  EXPECT_EQ(palette[5], 130);
  EXPECT_EQ(palette[6], 4);
  EXPECT_EQ(palette[255 * 3], 255);
}

TEST_F(PngShotTest, FailuresAreReported) {
  const std::uint8_t pixel = 0;
  std::string error;
  EXPECT_FALSE(WriteIndexedPng(dir / "missing" / "shot.png", 1, 1, &pixel, TextPalette(), &error));
  EXPECT_NE(error, "");

  std::ofstream(dir / "junk.png") << "not a png";
  int width = 0, height = 0;
  std::vector<std::uint8_t> read;
  std::array<std::uint8_t, 768> palette{};
  // Emptied so that the writer's message cannot pass for the reader's.
  error.clear();
  EXPECT_FALSE(ReadIndexedPng(dir / "junk.png", width, height, read, palette, &error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(ReadIndexedPng(dir / "absent.png", width, height, read, palette, &error));
}

TEST_F(PngShotTest, TextScreenUsesAttributeNibbles) {
  auto font = Font::FromBytes(test::SyntheticPsf1());
  ASSERT_TRUE(font.has_value());
  std::uint8_t screen[4000];
  for (int i = 0; i < 4000; i += 2) {
    screen[i] = ' ';
    screen[i + 1] = 0x07;
  }
  // Row 1, column 2 is cell 82, so its character is byte 164 and its attribute byte 165. With
  // cells of 8 by 16 pixels it starts at pixel (16, 16).
  screen[(1 * 80 + 2) * 2] = 'A';
  screen[(1 * 80 + 2) * 2 + 1] = 0x9C;  // blink, background 1, foreground 12
  std::vector<std::uint8_t> indices;
  ASSERT_TRUE(RenderTextScreen(screen, *font, indices));
  ASSERT_EQ(indices.size(), 640u * 400u);
  for (int r = 0; r < 16; ++r)
    for (int b = 0; b < 8; ++b) {
      bool set = test::SyntheticRow('A', r) & (0x80 >> b);
      ASSERT_EQ(indices[(16 + r) * 640 + 16 + b], set ? 12 : 1) << r << "," << b;
      // The neighbour at x 24 keeps attribute 0x07, foreground 7 on background 0, so a glyph
      // spilling out of its cell would show here.
      bool blankSet = test::SyntheticRow(' ', r) & (0x80 >> b);
      ASSERT_EQ(indices[(16 + r) * 640 + 24 + b], blankSet ? 7 : 0);
    }

  auto palette = TextPalette();
  EXPECT_EQ((std::array<int, 3>{palette[18], palette[19], palette[20]}), (std::array<int, 3>{42, 21, 0}));
  EXPECT_EQ(palette[16 * 3], 0);
}

}  // namespace
}  // namespace pc

/*
 * Checks the 256 colours that ComputePalette derives from a base code, a button code and a dim
 * level, as triples of 0 to 63. Entries 0 to 15 are fixed, 16 to 80 are the button ramp, 81 to 209
 * the base ramps, and the rest is black. The tests read single entries through a small colour
 * struct, which has its own comparison and printing so that a failure shows the three values.
 */
#include "graphics/palette.h"

#include <gtest/gtest.h>

using lumiroad::ComputePalette;

namespace {

struct Rgb {
  int r, g, b;
};

Rgb Entry(const std::array<std::uint8_t, 768>& dac, int i) {
  return {dac[i * 3], dac[i * 3 + 1], dac[i * 3 + 2]};
}

bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Rgb.
void PrintTo(Rgb c, std::ostream* os) { *os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

TEST(Palette, DefaultCodesGiveGreyButtonsAndGreenBase) {
  auto dac = ComputePalette("rGb", "RGB", 0);
  EXPECT_EQ(Entry(dac, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(Entry(dac, 6), (Rgb{42, 21, 0}));
  EXPECT_EQ(Entry(dac, 15), (Rgb{63, 63, 63}));
  EXPECT_EQ(Entry(dac, 16), (Rgb{0, 0, 0}));
  EXPECT_EQ(Entry(dac, 40), (Rgb{24, 24, 24}));
  EXPECT_EQ(Entry(dac, 80), (Rgb{63, 63, 63}));  // v = 64 clamps to 63
  EXPECT_EQ(Entry(dac, 81), (Rgb{0, 0, 0}));
  // The lower base ramp starts at 81, so entry 100 gives 100 - 81 = 19. From 146 green is full and
  // the other channels rise: entry 170 gives 170 - 146 = 24.
  EXPECT_EQ(Entry(dac, 100), (Rgb{0, 19, 0}));
  EXPECT_EQ(Entry(dac, 146), (Rgb{0, 63, 0}));
  EXPECT_EQ(Entry(dac, 170), (Rgb{24, 63, 24}));
  EXPECT_EQ(Entry(dac, 209), (Rgb{63, 63, 63}));
  for (int i = 210; i < 256; ++i) EXPECT_EQ(Entry(dac, i), (Rgb{0, 0, 0})) << i;
}

TEST(Palette, CodesAndFallbacks) {
  struct Case {
    const char* base;
    const char* button;
    int entry;
    Rgb expected;
  };
  // A capital letter switches its channel on.
  const Case cases[] = {
      {"rGb", "Rgb", 40, {24, 0, 0}},  // red buttons
      {"rGb", "rgB", 40, {0, 0, 24}},    {"rGb", "RgB", 40, {24, 0, 24}},
      {"rGb", "rgb", 40, {24, 24, 24}},  // all off is not a known code: grey
      {"rGb", "RG", 40, {24, 24, 24}},   // another length: grey
      {"rGb", "rGb", 40, {0, 24, 0}},    {"RgB", "RGB", 100, {19, 0, 19}},
      {"RgB", "RGB", 170, {63, 24, 63}}, {"rgb", "RGB", 100, {0, 19, 0}},  // unknown base code: green
      {"XYZ", "RGB", 170, {24, 63, 24}}, {"RGB", "RGB", 100, {19, 19, 19}},
      {"rgB", "RGB", 146, {0, 0, 63}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Entry(ComputePalette(c.base, c.button, 0), c.entry), c.expected)
        << c.base << " " << c.button << " entry " << c.entry;
}

// With all three channels already full at 146, nothing is left to rise.
TEST(Palette, RgbBaseMakesAFlatWhiteUpperRamp) {
  auto dac = ComputePalette("RGB", "RGB", 0);
  for (int i = 146; i <= 209; ++i) EXPECT_EQ(Entry(dac, i), (Rgb{63, 63, 63})) << i;
}

TEST(Palette, DimLevelShiftsEveryRampButNotTheFixedColours) {
  auto normal = ComputePalette("rGb", "RGB", 0);
  auto dim = ComputePalette("rGb", "RGB", 10);
  for (int i = 16; i <= 26; ++i) EXPECT_EQ(Entry(dim, i), (Rgb{0, 0, 0})) << i;
  // Dimming subtracts the level and stops at 0: entry 36 gives 36 - 16 - 10 = 10, as entry 26 does
  // undimmed.
  EXPECT_EQ(Entry(dim, 36), Entry(normal, 26));
  EXPECT_EQ(Entry(dim, 146), (Rgb{0, 53, 0}));
  // A widget drawn with its colours shifted up by the dim level looks undimmed.
  for (int i = 16; i + 10 <= 80; ++i) EXPECT_EQ(Entry(dim, i + 10), Entry(normal, i)) << i;
  for (int d : {7, 14, 63})
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Entry(ComputePalette("rGb", "RGB", d), i), Entry(normal, i));
}

}  // namespace

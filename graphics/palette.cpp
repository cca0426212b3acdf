/*
 * Builds the 256 palette entries from two colour codes and a dim level, and writes them to the
 * VGA's DAC. After the 16 EGA colours come three ramps: the button colour from entry 16, the base
 * colour from 81, and from 146 the base colour fading to white. The dim level is subtracted from
 * every ramp value before the clamp. Box shades are offsets into these ramps, so moving a ramp
 * changes the colours of all boxes.
 */
#include "graphics/palette.h"

#include <algorithm>
#include <string>

#include "state/launcher.h"

namespace lumiroad {

namespace {

constexpr std::uint8_t kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                      {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

struct Components {
  bool on[3];
};

// A capital letter switches its channel on: "RgB" means red and blue. A code not in the list takes
// the fallback, so the three characters read below exist even for an empty or short code.
Components ParseCode(std::string_view code, std::initializer_list<std::string_view> known,
                     std::string_view fallback) {
  std::string_view use = fallback;
  for (auto k : known)
    if (code == k) use = k;
  return {{use[0] >= 'A' && use[0] <= 'Z', use[1] >= 'A' && use[1] <= 'Z', use[2] >= 'A' && use[2] <= 'Z'}};
}

// The clamp of SetDacEntry: the value as a signed byte, limited to 0..63.
std::uint8_t Clamp(int value) {
  // So -1 becomes 0, 64 becomes 63, and 200 is read as -56 and becomes 0.
  auto s = static_cast<std::int8_t>(static_cast<std::uint8_t>(value));
  return static_cast<std::uint8_t>(std::clamp<int>(s, 0, 63));
}

}  // namespace

std::array<std::uint8_t, 768> ComputePalette(std::string_view baseColour, std::string_view buttonColour,
                                             std::uint8_t dimLevel) {
  std::array<std::uint8_t, 768> dac{};
  const int d = dimLevel;
  auto set = [&](int index, int r, int g, int b) {
    dac[index * 3] = Clamp(r);
    dac[index * 3 + 1] = Clamp(g);
    dac[index * 3 + 2] = Clamp(b);
  };
  for (int i = 0; i < 16; ++i) set(i, kEga[i][0], kEga[i][1], kEga[i][2]);

  Components button = ParseCode(buttonColour, {"Rgb", "rgB", "RGb", "RgB", "rGB", "rGb"}, "RGB");
  // At dim level 10, v = 30 puts 20 into the channels that are on, in entry 46.
  for (int v = 0; v <= 64; ++v) {
    int c[3];
    for (int k = 0; k < 3; ++k) c[k] = button.on[k] ? v - d : 0;
    set(16 + v, c[0], c[1], c[2]);
  }

  Components base = ParseCode(baseColour, {"Rgb", "rgB", "RGb", "RgB", "rGB", "RGB"}, "rGb");
  for (int v = 0; v <= 64; ++v) {
    int c[3];
    for (int k = 0; k < 3; ++k) c[k] = base.on[k] ? v - d : 0 - d;
    set(81 + v, c[0], c[1], c[2]);
  }
  for (int w = 0; w <= 64; ++w) {
    int c[3];
    for (int k = 0; k < 3; ++k) c[k] = base.on[k] ? 63 - d : w - d;
    set(146 + w, c[0], c[1], c[2]);
  }
  // Starts at 210, so the ramp above keeps entries 146 to 209 and its step w = 64 ends up black.
  for (int i = 210; i < 256; ++i) set(i, 0, 0, 0);
  return dac;
}

void SetDacEntry(Launcher& l, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // The DAC takes the index first and then red, green and blue in this order through the same data
  // port.
  l.pc.vga.Out(pc::Vga::kDacWriteIndex, index);
  l.pc.vga.Out(pc::Vga::kDacData, Clamp(red));
  l.pc.vga.Out(pc::Vga::kDacData, Clamp(green));
  l.pc.vga.Out(pc::Vga::kDacData, Clamp(blue));
}

void ApplyColourScheme(Launcher& l) {
  auto dac = ComputePalette(l.colours.BaseColour, l.colours.ButtonColour, l.colours.PaletteDimLevel);
  for (int i = 0; i < 256; ++i)
    SetDacEntry(l, static_cast<std::uint8_t>(i), dac[i * 3], dac[i * 3 + 1], dac[i * 3 + 2]);
}

}  // namespace lumiroad

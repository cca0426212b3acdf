// The screen saver: saves the screen in five bands, runs a star field or a palette picture until the
// mouse or a key wakes it, and puts screen and palette back exactly.
#pragma once

#include <array>
#include <cstdint>

namespace lumiroad {

struct Launcher;

void ScreenSaver(Launcher& l);

// Which effect runs; 0 leaves a choice to the random generator. For tests, which must reach every
// effect without hunting for clock seeds. The generator still draws every number it would draw.
struct SaverChoice {
  int effect = 0;       // 1 the star field, 2 the palette picture
  int picture = 0;      // 1 plasma, 2 rings, 3 product
  int ringShift = 0;    // rings: k, 1..11
  int productStep = 0;  // product: q, 4..256
};
void ScreenSaver(Launcher& l, const SaverChoice& choice);

// The screen saver's random numbers: a 32-bit linear congruential generator, so that runs on the
// virtual clock repeat exactly.
class SaverRandom {
 public:
  void Seed(std::uint32_t seed) { state_ = seed; }
  // A whole number from 0 to n − 1; 0 for n = 0.
  std::uint32_t Below(std::uint32_t n);

 private:
  std::uint32_t state_ = 0;
};

// The pure arithmetic of the effects.
namespace saver {

struct Point {
  int x = 0, y = 0;
};
// A star's screen point: (s × 256 as a wrapping signed 16-bit value) div sz + centre, div truncating.
Point StarPoint(std::int16_t sx, std::int16_t sy, std::int16_t sz, int cx, int cy);
// Whether a point is drawn (1..639 × 1..479).
bool StarVisible(Point p);
// The entry a star is drawn with: 80 − sz div 4.
int StarColour(std::int16_t sz);
// The ring picture's entry at (x, y) with shift k.
std::uint8_t RingValue(int x, int y, int k);
// The product picture's entry at (x, y) with divisor q.
std::uint8_t ProductValue(int x, int y, std::uint16_t q);
// The colour an edge midpoint gets: from the drawn random number (0..d − 1), the roughness, the edge's
// length d and its two end colours.
std::uint8_t EdgeColour(std::uint32_t random, double roughness, int d, int colourA, int colourB);
// The DAC after SetColourWheel(p) over `dac` (6-bit components, 768 bytes).
void ApplyColourWheel(std::array<std::uint8_t, 768>& dac, std::uint8_t p);

}  // namespace saver

}  // namespace lumiroad

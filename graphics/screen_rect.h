// Screen rectangles and the small conversions every painter shares: the inclusive rectangle of a box,
// the pointer test on it and the shade of the dimmed palette.
#pragma once

#include <cstdint>

namespace lumiroad {

struct Launcher;

// An inclusive screen rectangle.
struct Rect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  constexpr bool Contains(int x, int y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// True while the pointer (as the last MouseCall(Poll) read it) is on the rectangle.
bool PointerIn(const Launcher& l, const Rect& r);

// The shade of the boxes: how far the palette is dimmed.
int Dim(const Launcher& l);

}  // namespace lumiroad

// The picture a monitor shows of the display: the framebuffer through the DAC (or the text screen in its
// 16 colours) with the mouse pointer over it, and where that picture goes in a window of any size: 4:3,
// at the largest whole scale that fits, centred with black bars. Pure functions, for the window backend
// and its tests.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/display.h"

namespace pc {

// The text screen is 640×400 pixels (80×25 cells of 8×16), shown stretched to 4:3.
inline constexpr int kTextPixelHeight = kTextRows * 16;

// A picture in palette indices with its colours as 0x00RRGGBB.
struct ScreenImage {
  int width = kScreenWidth;
  int height = kScreenHeight;
  std::vector<std::uint8_t> indices;
  std::array<std::uint32_t, 256> rgb{};
};

// A DAC component (0..63) as 8 bits: the 6 bits repeated into the low ones, so 63 gives 255.
constexpr std::uint8_t Dac8(std::uint8_t v) {
  return static_cast<std::uint8_t>(((v & 63) << 2) | ((v & 63) >> 4));
}

// The display as the monitor shows it: graphics mode 640×480 through the DAC, text mode 640×400 drawn
// with the display's font in the 16 text colours (blanks when it has no font), the text cursor as an
// underline. With `pointer`, the mouse pointer is drawn over it when visible: in graphics mode from its
// AND/XOR masks (on the palette indices, the XOR with index 15 so the default arrow is white edged black); in
// text mode as the inverted character cell under it.
void ComposeScreen(const Display& display, bool pointer, ScreenImage& out);

// Where the 4:3 picture goes in a window of `width`×`height`: `scale` is the largest whole factor of
// 640×480 that fits (0 when the window is smaller; the picture is then shrunk to fit), centred.
struct Letterbox {
  int scale = 1;
  int x = 0, y = 0, width = kScreenWidth, height = kScreenHeight;
};
Letterbox FitScreen(int windowWidth, int windowHeight);

// A window position as screen pixels 0..639 × 0..479 (positions in the bars are clamped to the edge).
std::pair<int, int> WindowToScreen(const Letterbox& box, int windowX, int windowY);

// Draws the picture into a 32-bit 0x00RRGGBB buffer of `width`×`height` (`pitch` pixels a row) inside
// the letterbox, nearest neighbour, and paints the bars black.
void ScaleInto(const ScreenImage& image, const Letterbox& box, std::uint32_t* target, int width, int height,
               int pitch);

// A rectangle of the picture, in its pixels, `x1` and `y1` excluded.
struct PictureRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const PictureRect&) const = default;
};

// What was drawn after drawing `since`: in each 16×16 tile, the smallest rectangle around the drawings
// that touched it, row of tiles by row of tiles, left to right, appended to `rects`. False (and nothing
// appended) when those drawings are no longer all kept.
bool DrawnSince(const DrawnRects& drawn, std::uint64_t since, std::vector<PictureRect>& rects);

// `rects` (as DrawnSince gives them: row of tiles by row of tiles, left to right) with neighbours in
// the same row of tiles joined where the joint rectangle is at most `slack` pixels larger than the two
// it replaces: fewer, slightly larger updates for the window, whose cost is mostly per rectangle.
void JoinNeighbours(const std::vector<PictureRect>& rects, int slack, std::vector<PictureRect>& joined);

// The 16×16 square the graphics pointer covers, clipped to the screen (empty when it lies outside).
PictureRect PointerRect(int x, int y, const PointerShape& shape);

// ComposeScreen for graphics mode within `rects` only: `out` holds the composition of an earlier frame
// in graphics mode with the same palette, and the pointer's square, where the pointer is drawn, must be
// one of the rects.
void ComposeRects(const Display& display, bool pointer, const std::vector<PictureRect>& rects,
                  ScreenImage& out);

// The window pixels that show `rect` of the picture, inside the letterbox.
PictureRect WindowRect(const ScreenImage& image, const Letterbox& box, const PictureRect& rect);

// ScaleInto for the window pixels of `rect` only (the bars are left alone). With `indices`, the picture's
// palette indices are read from there (a framebuffer of the picture's size) instead of the picture's own.
void ScaleRectInto(const ScreenImage& image, const Letterbox& box, const PictureRect& rect,
                   std::uint32_t* target, int pitch, const std::uint8_t* indices = nullptr);

// ScaleRectInto for each of `rects`. Their lines in the source and the target are fetched into the cache
// first, all together: a star field's few hundred rectangles lie on as many pages, cold after the sleep
// between frames, and their misses then overlap instead of coming one after another.
void ScaleRectsInto(const ScreenImage& image, const Letterbox& box, const std::vector<PictureRect>& rects,
                    std::uint32_t* target, int pitch, const std::uint8_t* indices = nullptr);

}  // namespace pc

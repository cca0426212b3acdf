/*
 * Turns a Display into window pixels in two stages: it composes palette indices with a colour
 * table, then scales them into a letterbox. A full frame runs through ComposeScreen and ScaleInto.
 * A partial one gathers rectangles with DrawnSince, can merge them with JoinNeighbours, then
 * refreshes them with ComposeRects and scales them with ScaleRectsInto. The partial path needs an
 * earlier full composition, because ComposeRects sets neither the size nor the colours. Both paths
 * map target to source pixels with the same rounding, so a partial update matches a full one.
 */
#include "platform/screen_image.h"

#include <algorithm>
#include <cstring>

#include "platform/font.h"
#include "platform/indexed_png.h"

namespace pc {

namespace {

// Reads three components in the order red, green, blue: 63, 0, 32 becomes 0xFF0082.
constexpr std::uint32_t Rgb(const std::uint8_t* dac) {
  return (static_cast<std::uint32_t>(Dac8(dac[0])) << 16) | (static_cast<std::uint32_t>(Dac8(dac[1])) << 8) |
         Dac8(dac[2]);
}

void DrawGraphicsPointer(const Display& display, ScreenImage& out) {
  const PointerShape& shape = display.Pointer();
  int left = display.PointerX() - shape.hotX;
  int top = display.PointerY() - shape.hotY;
  for (int row = 0; row < 16; ++row) {
    int y = top + row;
    // Clipped pixel by pixel, because the hot spot can push the square past an edge: at x 0 with
    // hotX 8, left is −8 and only columns 8 to 15 are drawn.
    if (y < 0 || y >= out.height) continue;
    for (int col = 0; col < 16; ++col) {
      int x = left + col;
      if (x < 0 || x >= out.width) continue;
      // The highest bit is the leftmost column.
      std::uint16_t bit = static_cast<std::uint16_t>(0x8000 >> col);
      std::uint8_t& p = out.indices[static_cast<std::size_t>(y) * out.width + x];
      // The AND step must come before the XOR. A clear screen bit gives index 0, which a set
      // cursor bit turns into 15. With the screen bit set, a set cursor bit inverts the low four
      // bits (3 becomes 12) and a clear one leaves the pixel alone.
      if (!(shape.screenMask[row] & bit)) p = 0;
      if (shape.cursorMask[row] & bit) p ^= 0x0F;
    }
  }
}

void DrawTextScreen(const Display& display, bool pointer, ScreenImage& out) {
  const std::uint8_t* text = display.TextScreen();
  const Font* font = display.TextFont();
  // −1 matches no cell, so nothing is inverted when the pointer is not shown.
  int pointerColumn = -1, pointerRow = -1;
  if (pointer && display.PointerVisible()) {
    pointerColumn = std::clamp(display.PointerX(), 0, kScreenWidth - 1) / 8;
    // The pointer moves over 480 lines but the text screen has 25 rows, so a row spans 19.2
    // pointer lines: y 479 gives 479 × 25 / 480 = 24, the last row.
    pointerRow = std::clamp(display.PointerY(), 0, kScreenHeight - 1) * kTextRows / kScreenHeight;
  }
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      std::uint8_t c = text[(row * kTextColumns + col) * 2];
      std::uint8_t attribute = text[(row * kTextColumns + col) * 2 + 1];
      // Flips the three colour bits of foreground and background but not the brightness and blink
      // bits: 0x07 becomes 0x70.
      if (row == pointerRow && col == pointerColumn) attribute ^= 0x77;
      std::uint8_t fg = attribute & 0x0F;
      std::uint8_t bg = (attribute >> 4) & 0x07;  // bit 7 blinks, it does not brighten
      bool cursorCell = row == display.CursorRow() && col == display.CursorColumn();
      for (int r = 0; r < Font::kHeight; ++r) {
        std::uint8_t bits = font ? font->Row(c, r) : 0;
        // Fills the last two of the cell's 16 lines with the foreground colour, even when there is
        // no font.
        if (cursorCell && r >= 14) bits = 0xFF;
        std::uint8_t* line =
            &out.indices[static_cast<std::size_t>(row * Font::kHeight + r) * out.width + col * 8];
        for (int b = 0; b < 8; ++b) line[b] = (bits & (0x80 >> b)) ? fg : bg;
      }
    }
  }
}

}  // namespace

void ComposeScreen(const Display& display, bool pointer, ScreenImage& out) {
  out.width = kScreenWidth;
  if (display.GraphicsMode()) {
    out.height = kScreenHeight;
    // Works on a copy, so the pointer drawn below never reaches the framebuffer. Pixels() must
    // supply 640 × 480 bytes.
    out.indices.assign(display.Pixels(), display.Pixels() + kScreenWidth * kScreenHeight);
    const auto& dac = display.Dac();
    for (int i = 0; i < 256; ++i) out.rgb[i] = Rgb(&dac[i * 3]);
    if (pointer && display.PointerVisible()) DrawGraphicsPointer(display, out);
  } else {
    out.height = kTextPixelHeight;
    out.indices.assign(static_cast<std::size_t>(kScreenWidth) * kTextPixelHeight, 0);
    const auto dac = TextPalette();
    for (int i = 0; i < 256; ++i) out.rgb[i] = Rgb(&dac[i * 3]);
    DrawTextScreen(display, pointer, out);
  }
}

Letterbox FitScreen(int windowWidth, int windowHeight) {
  Letterbox box;
  windowWidth = std::max(windowWidth, 1);
  windowHeight = std::max(windowHeight, 1);
  // A 1920×1080 window allows factors 3 and 2, so the scale is 2: a 1280×960 picture at x 320, y
  // 60.
  box.scale = std::min(windowWidth / kScreenWidth, windowHeight / kScreenHeight);
  if (box.scale >= 1) {
    box.width = kScreenWidth * box.scale;
    box.height = kScreenHeight * box.scale;
  } else {
    // Smaller than the screen: the largest 4:3 rectangle that fits.
    box.width = std::min(windowWidth, windowHeight * 4 / 3);
    // A width of 1 would give height 0, and the mapping functions divide by the box's sizes.
    box.height = std::max(1, box.width * 3 / 4);
    box.width = std::max(1, box.width);
  }
  box.x = (windowWidth - box.width) / 2;
  box.y = (windowHeight - box.height) / 2;
  return box;
}

std::pair<int, int> WindowToScreen(const Letterbox& box, int windowX, int windowY) {
  // The screen pixel under the centre of the window pixel.
  auto map = [](int v, int origin, int extent, int size) {
    // Doubling keeps the half pixel of the centre in whole numbers. With origin 0, extent 320 and
    // size 640, window pixel 10 gives 21 × 640 / 640 = 21. The extent must not be 0.
    long long p = (2LL * (v - origin) + 1) * size;
    int s = p < 0 ? -1 : static_cast<int>(p / (2LL * extent));
    return std::clamp(s, 0, size - 1);
  };
  return {map(windowX, box.x, box.width, kScreenWidth), map(windowY, box.y, box.height, kScreenHeight)};
}

void ScaleInto(const ScreenImage& image, const Letterbox& box, std::uint32_t* target, int width, int height,
               int pitch) {
  // Which source column and row each target column and row shows.
  std::vector<int> sourceX(static_cast<std::size_t>(std::max(box.width, 0)));
  for (int x = 0; x < box.width; ++x)
    sourceX[x] = static_cast<int>(static_cast<long long>(x) * image.width / box.width);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* line = target + static_cast<std::size_t>(y) * pitch;
    int ty = y - box.y;
    if (ty < 0 || ty >= box.height) {
      std::fill(line, line + width, 0u);
      continue;
    }
    int sy = static_cast<int>(static_cast<long long>(ty) * image.height / box.height);
    if (ty > 0 && sy == static_cast<int>(static_cast<long long>(ty - 1) * image.height / box.height) &&
        box.x >= 0 && box.x + box.width <= width) {
      // The same source row as the line above: copy it.
      std::memcpy(line, line - pitch, static_cast<std::size_t>(width) * sizeof(std::uint32_t));
      continue;
    }
    const std::uint8_t* source = &image.indices[static_cast<std::size_t>(sy) * image.width];
    for (int x = 0; x < width; ++x) {
      int tx = x - box.x;
      // The range test also guards the index into sourceX, which has entries for the box's columns
      // only.
      line[x] = (tx < 0 || tx >= box.width) ? 0u : image.rgb[source[sourceX[tx]]];
    }
  }
}

namespace {

constexpr int kTile = 16;  // the squares in which drawings are gathered

// Whether the letterbox shows the picture at a whole scale (every source pixel a square of window pixels).
bool WholeScale(const ScreenImage& image, const Letterbox& box) {
  // False for the text picture, whose 400 lines are stretched to the box's 4:3 height, and for a
  // shrunk picture, whose scale is 0.
  return box.scale >= 1 && box.width == image.width * box.scale && box.height == image.height * box.scale;
}

// The first target position whose source position (floor(t × size / extent)) is at least `source`.
int FirstTarget(int source, int extent, int size) {
  // Division rounded up. With extent 320 and size 640, source 3 gives (960 + 639) / 640 = 2:
  // target 1 still shows source 2, and target 2 shows source 4.
  return static_cast<int>((static_cast<long long>(source) * extent + size - 1) / size);
}

}  // namespace

// `since` is the value of drawn.count at the caller's previous look. On false the caller has no
// list to work from and must treat the whole picture as changed.
bool DrawnSince(const DrawnRects& drawn, std::uint64_t since, std::vector<PictureRect>& rects) {
  if (!drawn.KeptSince(since)) return false;
  constexpr int kColumns = kScreenWidth / kTile, kRows = kScreenHeight / kTile;
  // 0 can mark an empty tile because x1 is excluded: a drawing at least one pixel wide has x1 of 1
  // or more.
  std::array<PictureRect, kColumns * kRows> tiles{};  // x1 == 0: nothing drawn there
  for (std::uint64_t n = since; n < drawn.count; ++n) {
    // The kept drawings form a ring, with number n in slot n modulo kKept.
    const DrawnRects::Rect& d = drawn.kept[n % DrawnRects::kKept];
    // Ends are excluded, hence the −1. A drawing over x 10 to 20 touches tiles 0 and 1 and is cut
    // into 10 to 16 and 16 to 20. Drawings must lie within the screen, as the tile index is not
    // checked.
    for (int row = d.y0 / kTile; row <= (d.y1 - 1) / kTile; ++row) {
      const int y0 = std::max<int>(d.y0, row * kTile), y1 = std::min<int>(d.y1, (row + 1) * kTile);
      for (int column = d.x0 / kTile; column <= (d.x1 - 1) / kTile; ++column) {
        const int x0 = std::max<int>(d.x0, column * kTile), x1 = std::min<int>(d.x1, (column + 1) * kTile);
        PictureRect& t = tiles[static_cast<std::size_t>(row * kColumns + column)];
        // Both parts are already cut to the tile, so their union cannot grow beyond it.
        t = t.x1 == 0
                ? PictureRect{x0, y0, x1, y1}
                : PictureRect{std::min(t.x0, x0), std::min(t.y0, y0), std::max(t.x1, x1), std::max(t.y1, y1)};
      }
    }
  }
  for (const PictureRect& t : tiles)
    if (t.x1 != 0) rects.push_back(t);
  return true;
}

void JoinNeighbours(const std::vector<PictureRect>& rects, int slack, std::vector<PictureRect>& joined) {
  // `joined` must not be the same vector as `rects`, or this would empty the input.
  joined.clear();
  auto area = [](const PictureRect& r) { return static_cast<long>(r.x1 - r.x0) * (r.y1 - r.y0); };
  for (const PictureRect& r : rects) {
    if (!joined.empty()) {
      PictureRect& last = joined.back();
      const PictureRect both{std::min(last.x0, r.x0), std::min(last.y0, r.y0), std::max(last.x1, r.x1),
                             std::max(last.y1, r.y1)};
      // Only the latest result is compared, so the order of the input matters. A 16×16 tile and a
      // 4×16 strip beside it cover 320 pixels jointly and apart, so they join at slack 0. With a
      // 4×4 piece instead, the joint 320 exceeds 256 + 16 by 48, and the slack must be at least
      // 48.
      if (last.y0 / kTile == r.y0 / kTile && (last.y1 - 1) / kTile == (r.y1 - 1) / kTile &&
          area(both) <= area(last) + area(r) + slack) {
        last = both;
        continue;
      }
    }
    joined.push_back(r);
  }
}

PictureRect PointerRect(int x, int y, const PointerShape& shape) {
  PictureRect r{std::max(0, x - shape.hotX), std::max(0, y - shape.hotY),
                std::min(kScreenWidth, x - shape.hotX + 16), std::min(kScreenHeight, y - shape.hotY + 16)};
  // Outside the screen the clipped ends cross over. Passed on, such a rectangle would give
  // ComposeRects a negative width, which turns into a huge byte count.
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return {};
  return r;
}

void ComposeRects(const Display& display, bool pointer, const std::vector<PictureRect>& rects,
                  ScreenImage& out) {
  // Restores the plain framebuffer pixels before the pointer goes on top. The pointer's XOR over
  // its own earlier image would flip pixels back, which is why its square must be among the rects.
  // The square it has left must be there too, or the old image stays.
  for (const PictureRect& r : rects)
    for (int y = r.y0; y < r.y1; ++y)
      std::memcpy(&out.indices[static_cast<std::size_t>(y) * out.width + r.x0],
                  display.Pixels() + static_cast<std::size_t>(y) * kScreenWidth + r.x0,
                  static_cast<std::size_t>(r.x1 - r.x0));
  if (pointer && display.PointerVisible()) DrawGraphicsPointer(display, out);
}

PictureRect WindowRect(const ScreenImage& image, const Letterbox& box, const PictureRect& rect) {
  // At scale 2 with box.x 320, columns 10 to 12 become window columns 340 to 344.
  if (WholeScale(image, box))
    return {box.x + rect.x0 * box.scale, box.y + rect.y0 * box.scale, box.x + rect.x1 * box.scale,
            box.y + rect.y1 * box.scale};
  // The excluded ends go through the same rounding as the starts, so adjoining rectangles meet in
  // the window without gap or overlap.
  return {box.x + FirstTarget(rect.x0, box.width, image.width),
          box.y + FirstTarget(rect.y0, box.height, image.height),
          box.x + FirstTarget(rect.x1, box.width, image.width),
          box.y + FirstTarget(rect.y1, box.height, image.height)};
}

void ScaleRectInto(const ScreenImage& image, const Letterbox& box, const PictureRect& rect,
                   std::uint32_t* target, int pitch, const std::uint8_t* indices) {
  // Replacement indices must have rows of image.width bytes; the colours still come from
  // image.rgb.
  if (!indices) indices = image.indices.data();
  const PictureRect t = WindowRect(image, box, rect);
  // In a shrunk picture a narrow rectangle may own no window pixel: at half size, column 3 alone
  // maps to 2 to 2.
  if (t.x1 <= t.x0 || t.y1 <= t.y0) return;
  const std::size_t lineBytes = static_cast<std::size_t>(t.x1 - t.x0) * sizeof(std::uint32_t);
  if (WholeScale(image, box)) {
    // Each source pixel is a `scale`×`scale` square from the rect's own corner.
    const int scale = box.scale;
    std::uint32_t* line = target + static_cast<std::size_t>(t.y0) * pitch + t.x0;
    for (int sy = rect.y0; sy < rect.y1; ++sy) {
      const std::uint8_t* source = indices + static_cast<std::size_t>(sy) * image.width;
      std::uint32_t* out = line;
      if (scale == 1) {
        for (int sx = rect.x0; sx < rect.x1; ++sx) *out++ = image.rgb[source[sx]];
      } else {
        for (int sx = rect.x0; sx < rect.x1; ++sx) {
          const std::uint32_t c = image.rgb[source[sx]];
          for (int k = 0; k < scale; ++k) *out++ = c;
        }
      }
      // Only the first line of each source row is looked up in the palette; the scale − 1 lines
      // below it are copies. At scale 1 the loop does not run.
      for (int k = 1; k < scale; ++k)
        std::memcpy(line + static_cast<std::size_t>(k) * pitch, line, lineBytes);
      line += static_cast<std::size_t>(scale) * pitch;
    }
    return;
  }
  // A shrunk picture: each window pixel shows the source pixel under it.
  std::vector<int> sourceX(static_cast<std::size_t>(t.x1 - t.x0));
  for (int x = t.x0; x < t.x1; ++x)
    sourceX[static_cast<std::size_t>(x - t.x0)] =
        static_cast<int>(static_cast<long long>(x - box.x) * image.width / box.width);
  // No source row is −1, so the first line is always computed and the copy below never reads from
  // above the rectangle.
  int previousSy = -1;
  for (int y = t.y0; y < t.y1; ++y) {
    const int sy = static_cast<int>(static_cast<long long>(y - box.y) * image.height / box.height);
    std::uint32_t* line = target + static_cast<std::size_t>(y) * pitch;
    if (sy == previousSy) {
      // The same source row as the line above.
      std::memcpy(line + t.x0, line - pitch + t.x0, lineBytes);
      continue;
    }
    previousSy = sy;
    const std::uint8_t* source = indices + static_cast<std::size_t>(sy) * image.width;
    std::uint32_t* out = line + t.x0;
    for (std::size_t i = 0; i < sourceX.size(); ++i) out[i] = image.rgb[source[sourceX[i]]];
  }
}

void ScaleRectsInto(const ScreenImage& image, const Letterbox& box, const std::vector<PictureRect>& rects,
                    std::uint32_t* target, int pitch, const std::uint8_t* indices) {
  if (!indices) indices = image.indices.data();
  for (const PictureRect& rect : rects) {
    // Touches one address per line, at the left edge. These are hints only and do not change the
    // result; the 1 in the second loop announces a write.
    for (int y = rect.y0; y < rect.y1; ++y)
      __builtin_prefetch(indices + static_cast<std::size_t>(y) * image.width + rect.x0);
    const PictureRect t = WindowRect(image, box, rect);
    for (int y = t.y0; y < t.y1; ++y)
      __builtin_prefetch(target + static_cast<std::size_t>(y) * pitch + t.x0, 1);
  }
  for (const PictureRect& rect : rects) ScaleRectInto(image, box, rect, target, pitch, indices);
}

}  // namespace pc

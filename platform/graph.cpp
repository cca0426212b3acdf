/*
 * Draws lines, boxes, text and images straight into the Vga's pixel array, one byte per pixel and
 * kW bytes per row, and reports the touched rectangle with MarkDrawn. InitGraph checks driver
 * number, driver file, mode and font in that order, and only when all pass does it switch to
 * graphics and reset the colours, position and text style that later calls share. Outlines are
 * built on Line, text on DrawChar; these and Bar clip for themselves, so coordinates may lie off
 * the screen. Text needs the loaded font and draws nothing without it.
 */
#include "platform/graph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/display.h"
#include "platform/dos.h"
#include "platform/text.h"
#include "platform/vga.h"

namespace pc {

namespace {

constexpr int kW = kScreenWidth;
constexpr int kH = kScreenHeight;

// Wraps rather than clamps: 256 becomes 0 and -1 becomes 255.
std::uint8_t Index(int colour) { return static_cast<std::uint8_t>(colour & 0xFF); }

bool OnScreen(int x, int y) { return x >= 0 && x < kW && y >= 0 && y < kH; }

}  // namespace

Graph::Graph(Vga& vga, Dos& dos, std::string fontPath)
    : vga_(vga), dos_(dos), fontPath_(std::move(fontPath)) {
  // Bound to the Dos itself rather than to this Graph, so that a copy of the Graph stays valid.
  driverExists = [dosp = &dos](std::string_view dosPath) {
    // A directory that bears the driver's name does not count as the driver file.
    std::optional<std::uint8_t> attributes = dosp->GetAttributes(dosPath);
    return attributes && !(*attributes & kAttrDirectory);
  };
}

Graph::~Graph() = default;

int Graph::InstallUserDriver(std::string_view name) {
  // Names are compared in upper case, so registering one twice returns the same number. The number
  // is the place in the list (10 for the first, 11 for the second), so entries must not be removed
  // or reordered.
  std::string upper = text::UpperAscii(name);
  auto it = std::find(userDrivers_.begin(), userDrivers_.end(), upper);
  if (it == userDrivers_.end()) it = userDrivers_.insert(userDrivers_.end(), upper);
  return kFirstUserDriver + static_cast<int>(it - userDrivers_.begin());
}

void Graph::InitGraph(int driver, int mode, std::string_view path) {
  // Each failure below returns before the mode switch, leaving the screen and the drawing state as
  // they were.
  int slot = driver - kFirstUserDriver;
  if (slot < 0 || slot >= static_cast<int>(userDrivers_.size())) {
    result_ = grInvalidDriver;
    return;
  }
  std::string file(path);
  // "GRAPH" needs a backslash before the file name, but "C:" must not get one: "C:VGAVESA.BGI" is
  // relative to the drive's current directory, while "C:\VGAVESA.BGI" is in its root.
  if (!file.empty() && file.back() != '\\' && file.back() != '/' && file.back() != ':') file += '\\';
  file += userDrivers_[slot] + ".BGI";
  if (!driverExists || !driverExists(file)) {
    result_ = grFileNotFound;
    return;
  }
  if (mode != kMode640x480x256) {
    result_ = grInvalidMode;
    return;
  }
  if (!LoadFont()) {
    result_ = grFontNotFound;
    return;
  }
  vga_.SetGraphicsMode();
  colour_ = 15;
  fillPattern_ = 1;
  fillColour_ = 15;
  cpX_ = cpY_ = 0;
  textFont_ = 0;
  textDirection_ = 0;
  textSize_ = 1;
  result_ = grOk;
}

int Graph::GraphResult() { return std::exchange(result_, grOk); }

void Graph::CloseGraph() { vga_.SetTextMode(); }

bool Graph::LoadFont() {
  // A loaded font is kept for good; after a failure font_ stays empty, so the next call tries the
  // file again.
  if (font_) return true;
  font_ = Font::Load(fontPath_);
  return font_.has_value();
}

// Only the 8×16 font drawn left to right is ever used; the values are kept for the caller's sake.
void Graph::SetTextStyle(int font, int direction, int size) {
  textFont_ = font;
  textDirection_ = direction;
  textSize_ = size;
}

void Graph::SetColor(int colour) { colour_ = colour; }

// Pattern 0 fills with the background (index 0); every other pattern fills solid.
void Graph::SetFillStyle(int pattern, int colour) {
  fillPattern_ = pattern;
  fillColour_ = colour;
}

void Graph::Plot(int x, int y, int colour) {
  if (!OnScreen(x, y)) return;
  vga_.Pixels()[y * kW + x] = Index(colour);
  vga_.MarkDrawn(x, y, x, y);
}

void Graph::PutPixel(int x, int y, int colour) { Plot(x, y, colour); }

std::uint8_t Graph::GetPixel(int x, int y) const { return OnScreen(x, y) ? vga_.Pixels()[y * kW + x] : 0; }

void Graph::Line(int x1, int y1, int x2, int y2) {
  // A line wholly beyond one edge draws nothing; skip walking it.
  if ((x1 < 0 && x2 < 0) || (x1 >= kW && x2 >= kW) || (y1 < 0 && y2 < 0) || (y1 >= kH && y2 >= kH)) return;
  const std::uint8_t colour = Index(colour_);
  // The bevels of every box are horizontal and vertical lines: draw those as runs.
  if (y1 == y2) {
    // The test above guarantees that y1 is on the screen and that the span overlaps it, so left
    // never exceeds right: -20 to 700 becomes 0 to 639. The vertical run below relies on the same
    // test.
    int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), kW - 1);
    std::memset(vga_.Pixels() + static_cast<std::size_t>(y1) * kW + left, colour,
                static_cast<std::size_t>(right - left + 1));
    vga_.MarkDrawn(left, y1, right, y1);
    return;
  }
  if (x1 == x2) {
    int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), kH - 1);
    for (int y = top; y <= bottom; ++y) vga_.Pixels()[static_cast<std::size_t>(y) * kW + x1] = colour;
    vga_.MarkDrawn(x1, top, x1, bottom);
    return;
  }
  // Bresenham over all octants, in 64 bits so that far-off ends cannot overflow.
  std::int64_t x = x1, y = y1;
  // dx is kept positive and dy negative, so that err can hold the balance of both. From (0,0) to
  // (4,2), dx is 4, dy is -2 and err starts at 2; the pixels are (0,0), (1,1), (2,1), (3,2) and
  // (4,2).
  const std::int64_t dx = std::abs(static_cast<std::int64_t>(x2) - x1);
  const std::int64_t dy = -std::abs(static_cast<std::int64_t>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  std::int64_t err = dx + dy;
  const std::uint8_t c = Index(colour_);
  std::uint8_t* pixels = vga_.Pixels();
  bool drawn = false;
  for (;;) {
    // Points off the screen are walked but not stored, so a clipped line keeps the very pixels the
    // whole line would have there.
    if (x >= 0 && x < kW && y >= 0 && y < kH) {
      pixels[y * kW + x] = c;
      drawn = true;
    }
    if (x == x2 && y == y2) break;
    // Taken once before either step, so that both tests judge the same point; when both pass, the
    // step is diagonal.
    std::int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  // This is the box of the whole line, not clipped, so it can reach beyond the screen.
  if (drawn) vga_.MarkDrawn(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

void Graph::Rectangle(int x1, int y1, int x2, int y2) {
  Line(x1, y1, x2, y1);
  Line(x2, y1, x2, y2);
  Line(x2, y2, x1, y2);
  Line(x1, y2, x1, y1);
}

void Graph::Bar(int x1, int y1, int x2, int y2) {
  int left = std::max(std::min(x1, x2), 0);
  int right = std::min(std::max(x1, x2), kW - 1);
  int top = std::max(std::min(y1, y2), 0);
  int bottom = std::min(std::max(y1, y2), kH - 1);
  // A bar wholly beyond an edge ends here. From x -10 to -5, left is 0 and right is -5, and the
  // length of -4 would turn into a huge memset size.
  if (left > right || top > bottom) return;
  const std::uint8_t c = fillPattern_ == 0 ? 0 : Index(fillColour_);
  std::uint8_t* pixels = vga_.Pixels();
  for (int y = top; y <= bottom; ++y)
    std::memset(pixels + y * kW + left, c, static_cast<std::size_t>(right - left + 1));
  vga_.MarkDrawn(left, top, right, bottom);
}

void Graph::Bar3D(int x1, int y1, int x2, int y2, int depth, bool top) {
  // Sorted first, so that the side is attached to the right edge whichever corners are given.
  int left = std::min(x1, x2), right = std::max(x1, x2);
  int upper = std::min(y1, y2), lower = std::max(y1, y2);
  Bar(left, upper, right, lower);
  Rectangle(left, upper, right, lower);
  if (depth <= 0) return;
  // The receding side (and top, if asked) drawn up and to the right at three quarters of the depth.
  int rise = depth * 3 / 4;
  // With depth 10 the rise is 7: for a box from (0,100) to (50,150) this edge runs from (50,150)
  // to (60,143), and the next one up to (60,93).
  Line(right, lower, right + depth, lower - rise);
  Line(right + depth, lower - rise, right + depth, upper - rise);
  if (top) {
    Line(left, upper, left + depth, upper - rise);
    Line(left + depth, upper - rise, right + depth, upper - rise);
    Line(right, upper, right + depth, upper - rise);
  }
}

void Graph::MoveTo(int x, int y) {
  cpX_ = x;
  cpY_ = y;
}

void Graph::DrawChar(int x, int y, std::uint8_t ch) {
  if (!font_) return;
  // Skips a cell that is wholly outside: at x = -7 its last column still shows, at x = -8 nothing
  // does.
  if (x <= -Font::kWidth || x >= kW || y <= -Font::kHeight || y >= kH) return;
  const std::uint8_t c = Index(colour_);
  std::uint8_t* pixels = vga_.Pixels();
  bool drawn = false;
  for (int r = 0; r < Font::kHeight; ++r) {
    int py = y + r;
    if (py < 0 || py >= kH) continue;
    std::uint8_t bits = font_->Row(ch, r);
    for (int b = 0; b < Font::kWidth; ++b) {
      int px = x + b;
      // Only set bits are written, so the background shows through the rest of the cell.
      if ((bits & (0x80 >> b)) && px >= 0 && px < kW) {
        pixels[py * kW + px] = c;
        drawn = true;
      }
    }
  }
  if (drawn) vga_.MarkDrawn(x, y, x + Font::kWidth - 1, y + Font::kHeight - 1);
}

void Graph::OutTextXY(int x, int y, std::string_view cp437) {
  for (std::size_t i = 0; i < cp437.size(); ++i)
    DrawChar(x + static_cast<int>(i) * Font::kWidth, y, static_cast<std::uint8_t>(cp437[i]));
}

void Graph::OutText(std::string_view cp437) {
  OutTextXY(cpX_, cpY_, cp437);
  // The position advances by the full length even where characters were clipped: three characters
  // from 10 lead to 34.
  cpX_ += static_cast<int>(cp437.size()) * Font::kWidth;
}

std::uint16_t Graph::ImageSize(int x1, int y1, int x2, int y2) const {
  std::int64_t w = std::abs(static_cast<std::int64_t>(x2) - x1) + 1;
  std::int64_t h = std::abs(static_cast<std::int64_t>(y2) - y1) + 1;
  std::int64_t size = 4 + w * h;
  // 640 by 100 gives 64004 and fits; 256 by 256 gives 65540 and returns 0.
  return size > 0xFFFF ? 0 : static_cast<std::uint16_t>(size);
}

// A rectangle too large for an image (ImageSize 0) is not copied at all.
void Graph::GetImage(int x1, int y1, int x2, int y2, std::uint8_t* buffer) const {
  if (ImageSize(x1, y1, x2, y2) == 0) return;
  int left = std::min(x1, x2), top = std::min(y1, y2);
  int w = std::abs(x2 - x1) + 1, h = std::abs(y2 - y1) + 1;
  // Sizes are stored less one, low byte first: a width of 640 is kept as 639, the bytes 0x7F and
  // 0x02. PutImage adds the one back.
  buffer[0] = static_cast<std::uint8_t>((w - 1) & 0xFF);
  buffer[1] = static_cast<std::uint8_t>((w - 1) >> 8);
  buffer[2] = static_cast<std::uint8_t>((h - 1) & 0xFF);
  buffer[3] = static_cast<std::uint8_t>((h - 1) >> 8);
  std::uint8_t* out = buffer + 4;
  const std::uint8_t* pixels = vga_.Pixels();
  for (int r = 0; r < h; ++r, out += w) {
    int y = top + r;
    // Rows off the screen are zeroed, not left out, so the pixel data always matches the size in
    // the header.
    if (y < 0 || y >= kH) {
      std::memset(out, 0, static_cast<std::size_t>(w));
      continue;
    }
    for (int col = 0; col < w; ++col) {
      int x = left + col;
      out[col] = (x >= 0 && x < kW) ? pixels[y * kW + x] : 0;
    }
  }
}

// Modes: 0 copy, 1 XOR, 2 OR, 3 AND, 4 copy inverted.
void Graph::PutImage(int x, int y, const std::uint8_t* buffer, int mode) {
  // The size is taken from the buffer alone, so it must hold a complete image as GetImage lays it
  // out.
  int w = (buffer[0] | (buffer[1] << 8)) + 1;
  int h = (buffer[2] | (buffer[3] << 8)) + 1;
  const std::uint8_t* in = buffer + 4;
  // An image 10 wide at x = -3 shows its columns 3 to 9, landing on screen columns 0 to 6; at x =
  // 636 it shows columns 0 to 3.
  int colFrom = std::max(0, -x), colTo = std::min(w, kW - x);  // columns of the image on screen
  int rowFrom = std::max(0, -y), rowTo = std::min(h, kH - y);
  if (colFrom >= colTo || rowFrom >= rowTo) return;
  std::uint8_t* pixels = vga_.Pixels();
  for (int r = rowFrom; r < rowTo; ++r) {
    // Source rows are always w bytes apart, however few of their columns are visible.
    const std::uint8_t* src = in + static_cast<std::size_t>(r) * w + colFrom;
    std::uint8_t* dst = pixels + (y + r) * kW + x + colFrom;
    int n = colTo - colFrom;
    switch (mode) {
      case 1:
        // Putting the same image twice at one place in this mode restores what was there before.
        for (int i = 0; i < n; ++i) dst[i] ^= src[i];
        break;
      case 2:
        for (int i = 0; i < n; ++i) dst[i] |= src[i];
        break;
      case 3:
        for (int i = 0; i < n; ++i) dst[i] &= src[i];
        break;
      case 4:
        for (int i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(~src[i]);
        break;
      default:
        std::memcpy(dst, src, static_cast<std::size_t>(n));
        break;
    }
  }
  vga_.MarkDrawn(x + colFrom, y + rowFrom, x + colTo - 1, y + rowTo - 1);
}

}  // namespace pc

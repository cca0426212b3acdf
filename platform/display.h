// What a backend reads to present the screen: the mode, the framebuffer through the DAC or the text
// screen, and the mouse pointer, which is drawn over the picture at presentation, never into it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

class Font;

struct PointerShape {
  int hotX = 0;
  int hotY = 0;
  std::array<std::uint16_t, 16> screenMask{};  // ANDed with the screen; bit 15 is the leftmost pixel
  std::array<std::uint16_t, 16> cursorMask{};  // then XORed
  bool operator==(const PointerShape&) const = default;
};

// The framebuffer's latest drawings: a count that grows with every drawing and the rectangles of the
// last kKept of them. A presenter that keeps the count of its last frame redraws only what was drawn
// since, instead of comparing the whole screen.
struct DrawnRects {
  struct Rect {
    std::int16_t x0, y0, x1, y1;  // x1 and y1 excluded
  };
  static constexpr std::size_t kKept = 4096;
  std::uint64_t count = 0;
  std::array<Rect, kKept> kept{};  // drawing n (from 1) at (n - 1) % kKept
  // The count when the launcher's main screen was first complete (0 until then): a frame shown with
  // at least this count shows it.
  std::uint64_t mainScreen = 0;

  // Pixels x0..x1 × y0..y1 (inclusive, clipped to the screen) were drawn.
  void Mark(int x0, int y0, int x1, int y1) {
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 >= kScreenWidth ? kScreenWidth - 1 : x1;
    y1 = y1 >= kScreenHeight ? kScreenHeight - 1 : y1;
    if (x0 > x1 || y0 > y1) return;
    kept[count % kKept] = {static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0),
                           static_cast<std::int16_t>(x1 + 1), static_cast<std::int16_t>(y1 + 1)};
    ++count;
  }
  // Whether every drawing after drawing `since` is still kept.
  bool KeptSince(std::uint64_t since) const { return since <= count && count - since <= kKept; }
};

class Display {
 public:
  virtual ~Display() = default;
  virtual bool GraphicsMode() const = 0;
  // 640×480 palette indices, row by row.
  virtual const std::uint8_t* Pixels() const = 0;
  // 256 entries of red, green, blue, each 0..63.
  virtual const std::array<std::uint8_t, 768>& Dac() const = 0;
  // Where the framebuffer was drawn lately.
  virtual const DrawnRects& Drawn() const = 0;
  // The visible text screen: 80×25 character and attribute pairs.
  virtual const std::uint8_t* TextScreen() const = 0;
  virtual int CursorRow() const = 0;     // 0-based
  virtual int CursorColumn() const = 0;  // 0-based
  // The 8×16 font that draws the text screen (null when none is loaded).
  virtual const Font* TextFont() const = 0;
  // The mouse pointer.
  virtual bool PointerVisible() const = 0;
  virtual int PointerX() const = 0;
  virtual int PointerY() const = 0;
  virtual const PointerShape& Pointer() const = 0;
};

}  // namespace pc

// What a backend reads to present the screen: the mode, the framebuffer through the DAC or the text
// screen, and the mouse pointer, which is drawn over the picture at presentation, never into it.
#pragma once

#include <array>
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
};

class Display {
 public:
  virtual ~Display() = default;
  virtual bool GraphicsMode() const = 0;
  // 640×480 palette indices, row by row.
  virtual const std::uint8_t* Pixels() const = 0;
  // 256 entries of red, green, blue, each 0..63.
  virtual const std::array<std::uint8_t, 768>& Dac() const = 0;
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

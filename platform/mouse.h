// The mouse driver (INT 33h functions 0, 1, 2, 3 and 9). The pointer is shown while the show counter is
// 0 (reset leaves it at −1, every hide takes one off, every show adds one up to 0), as a real driver
// keeps it. The graphics pointer is drawn from its AND/XOR masks by the backend at presentation, never
// into the framebuffer. Positions are screen pixels 0..639 × 0..479.
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "platform/input_poll.h"

namespace pc {

class Vga;

class Mouse {
 public:
  Mouse(Vga& vga, InputPoll poll);

  // Function 0: pointer hidden (counter −1), default arrow shape, no button down. Returns the number of
  // buttons (the driver is always present).
  int Reset();
  void Show();  // function 1
  void Hide();  // function 2
  // Function 3: polls the machine (input arrives, time may pass), then gives buttons, x and y.
  void Poll(std::uint16_t& buttons, std::uint16_t& x, std::uint16_t& y);
  // Function 9: the graphics pointer: hot spot and 16 words of screen mask, then 16 of cursor mask.
  void SetGraphicsCursor(int hotX, int hotY, const std::uint16_t masks[32]);

  bool Visible() const { return counter_ >= 0; }
  int X() const { return x_; }
  int Y() const { return y_; }
  std::uint16_t Buttons() const { return buttons_; }
  const PointerShape& Shape() const { return shape_; }

  // From the backend.
  void HostMoved(int x, int y);
  void HostButtons(std::uint16_t buttons);

 private:
  Vga& vga_;
  InputPoll poll_;
  int counter_ = -1;
  int x_ = 320, y_ = 240;
  std::uint16_t buttons_ = 0;
  PointerShape shape_;
};

}  // namespace pc

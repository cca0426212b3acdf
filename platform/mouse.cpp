/*
 * Holds the state of the emulated mouse: a show counter, a position, button bits and a pointer
 * shape. Host events write the position and buttons, and the program's calls read them and change
 * the counter and shape. What can alter the picture is passed on through MarkChanged.
 */
#include "platform/mouse.h"

#include <algorithm>

#include "platform/vga.h"

namespace pc {

namespace {
PointerShape DefaultArrow() {
  PointerShape s;
  const std::uint16_t screen[16] = {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
                                    0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC3F};
  const std::uint16_t cursor[16] = {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
                                    0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};
  for (int i = 0; i < 16; ++i) {
    s.screenMask[i] = screen[i];
    s.cursorMask[i] = cursor[i];
  }
  return s;
}
}  // namespace

Mouse::Mouse(Vga& vga, InputPoll poll) : vga_(vga), poll_(poll), shape_(DefaultArrow()) {}

int Mouse::Reset() {
  // The position is not reset, so the pointer comes back where it was.
  counter_ = -1;
  buttons_ = 0;
  shape_ = DefaultArrow();
  vga_.MarkChanged();
  return 3;
}

void Mouse::Show() {
  if (counter_ < 0) {
    ++counter_;
    if (counter_ == 0) vga_.MarkChanged();
  }
}

void Mouse::Hide() {
  // Only the step from 0 to −1 alters the picture. Nested hides go on counting (0, −1, −2), so two
  // hides need two shows.
  if (counter_ == 0) vga_.MarkChanged();
  --counter_;
}

void Mouse::Poll(std::uint16_t& buttons, std::uint16_t& x, std::uint16_t& y) {
  // Must come before the copies below: the poll can deliver host events that update these fields.
  poll_();
  buttons = buttons_;
  x = static_cast<std::uint16_t>(x_);
  y = static_cast<std::uint16_t>(y_);
}

void Mouse::SetGraphicsCursor(int hotX, int hotY, const std::uint16_t masks[32]) {
  shape_.hotX = hotX;
  shape_.hotY = hotY;
  for (int i = 0; i < 16; ++i) {
    shape_.screenMask[i] = masks[i];
    shape_.cursorMask[i] = masks[16 + i];
  }
  if (Visible()) vga_.MarkChanged();
}

void Mouse::HostMoved(int x, int y) {
  x_ = std::clamp(x, 0, kScreenWidth - 1);
  y_ = std::clamp(y, 0, kScreenHeight - 1);
  if (Visible()) vga_.MarkChanged();
}

// Three bits, for the three buttons that Reset reports.
void Mouse::HostButtons(std::uint16_t buttons) { buttons_ = buttons & 7; }

}  // namespace pc

// The VGA adapter: the 640×480 indexed framebuffer, the DAC palette behind ports 3C7h/3C8h/3C9h, the
// vertical retrace bit of port 3DAh, the text-mode memory at segments B000h and B800h and the mode
// switches. Everything that changes what the screen shows marks the display changed, so that a poll
// knows whether anything was drawn.
#pragma once

#include <array>
#include <cstdint>

#include "platform/display.h"

namespace pc {

class Backend;

class Vga {
 public:
  static constexpr std::uint16_t kDacWriteIndex = 0x3C8;
  static constexpr std::uint16_t kDacReadIndex = 0x3C7;
  static constexpr std::uint16_t kDacData = 0x3C9;
  static constexpr std::uint16_t kInputStatus1 = 0x3DA;  // bit 3: vertical retrace
  static constexpr std::uint16_t kMonoSegment = 0xB000;
  static constexpr std::uint16_t kColourSegment = 0xB800;
  // The segment of the text screen on a monochrome or a colour adapter.
  static constexpr std::uint16_t TextSegment(bool monochrome) {
    return monochrome ? kMonoSegment : kColourSegment;
  }
  static constexpr int kTextBytes = kTextColumns * kTextRows * 2;  // 4000
  static constexpr int kRefreshHz = 70;

  explicit Vga(Backend& backend);

  bool GraphicsMode() const { return graphics_; }
  // Mode 3: the text screen of both segments cleared to blanks with attribute 7.
  void SetTextMode();
  // The 640×480×256 graphics mode: the framebuffer cleared to index 0.
  void SetGraphicsMode();

  // The framebuffer, 640×480 bytes. Writers must call MarkDrawn() with what they drew (Graph does).
  std::uint8_t* Pixels() { return pixels_.data(); }
  const std::uint8_t* Pixels() const { return pixels_.data(); }

  // Port I/O. 3C8h sets the write index, 3C7h the read index; 3C9h takes or gives red, green, blue in turn
  // (6 bits kept; the index advances after blue). Reading 3DAh gives bit 3 set during the vertical
  // retrace of a 70 Hz display on the backend's clock; a read that would return the same bit as the read
  // before it first waits (through the backend) until that bit changes, so that polling loops cost no
  // time on a virtual clock and no processor time on a real one. Only the start of a retrace is waited
  // for, and only when the backend could show the frame drawn before it; otherwise the port's own time
  // moves on to the edge, and the next wait makes up for it.
  void Out(std::uint16_t port, std::uint8_t value);
  std::uint8_t In(std::uint16_t port);

  const std::array<std::uint8_t, 768>& Dac() const { return dac_; }
  // Direct DAC write of a whole entry (values masked to 6 bits), for backends and tests.
  void SetDac(int index, std::uint8_t r, std::uint8_t g, std::uint8_t b);

  // Text-mode memory of segment B000h or B800h (4000 bytes used); null for any other segment.
  std::uint8_t* TextMemory(std::uint16_t segment);
  const std::uint8_t* TextMemory(std::uint16_t segment) const;

  void MarkChanged() { changed_ = true; }
  // Pixels x0..x1 × y0..y1 (inclusive) of the framebuffer were drawn; without them, all of it.
  void MarkDrawn(int x0, int y0, int x1, int y1) {
    drawn_.Mark(x0, y0, x1, y1);
    changed_ = true;
  }
  void MarkDrawn() { MarkDrawn(0, 0, kScreenWidth - 1, kScreenHeight - 1); }
  const DrawnRects& Drawn() const { return drawn_; }
  // The main screen is complete in the framebuffer (the first time only).
  void MarkMainScreen() {
    if (!drawn_.mainScreen) drawn_.mainScreen = drawn_.count ? drawn_.count : 1;
  }
  // True when anything visible changed since the last call.
  bool TakeChanged() {
    bool c = changed_;
    changed_ = false;
    return c;
  }

 private:
  Backend& backend_;
  bool graphics_ = false;
  bool changed_ = true;
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels_{};
  DrawnRects drawn_;
  std::array<std::uint8_t, 768> dac_{};
  std::array<std::uint8_t, 0x8000> mono_{};
  std::array<std::uint8_t, 0x8000> colour_{};
  int writeIndex_ = 0, writeComponent_ = 0;
  int readIndex_ = 0, readComponent_ = 0;
  int lastRetraceBit_ = -1;
  std::int64_t portMs_ = 0;  // the port's time: the last retrace edge it passed without a wait
};

}  // namespace pc

// The BIOS as the program sees it: the data area of segment 0040h (equipment word, keyboard ring buffer,
// cursor position), the keyboard services of INT 16h, the wait of INT 15h AH=86h and the typematic rate.
#pragma once

#include <array>
#include <cstdint>

#include "platform/backend.h"

namespace pc {

class Bios {
 public:
  // Offsets in segment 0040h.
  static constexpr std::uint16_t kEquipment = 0x10;
  static constexpr std::uint16_t kKeyboardHead = 0x1A;
  static constexpr std::uint16_t kKeyboardTail = 0x1C;
  static constexpr std::uint16_t kVideoMode = 0x49;
  static constexpr std::uint16_t kCursorPosition = 0x50;  // column byte, then row byte (page 0)
  static constexpr std::uint16_t kKeyboardStart = 0x80;
  static constexpr std::uint16_t kKeyboardEnd = 0x82;
  static constexpr std::uint16_t kBufferFirstSlot = 0x1E;
  static constexpr std::uint16_t kBufferPastEnd = 0x3E;

  explicit Bios(Backend& backend);

  std::uint8_t Peek(std::uint16_t offset) const { return data_[offset & 0xFF]; }
  void Poke(std::uint16_t offset, std::uint8_t value) { data_[offset & 0xFF] = value; }
  std::uint16_t PeekWord(std::uint16_t offset) const;
  void PokeWord(std::uint16_t offset, std::uint16_t value);

  // The keyboard interrupt's side: a keystroke into the ring buffer; false (dropped) when it is full.
  bool PushKey(Keystroke key);
  // The keystrokes that have arrived so far, kept or dropped: a sign of activity at the keyboard.
  std::uint32_t KeystrokesArrived() const { return keystrokesArrived_; }
  // Whether the ring buffer can take one more keystroke.
  bool KeyBufferHasRoom() const;
  // INT 16h function 1 and 0, without waiting: is a keystroke in the buffer; take the oldest one.
  bool KeyAvailable() const;
  Keystroke PopKey();
  // Empties the buffer (head = tail = start).
  void ClearKeys();
  // The keystrokes in the buffer, oldest first (for the machine and tests).
  int KeyCount() const;
  Keystroke KeyAt(int index) const;

  // INT 15h AH=86h: waits `micros` microseconds.
  void Wait(std::uint32_t micros);
  // INT 16h AH=03h AL=05h: typematic delay (0..3: 250..1000 ms) and rate (0..31: 30..2 per second).
  void SetTypematic(std::uint8_t delay, std::uint8_t rate);
  std::uint8_t TypematicDelay() const { return typematicDelay_; }
  std::uint8_t TypematicRate() const { return typematicRate_; }

  // The equipment byte's initial video mode (bits 4-5 both set: 80×25 monochrome).
  bool MonochromeAdapter() const { return (data_[kEquipment] & 0x30) == 0x30; }

  // Cursor position of page 0, 0-based.
  int CursorRow() const { return data_[kCursorPosition + 1]; }
  int CursorColumn() const { return data_[kCursorPosition]; }
  void SetCursor(int row, int column);

 private:
  Backend& backend_;
  std::array<std::uint8_t, 256> data_{};
  std::uint8_t typematicDelay_ = 1;
  std::uint8_t typematicRate_ = 11;
  std::uint32_t keystrokesArrived_ = 0;
};

}  // namespace pc

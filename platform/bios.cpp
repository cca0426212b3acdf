/*
 * The state lives as bytes in the 256-byte data area, so a program that pokes a word there changes
 * what these functions see. The constructor must set the four keyboard words before any key
 * arrives, since the ring has no other record of its bounds. Keys enter at the tail and leave at
 * the head, and equal head and tail mean empty.
 */
#include "platform/bios.h"

namespace pc {

Bios::Bios(Backend& backend) : backend_(backend) {
  PokeWord(kEquipment, 0x0026);  // coprocessor, pointing device, 80×25 colour
  PokeWord(0x13, 640);           // conventional memory in KiB
  PokeWord(kKeyboardStart, kBufferFirstSlot);
  PokeWord(kKeyboardEnd, kBufferPastEnd);
  PokeWord(kKeyboardHead, kBufferFirstSlot);
  PokeWord(kKeyboardTail, kBufferFirstSlot);
  Poke(kVideoMode, 3);
  PokeWord(0x4A, 80);
  PokeWord(0x63, 0x3D4);
  Poke(0x84, 24);
}

std::uint16_t Bios::PeekWord(std::uint16_t offset) const {
  return static_cast<std::uint16_t>(Peek(offset) | (Peek(offset + 1) << 8));
}

void Bios::PokeWord(std::uint16_t offset, std::uint16_t value) {
  // Low byte first, as on the x86: 03D4h written at 63h is stored as D4h, then 03h.
  Poke(offset, static_cast<std::uint8_t>(value & 0xFF));
  Poke(offset + 1, static_cast<std::uint8_t>(value >> 8));
}

// The ring buffer lies between the start and end words; a slot is two bytes, character first.
static std::uint16_t Advance(const Bios& bios, std::uint16_t offset) {
  std::uint16_t start = bios.PeekWord(Bios::kKeyboardStart);
  std::uint16_t end = bios.PeekWord(Bios::kKeyboardEnd);
  offset = static_cast<std::uint16_t>(offset + 2);
  // From slot 3Ch the step reaches 3Eh and wraps to 1Eh. Of these 16 slots 15 can be filled,
  // because a sixteenth key would make tail equal head and look empty.
  if (offset >= end || offset < start) offset = start;
  return offset;
}

bool Bios::KeyBufferHasRoom() const {
  return Advance(*this, PeekWord(kKeyboardTail)) != PeekWord(kKeyboardHead);
}

bool Bios::PushKey(Keystroke key) {
  ++keystrokesArrived_;
  std::uint16_t tail = PeekWord(kKeyboardTail);
  std::uint16_t next = Advance(*this, tail);
  if (next == PeekWord(kKeyboardHead)) return false;
  Poke(tail, key.character);
  Poke(tail + 1, key.scan);
  PokeWord(kKeyboardTail, next);
  return true;
}

bool Bios::KeyAvailable() const { return PeekWord(kKeyboardHead) != PeekWord(kKeyboardTail); }

Keystroke Bios::PopKey() {
  std::uint16_t head = PeekWord(kKeyboardHead);
  // An empty buffer gives a keystroke of two zeros and leaves the head alone.
  if (head == PeekWord(kKeyboardTail)) return {};
  Keystroke key{Peek(head), Peek(head + 1)};
  PokeWord(kKeyboardHead, Advance(*this, head));
  return key;
}

void Bios::ClearKeys() {
  std::uint16_t start = PeekWord(kKeyboardStart);
  PokeWord(kKeyboardHead, start);
  PokeWord(kKeyboardTail, start);
}

int Bios::KeyCount() const {
  int n = 0;
  std::uint16_t head = PeekWord(kKeyboardHead);
  std::uint16_t tail = PeekWord(kKeyboardTail);
  // The limit ends the count when poked pointers never meet, such as an even head and an odd tail.
  while (head != tail && n < 128) {
    head = Advance(*this, head);
    ++n;
  }
  return n;
}

Keystroke Bios::KeyAt(int index) const {
  std::uint16_t head = PeekWord(kKeyboardHead);
  // The tail is not consulted, so `index` must be below KeyCount().
  for (int i = 0; i < index; ++i) head = Advance(*this, head);
  return {Peek(head), Peek(head + 1)};
}

void Bios::Wait(std::uint32_t micros) { backend_.Wait(micros); }

void Bios::SetTypematic(std::uint8_t delay, std::uint8_t rate) {
  typematicDelay_ = delay & 3;
  typematicRate_ = rate & 31;
}

void Bios::SetCursor(int row, int column) {
  Poke(kCursorPosition, static_cast<std::uint8_t>(column));
  Poke(kCursorPosition + 1, static_cast<std::uint8_t>(row));
}

}  // namespace pc

// The keyboard: host keys as the BIOS keystrokes of a PC keyboard (character and scan code; extended keys
// as character 0 and their scan code), and the program's keyboard services: is a key pending, read one
// key (an extended key arrives as 0 followed by its scan code).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/backend.h"
#include "platform/input_poll.h"

namespace pc {

class Bios;

// The keystroke of a key name: one printable character ("a", "A", "1"), or Enter, Esc, Tab, Backspace,
// Space, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, F1..F12, each optionally prefixed by
// Alt+, Ctrl+ or Shift+ (Alt+X, Alt+F5, Ctrl+F5). Names are case-insensitive except a single character.
std::optional<Keystroke> KeyFromName(std::string_view name);
// The keystroke that types one CP437 character (German letters with the scan codes of their keys;
// characters without a key of their own get scan code 0, as typed on the numeric pad).
Keystroke KeyFromCharacter(std::uint8_t cp437);

class Keyboard {
 public:
  Keyboard(Bios& bios, InputPoll poll) : bios_(bios), poll_(poll) {}
  // Polls, then tells whether a key is waiting (or the second half of an extended key).
  bool KeyPressed();
  // Waits (polling) for a key and returns its character; for an extended key 0 now and the scan code
  // at the next call.
  std::uint8_t ReadKey();

 private:
  Bios& bios_;
  InputPoll poll_;
  std::optional<std::uint8_t> pendingScan_;
};

}  // namespace pc

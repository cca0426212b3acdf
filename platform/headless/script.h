// The script of the headless backend: one command per line, blank lines and lines starting with # left
// out. Each event takes effect at the next poll of the mouse or the keyboard after the previous one.
//   move X Y | down [left|right|middle] | up [...] | click X Y [button] | key NAME | type TEXT
// A click is move, down and up, each followed by kClickHoldMs of virtual time. A key (of `key` or `type`)
// waits for room in the keyboard buffer, as a fast typist waits for the program to take the keys typed
// before: kKeyRoomWaitMs at most, a millisecond a poll.
//   wait MS | shot FILE | textshot FILE
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/backend.h"

namespace pc::headless {

struct MoveEvent {
  int x = 0, y = 0;
};
struct ButtonEvent {
  std::uint16_t button = 1;  // bit of the button
  bool down = true;
};
struct KeyEvent {
  Keystroke key;
};
struct WaitEvent {
  std::int64_t ms = 0;
};
struct ShotEvent {
  std::string file;
  bool text = false;  // textshot: 25 lines of UTF-8
};

using ScriptEvent = std::variant<MoveEvent, ButtonEvent, KeyEvent, WaitEvent, ShotEvent>;

inline constexpr std::int64_t kClickHoldMs = 50;
// How long a key waits for room in the keyboard buffer before it is handed over anyway (and lost, as on
// a PC, when the program does not read its keys).
inline constexpr std::int64_t kKeyRoomWaitMs = 10'000;

struct ScriptError {
  int line = 0;
  std::string message;
};

// Parses a whole script; on a bad line, returns false with the line number and the reason.
bool ParseScript(const std::string& text, std::vector<ScriptEvent>& events, ScriptError& error);

}  // namespace pc::headless

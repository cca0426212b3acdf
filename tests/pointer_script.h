// Script pieces for tests that drive the launcher's loops with the pointer.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "graphics/mouse_call.h"
#include "tests/support/harness.h"

namespace support {

// A short rest. A wait ends at the first idle poll that reaches it, so a rest is made of several, to
// give the loops a number of polls before the next event.
inline const std::string kRest = [] {
  std::string s;
  for (int i = 0; i < 10; ++i) s += "wait 10\n";
  return s;
}();

// Moves to each point in turn, with a rest on each so that the loops settle there.
inline std::string Moves(std::initializer_list<std::pair<int, int>> points) {
  std::string s;
  for (auto [x, y] : points) s += "move " + std::to_string(x) + " " + std::to_string(y) + "\n" + kRest;
  return s;
}

// How long a scripted click lets the loops settle after its move and after its release, and how long
// it holds the button down (milliseconds). Tests whose loops need other timings pass their own.
struct ClickPace {
  int settle = 3000;
  int hold = 3000;
};

// Moves to (x, y) and lets the loops settle there.
inline std::string MoveTo(int x, int y, ClickPace pace = {}) {
  return "move " + std::to_string(x) + " " + std::to_string(y) + "\nwait " + std::to_string(pace.settle) +
         "\n";
}

// Moves to (x, y), presses, holds and releases there, then lets the loops settle.
inline std::string Click(int x, int y, ClickPace pace = {}) {
  return MoveTo(x, y, pace) + "down\nwait " + std::to_string(pace.hold) + "\nup\nwait " +
         std::to_string(pace.settle) + "\n";
}

// A press that lasts over several polls, as a hand's does.
inline const std::string kClick = "down\n" + kRest + "up\n" + kRest;

// Types the text a few characters at a time, so that the BIOS keyboard buffer (15 keystrokes) never
// overflows while a dialog takes one character per pass.
inline std::string Type(const std::string& text) {
  std::string s;
  for (std::size_t i = 0; i < text.size(); i += 4) s += "type " + text.substr(i, 4) + "\n" + kRest;
  return s;
}

// The end of a script that lets a procedure finish: dialogs take a number of polls to close.
inline const std::string kTail = kRest + "wait 10000\n";

// Shows the pointer, takes the script's first event with one poll, then runs the procedure. True when
// it returned by itself, false when the script ran out while it was still waiting for input.
inline bool RunFromPointer(LauncherFixture& f, const std::function<void(lumiroad::Launcher&)>& procedure) {
  return f.Run([&] {
    lumiroad::MouseCall(f.l(), lumiroad::MouseService::Reset);
    lumiroad::MouseCall(f.l(), lumiroad::MouseService::Show);
    lumiroad::MouseCall(f.l(), lumiroad::MouseService::Poll);
    procedure(f.l());
  });
}

}  // namespace support

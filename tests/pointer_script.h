// Script pieces for tests that drive the launcher's loops with the pointer.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace support {

// Moves to each point in turn, with a short rest on each so that the loops settle there.
inline std::string Moves(std::initializer_list<std::pair<int, int>> points) {
  std::string s;
  for (auto [x, y] : points) s += "move " + std::to_string(x) + " " + std::to_string(y) + "\nwait 20\n";
  return s;
}

// A press that lasts over several polls, as a hand's does.
inline const std::string kClick = "down\nwait 30\nup\nwait 30\n";

}  // namespace support

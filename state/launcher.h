// The state of one run of the launcher: the design's global records in one object, handed by reference
// to the procedures that use them. A restart through RUN.BAT is a fresh object.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc.h"
#include "state/catalogue.h"
#include "state/colour_scheme.h"

namespace lumiroad {

struct MouseState {
  std::uint16_t buttons = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

struct ClockMemory {
  std::uint16_t hours = 100, minutes = 100, seconds = 100;
};

struct IdleMemory {
  std::uint16_t buttons = 0, x = 0, y = 0;
  std::uint32_t keystrokes = 0;  // the keyboard's count of arrived keystrokes
};

struct Launcher;

// What a lower floor asks of a higher one, installed by the shell (InstallLauncherHooks): the screen
// saver, which the mouse heartbeat starts after 30 idle seconds and the "O" button starts at once, and
// the file finder behind a dialog's "Suche" (the chosen path, or empty). Unset, neither happens.
struct LauncherHooks {
  void (*screenSaver)(Launcher&) = nullptr;
  std::string (*findFile)(Launcher&) = nullptr;
};

// Launcher::QuitState: the main loop runs until it is Requested (the program's own numbers).
enum class Quit : std::int16_t { Running = 0, Requested = 5 };

struct Launcher {
  explicit Launcher(pc::Pc& pc_) : pc(pc_) {}
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  pc::Pc& pc;
  Catalogue catalogue;
  MouseState mouse;
  ClockMemory clock;
  IdleMemory idle;
  std::int16_t idleCount = 0;
  bool saverRunning = false;
  ColourScheme colours;
  Quit QuitState = Quit::Running;
  std::uint8_t SavedCursorRow = 1;
  // The drive and directory current when the launcher started, where its TEMPORY\ lies; empty when the
  // launcher was not started by ProgramMain (scratch files are then taken relative to the current one).
  std::string homeDirectory;
  std::uint16_t MenuChoice = 0;
  std::array<std::uint8_t, 4000> textScreenStore{};
  LauncherHooks hooks;
};

// The program is ending: the main loop's last pass, in which no button reacts any more.
inline bool Ending(const Launcher& l) { return l.QuitState == Quit::Requested; }

// A file of the launcher's scratch directory TEMPORY\, found from its start directory.
inline std::string ScratchPath(const Launcher& l, const std::string& name) {
  if (l.homeDirectory.empty()) return "TEMPORY\\" + name;
  std::string path = l.homeDirectory;
  if (path.back() != '\\') path += '\\';
  return path + "TEMPORY\\" + name;
}

}  // namespace lumiroad

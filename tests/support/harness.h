// Test support: temporary drives, a launcher installation on them, the whole machine run headless
// in-process or as the real binary, and a launcher on a PC in graphics mode for calling procedures
// directly.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "machine/dosbox_session.h"
#include "platform/headless/headless_backend.h"
#include "platform/pc.h"
#include "state/launcher.h"

namespace support {

// A temporary host directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Relative paths use '/' and are taken as host names.
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void MakeDir(const std::string& relative) const;
  // Names of the plain files directly in a subdirectory, sorted.
  std::vector<std::string> Files(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// TEMPORY\, GRAPH\VGAVESA.BGI, MAPS\ and LUMIROAD.EXE below `dir` (a launcher installation).
void MakeInstallation(const TempDir& dir, const std::string& subdirectory = "");

struct RunOptions {
  std::string script;  // script text
  std::int64_t clockMs = 12 * 3600 * 1000;
  std::size_t heapBytes = 400000;
  std::string startDirectory = "C:\\";
  std::string command = "LUMIROAD.EXE";
  std::vector<pc::DriveMapping> extraDrives;
  std::string dosPath;   // the PATH the machine starts with; empty: none
  std::string fontPath;  // empty: the default font
  // DOSBox without a window and without the tester's own DOSBox configuration.
  machine::DosBoxSettings dosbox = {.userConfig = std::filesystem::path(), .headless = true};
};

struct RunResult {
  int status = 0;
  std::string console;  // UTF-8
  std::vector<pc::headless::ToneEvent> tones;
  std::string textScreen;  // the 25 text rows at the end, UTF-8, trailing blanks removed, '\n' after each
  std::int64_t endMs = 0;
  std::size_t eventsLeft = 0;  // script events never taken
};

// Boots the machine in-process with `c` as drive C:, runs the script, and returns what it left.
// Relative shot names in the script are written into `shotDir` (or c when not given).
RunResult RunMachine(const TempDir& c, const RunOptions& options, const std::filesystem::path& shotDir = {});

// A script for the built-in drives: the credits closed, then `cycles` times "Start!" of the first entry
// and the log page of its return closed. The mouse reset at every start puts the pointer in the middle,
// so each cycle comes to "Start!" anew.
std::string LaunchCyclesScript(int cycles);

// Runs the real lumiroad binary with the arguments; stdin is empty.
struct ProcessResult {
  int status = -1;
  std::string out, err;
  long peakKiB = 0;  // the peak resident memory of the process (and of the children it waited for)
};
ProcessResult RunBinary(const std::vector<std::string>& args);

// The bytes of one of our DOS programs (tests/dos/NAME.asm, assembled in the build), such as "HELLO".
std::string DosProgram(const std::string& name);

// An indexed PNG shot read back.
struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::array<std::uint8_t, 768> palette{};  // 8-bit components as written
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
Shot ReadShot(const std::filesystem::path& file);

// A launcher on a headless PC with C: mapped to an installation in a temp directory, graphics on and the
// colour scheme applied, for calling procedures directly. Script events feed the polls; a poll after the
// last event throws pc::MachineOff, which Run() catches (as it catches pc::ProgramEnd).
class LauncherFixture {
 public:
  explicit LauncherFixture(const std::string& script = "", std::int64_t clockMs = 12 * 3600 * 1000);
  ~LauncherFixture();

  TempDir drive;
  std::ostringstream console;
  std::unique_ptr<pc::headless::HeadlessBackend> backend;
  std::unique_ptr<pc::Pc> pc;
  std::unique_ptr<lumiroad::Launcher> launcher;
  lumiroad::Launcher& l() { return *launcher; }

  // Replaces the remaining script (events take effect at the next polls).
  void SetScript(const std::string& script);
  // Runs fn; returns false when it ended by MachineOff or ProgramEnd instead of returning.
  bool Run(const std::function<void()>& fn);
  // The framebuffer pixel.
  std::uint8_t Pixel(int x, int y) const { return pc->vga.Pixels()[y * 640 + x]; }
  // DAC entry component (6-bit).
  std::uint8_t Dac(int index, int component) const { return pc->vga.Dac()[index * 3 + component]; }
};

// A map file from lines (CP437), each ended by CR LF.
std::string MapText(const std::vector<std::string>& lines);

}  // namespace support

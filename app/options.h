// The lumiroad command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace app {

struct Options {
  bool headless = false;
  std::vector<pc::DriveMapping> drives;
  std::string startDirectory = "C:\\";
  std::string command = "LUMIROAD.EXE";
  std::int64_t clockMs = 12 * 3600 * 1000;
  std::size_t heapBytes = 400000;
  std::optional<std::string> scriptFile;
  int timeoutSeconds = 120;
  std::string fontPath;  // empty: the default font
  bool help = false;
  bool version = false;
  // When the launcher ends with nothing left to run: true stops the machine (the window closes), false
  // leaves the machine at its prompt.
  bool closeAfterLauncher = true;
  // The machine configuration file given with --config (else the default one, for the window).
  std::optional<std::string> configFile;
  int windowScale = 0;  // 0: the largest that fits the desktop
  bool fullscreen = false;
  // DOSBox: the program, the user's configuration (unset: DOSBox's own primary one; empty: none) and
  // lines for its [autoexec] before the program (UTF-8).
  std::string dosboxProgram = "dosbox";
  std::optional<std::string> dosboxConfig;
  std::vector<std::string> dosboxAutoexec;
  // DOSBox's working folder, kept between runs (machine.conf's dosbox.folder). Unset: the user's data
  // directory's dosbox/, and for a headless run a temporary one.
  std::optional<std::string> dosboxFolder;
  // Wine (machine.conf only): the program, its virtual desktop's size, and the bound of the cache of
  // disc images extracted for it.
  std::string wineProgram = "wine";
  int wineDesktopWidth = 640;
  int wineDesktopHeight = 480;
  std::uint64_t wineDiscCacheBytes = std::uint64_t{8} << 30;
  // Where no sandbox can be made, programs from the drives run without one (machine.conf only).
  bool sandboxOptional = false;
  // The PATH the machine's DOS starts with (the built-in drive of host programs); empty: none.
  std::string dosPath;
};

// Parses argv onto `options` (which may already hold a machine configuration: a drive given here
// replaces the configured drive of the same letter). On a bad option returns false with a message.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// The value of --config, if the command line has one (looked for before the configuration is read).
std::optional<std::string> ConfigFileOption(const std::vector<std::string>& args);
// Whether the command line asks for a headless run.
bool HeadlessOption(const std::vector<std::string>& args);
// Whether the command line maps a drive (then it maps every drive the run has).
bool DriveOption(const std::vector<std::string>& args);

// The value that follows the option args[i]: moves i onto it, or fails with "OPTION needs a value".
bool TakeOptionValue(const std::vector<std::string>& args, std::size_t& i, std::string& value,
                     std::string& error);

// One drive as given to --drive or in the configuration: "DIR" with ",cdrom", ",readonly", ",native"
// (host programs may start from it) or ",changer" (a CD-ROM changer over a folder of disc images) after it.
// `letter` is set by the caller. False with a message when the directory does not exist, or for a native
// drive that is neither read-only nor a CD-ROM drive.
bool ParseDriveValue(const std::string& value, pc::DriveMapping& drive, std::string& error);
// The directory of such a value, its flags set in `drive`.
std::string StripDriveFlags(const std::string& value, pc::DriveMapping& drive);

// "HH:MM:SS" as milliseconds since midnight.
std::optional<std::int64_t> ParseClock(const std::string& text);

extern const char* const kUsage;

}  // namespace app

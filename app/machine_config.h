// The machine configuration: which host directories the drives are, where the machine starts and what
// it types first, and how the window opens. A text file of `key = value` lines:
//
//   # comment (a line whose first character other than blanks is '#'); blank lines are left out
//   drive.C = /home/me/lumiroad/C          a drive letter and its host directory
//   drive.D = /media/cdrom, cdrom          a CD-ROM drive (read-only, with a tray)
//   drive.E = ~/CDs, cdrom, changer        a CD changer over a folder of disc images
//   drive.E = ~/games, readonly            a read-only drive; '~' is the home directory, a relative
//                                          path is taken from the file's own directory
//   drive.F = ~/linux, readonly, native    host programs (Linux executables) may start from it; a
//                                          native drive must be readonly or cdrom
//   start = C:\                            the machine's start directory
//   command = LUMIROAD.EXE                 the command it types at its prompt
//   heap = 400000                          the largest free heap block of a program, bytes
//   font = /usr/share/consolefonts/default8x16.psf.gz
//   window.scale = 2                       initial window size in multiples of 640×480, or auto
//   window.fullscreen = false              true or false
//   dosbox.program = dosbox                the DOSBox to run: a name looked up in PATH, or a path
//   dosbox.config = ~/my-dosbox.conf       the user's DOSBox configuration, read before ours, or none
//                                          (default: DOSBox's own primary configuration)
//   dosbox.autoexec = SET BLASTER=A220     a line for DOSBox's [autoexec] before the program; may
//                                          stand on several lines
//   dosbox.folder = ~/dosbox               DOSBox's working folder, kept (its screenshots, recordings,
//                                          key mapper file); default ~/.local/share/lumiroad/dosbox,
//                                          for a headless run a temporary one
//   wine.program = wine                    the Wine to run Windows programs with: a name looked up
//                                          in PATH, or a path
//   wine.desktop = 640x480                 the size of Wine's virtual desktop in the window (WxH)
//   wine.disc_cache = 8G                   how much the disc images extracted for Wine may take
//                                          (bytes, or with K, M or G)
//   sandbox.optional = false               true: where no sandbox can be made (no user namespaces),
//                                          programs from the drives run without one
//   launcher.exit = close                  when the launcher ends by Alt+X, "x" or "Beenden": close the
//                                          window (stop the machine), or prompt (the machine's prompt)
//
// The default file is $XDG_CONFIG_HOME/lumiroad/machine.conf (else ~/.config/lumiroad/machine.conf);
// options on the command line override what it says.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace app {

// Applies the configuration text to `options`. `baseDirectory` resolves relative drive paths. On a bad
// line returns false with "LINE: message" in `error`.
bool ParseMachineConfig(std::string_view text, const std::filesystem::path& baseDirectory, Options& options,
                        std::string& error);

// Reads and applies a configuration file (a regular file of at most 1 MiB) and checks that the DOSBox
// configuration it names is one too; the error names the file and, for a bad line, the line.
bool LoadMachineConfig(const std::filesystem::path& file, Options& options, std::string& error);

// Where the machine configuration is looked for when no --config is given.
std::filesystem::path DefaultMachineConfigPath();

// The user's data directory for lumiroad: $XDG_DATA_HOME/lumiroad, else ~/.local/share/lumiroad.
std::filesystem::path DataDirectory();
// The user's cache directory for lumiroad: $XDG_CACHE_HOME/lumiroad, else ~/.cache/lumiroad.
std::filesystem::path CacheDirectory();

// The built-in drives' template (an installation with C/ and D/): the one installed beside the running
// program (<prefix>/share/lumiroad/demo for <prefix>/bin/lumiroad); for a program in its build tree, the
// source tree's. Nothing when there is none.
std::optional<std::filesystem::path> DemoTemplate();

// The built-in drive with the launcher's own host programs (LC\LC.EXE, the file manager's stand-in
// that the "Lumiroad Commander" hand-over starts): read-only and native, reached by the machine's PATH.
inline constexpr char kHostProgramsDrive = 'L';
inline constexpr const char* kHostProgramsPath = "L:\\LC";
inline constexpr char kBuiltInLetters[] = {'C', 'D', kHostProgramsDrive};

// The built-in drives for the letters `drives` does not map yet: <data>/C (the launcher installation,
// writable), <data>/D (the demo CD, a CD-ROM drive) and <data>/L (the host programs, read-only and
// native), added to `drives`. Each that does not exist yet is first copied from the template (into a
// scratch name, then renamed, so that an interrupted copy is never taken for a drive), writable by the
// user on the host. A C: copied from an earlier template loses the file manager's stand-in that it held
// (C:\LC\LC.EXE, where unchanged): it is on L: now. False with a reason when that fails.
bool PrepareBuiltInDrives(const std::filesystem::path& templateDirectory,
                          const std::filesystem::path& dataDirectory, std::vector<pc::DriveMapping>& drives,
                          std::string& error);

}  // namespace app

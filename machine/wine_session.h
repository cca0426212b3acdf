// One Wine session: what an entry starts from its medium, when it starts a Windows program (an MZ file
// with a PE or NE header), runs in Wine instead of DOSBox, with the machine's drives at their letters,
// the same current drive and directories, and its lines run as written by Wine's command interpreter
// from a batch file of the session, so that SET and ERRORLEVEL carry from line to line and the session's
// ERRORLEVEL comes back to the machine.
//
// The Windows PC: a base prefix (32-bit, Windows 98, no Z: drive, no menu entries, the user folders as
// real folders) made once at the first Windows start, read-only to every run; each title runs over a
// writable layer of its own on top of it (what it installs and saves is there at its next start, and no
// title changes what another title's start runs). C: is the title's Windows drive; the other mapped
// drives keep their letters (CD-ROM drives as Wine CD-ROM drives with the disc's label and serial; a
// disc image extracted once into a bounded cache, since Wine cannot read an image itself).
//
// Wine runs in the sandbox (machine/sandbox.h) as DOSBox does, with one wineserver per session that is
// ended cleanly at the session's end and by every switch-off, so that the registry is kept and nothing
// is left running. In the window, the program shows in Wine's virtual desktop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/dosbox_session.h"
#include "machine/sandbox.h"
#include "platform/pc.h"

namespace machine {

// How Wine is started; from the machine configuration.
struct WineSettings {
  // The program to run: a name looked up in PATH, or a path. Empty or missing: Windows programs
  // cannot run (the machine says so).
  std::string program = "wine";
  // Where the base prefix and the titles' layers live ($XDG_DATA_HOME/lumiroad/wine).
  std::filesystem::path dataDirectory;
  // Where disc images are extracted for Wine ($XDG_CACHE_HOME/lumiroad/discs), and how much it may
  // hold before the discs used longest ago are removed.
  std::filesystem::path discCache;
  std::uint64_t discCacheBytes = std::uint64_t{8} << 30;
  // Wine's virtual desktop in the window (machine.conf: wine.desktop = 640x480).
  int desktopWidth = 640;
  int desktopHeight = 480;
  // Wine without a window (no display, no sound); console output goes to the machine's console. For
  // headless runs.
  bool headless = false;
  // The sandbox Wine runs in (its program, whether a start without one is allowed, the display note).
  SandboxSpec sandbox;
};

// What a Wine session starts from: the lines, the echo state and the machine's variables (as for
// DOSBox), and the Windows program that makes it a Wine session (the first one its lines start, as a
// full DOS path): it names the title whose layer the session runs over.
struct WineRequest {
  SessionRequest session;
  std::string windowsProgram;  // "D:\DEMO\SPIEL.EXE" (CP437)
};

// Runs the lines in one Wine session and waits for it to end. `write` gets console text (CP437);
// `idle` is called while Wine runs and may throw, which ends the session (its wineserver cleanly) and
// passes the exception on. `errorlevel` gets the session's ERRORLEVEL when it ran. `why` gets the
// sandbox's refusal or note, or what went wrong (CP437).
SessionOutcome RunWineSession(pc::Pc& pc, const WineSettings& settings, const WineRequest& request,
                              const std::function<void(std::string_view)>& write,
                              const std::function<void()>& idle, int& errorlevel, std::string& why);

// --- The pure parts, exposed for tests ---------------------------------------------------------------

// A batch line as Wine's cmd must get it: `CALL` of a program (not of a batch file, nor of a label)
// left out, as cmd's CALL of a program loses its exit status. A name without extension is a batch file
// where `isBatch` says so (NAME.BAT or NAME.CMD is found).
std::string WineBatchLine(std::string_view line, const std::function<bool(std::string_view)>& isBatch);

// A Wine registry file's text with the section of `key` ("Software\Wine\Drives", any case) replaced by
// one that holds `values` (string values), or removed when there are none; the text as it is where the
// section holds just these values already.
std::string WithRegistrySection(std::string_view registry, std::string_view key,
                                const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace machine

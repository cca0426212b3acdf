// One DOSBox session: what an entry starts from its medium runs in one DOSBox process, with the machine's
// drives mounted the same way (CD-ROM drives and images as CD-ROM), the same current drive and
// directories, and its lines run as written from a batch file, so that drivers, SET and ERRORLEVEL carry
// from line to line. The user's own DOSBox configuration comes first; ours is layered on top of it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/sandbox.h"
#include "platform/cp437.h"
#include "platform/pc.h"

namespace machine {

// How DOSBox is started; from the machine configuration.
struct DosBoxSettings {
  // The program to run: a name looked up in PATH, or a path. Empty: DOS programs cannot run.
  std::string program = "dosbox";
  // The user's DOSBox configuration, read before ours. Unset: the user's primary DOSBox configuration
  // where one exists (DefaultDosBoxConfig); an empty path: none.
  std::optional<std::filesystem::path> userConfig;
  // Lines for DOSBox's [autoexec] after our mounts, before the program (CP437).
  std::vector<std::string> autoexec;
  // DOSBox's working directory, kept between runs: its screenshots, recordings and key mapper file land
  // here unless the user's configuration says otherwise. Empty: a temporary one.
  std::filesystem::path keptDirectory;
  // DOSBox without a window (SDL's dummy drivers, no sound); the text screen at the end of the session
  // is written to the machine's console. For headless runs.
  bool headless = false;
  // Whether DOSBox starts full screen (the launcher's window state).
  bool fullScreen = false;
  // The keyboard layout for DOS programs where the user's configuration sets none (a DOSBox layout
  // code such as "gr"); empty: DOSBox's default.
  std::string desktopLayout;
  // Where DOSBox's window opens and how large it may be (the launcher's window); unset: where and as
  // DOSBox opens it. The user's configuration keeps its own window size and output where it sets them.
  std::optional<pc::ChildPlace> place;
  // When set, gets the text screen DOSBox left at the end of the session (CP437, rows ending CR LF, as
  // headless runs write it to the console), in the window too.
  std::string* leftScreen = nullptr;
  // The sandbox DOSBox runs in: its program, and whether a start without one is allowed. The drives,
  // the session's folders and the user's configuration are bound by the session itself; the display
  // and sound are shown unless headless.
  SandboxSpec sandbox;
};

// What the session starts from: the PC's drives and current directories are read from `pc`.
struct SessionRequest {
  std::vector<std::string> lines;        // batch lines, CP437, run as written
  bool echo = false;                     // the echo state the lines start with
  std::vector<std::string> environment;  // "NAME=value": the machine's variables, set before the lines
  // The DOS shell handed over: with a window DOSBox's own prompt follows the lines (in the directory
  // they leave) until EXIT is typed there; headless, the lines are all it runs.
  bool shell = false;
};

enum class SessionOutcome {
  Ran,         // DOSBox ran the lines and ended
  NoDosBox,    // the DOSBox program is not there
  NoWine,      // the Wine program is not there (machine/wine_session.h)
  NotStarted,  // something of ours failed (temporary files, the process)
  Refused,     // no sandbox can be made; the reason is in `why`
};

// Runs the lines in one DOSBox process and waits for it to end. `write` gets console text (CP437);
// `idle` is called while DOSBox runs (the machine's backend keeps polling) and may throw, which ends
// DOSBox and passes the exception on. DOSBox runs in the sandbox, with secure mode switched on after our
// mounts, so that a program can mount nothing further. `why` gets the sandbox's refusal or note (CP437).
SessionOutcome RunDosBoxSession(pc::Pc& pc, const DosBoxSettings& settings, const SessionRequest& request,
                                const std::function<void(std::string_view)>& write,
                                const std::function<void()>& idle, std::string& why);

// A drive letter that no mapped drive uses, from Y: down, for a session's own files; 0 for none.
char FreeDriveLetter(const pc::Dos& dos);

// --- The pure parts, exposed for tests ---------------------------------------------------------------

// DOSBox's own primary configuration of this user: the newest ~/.dosbox/dosbox-*.conf, else
// $XDG_CONFIG_HOME/dosbox/dosbox*.conf. Nothing when there is none.
std::optional<std::filesystem::path> DefaultDosBoxConfig(const std::filesystem::path& home,
                                                         const std::filesystem::path& xdgConfigHome);

// Whether a DOSBox configuration text chooses a keyboard layout itself ([dos] keyboardlayout, other than
// "auto", which DOSBox only resolves on Windows).
bool ConfigSetsKeyboardLayout(std::string_view configText);

// Whether a DOSBox configuration text sets `key` of `[section]` (both lower case) to a value other than
// DOSBox's default `dosboxDefault`: DOSBox writes every key with its default into the configuration it
// makes for a user, so only another value is the user's own choice. The last setting counts.
bool ConfigSetsOwnValue(std::string_view configText, std::string_view section, std::string_view key,
                        std::string_view dosboxDefault);

// The DOSBox keyboard layout that matches the desktop: the XKB layout (XKB_DEFAULT_LAYOUT, else the
// system keyboard's XKBLAYOUT), else the country of the locale (LC_ALL, LC_CTYPE, LANG). `getenv` reads
// the environment, `systemKeyboard` is the text of /etc/default/keyboard (or empty). Empty for a US or
// unknown layout.
std::string DesktopKeyboardLayout(const std::function<const char*(const char*)>& getenv,
                                  std::string_view systemKeyboard);

// One mapped drive as DOSBox mounts it.
struct SessionDrive {
  char letter = 'C';
  std::filesystem::path host;  // host directory or image file
  bool image = false;
  bool cdrom = false;
  std::string currentDirectory;  // "\" or "\SPIELE" (CP437)
};

// Everything our part of DOSBox's configuration is made from.
struct SessionPlan {
  std::vector<SessionDrive> drives;
  char currentDrive = 'C';
  char sessionDrive = 'Y';  // where the session's own files are mounted
  std::filesystem::path sessionDirectory;
  std::vector<std::string> extraAutoexec;
  bool headless = false;
  bool fullScreen = false;
  std::string keyboardLayout;  // set when the user's configuration sets none; loaded with code page 437
  bool shell = false;          // DOSBox's prompt after the session batch (SessionRequest::shell)
  // DOSBox's window at this size (its place goes into DOSBox's environment), through an output that
  // scales, each where the user's configuration does not set its own.
  std::optional<pc::ChildPlace> place;
  bool userWindowSize = false;
  bool userOutput = false;
  // The text screen is written into the session folder at the end (always headless).
  bool captureScreen = false;
};

// A host folder or image that a `mount` or `imgmount` line of the [autoexec] of a DOSBox configuration
// names: a folder mounted as a plain drive is writable, as a CD-ROM drive read-only, images read-only.
struct UserMount {
  std::filesystem::path path;
  bool writable = false;
  bool fromHome = false;  // written with "~", which DOSBox expands with HOME
};
// The user's own mounts, bound in DOSBox's sandbox as written (the configuration is the user's choice):
// "~" and "~/..." are taken from `home` as DOSBox takes them from HOME; a relative path (DOSBox's
// working folder, which is bound) or a DOS path is left out, and so is an unmount (-u).
std::vector<UserMount> UserMounts(std::string_view configText, const std::filesystem::path& home);

// Our configuration layer: [sdl] and the [autoexec] that mounts the drives (echo off, their messages to
// NUL), loads the keyboard layout with code page 437 (KEYB's code page, not the layout's default, which
// is 858 for most of Europe), goes to the current directories, switches to secure mode, runs the session
// batch and ends DOSBox (or, for the DOS shell with a window, leaves the user at DOSBox's prompt).
std::string SessionConfig(const SessionPlan& plan);

// The session batch file: the machine's variables set (PATH keeps DOSBox's Z:\ for its own commands and
// no empty element, COMSPEC stays DOSBox's), then the lines as written, after ECHO OFF when echo is off; a
// line whose command is the machine's shell (COMMAND, COMMAND.COM, its COMSPEC path) runs DOSBox's shell
// (%COMSPEC%) instead.
std::string SessionBatch(const SessionRequest& request);

// What DOSBox shows when the DOS shell has been handed over to it (CP437).
inline constexpr std::string_view kShellHandOver =
    "Die DOS-Shell läuft jetzt in DOSBox weiter; mit EXIT geht es zurück."_cp;

// A batch line as DOSBox must run it to write what MS-DOS writes. DOSBox's ECHO drops the blanks before
// a redirection (ECHO X > F.TXT writes "X" and CR LF; MS-DOS keeps "X "): such a line becomes a TYPE of a
// file on the session drive that holds the bytes MS-DOS writes, which the caller writes as `name` there.
// Nothing for every other line, and for one whose text DOSBox fills in itself (a %).
struct EchoFile {
  std::string line;   // the line DOSBox runs instead
  std::string bytes;  // what the file on the session drive holds
};
std::optional<EchoFile> EchoAsFile(std::string_view line, char sessionDrive, std::string_view name);

// Text that must stay as it is in a batch line (the machine's, DOSBox's and its [autoexec], which read
// %% as one % and a single one as the start of a variable): every % doubled.
std::string BatchLiteral(std::string_view text);

// SCRDUMP.COM, which writes DOSBox's text screen into a file at the end of a headless session.
std::string_view ScreenDumpProgram();

// The name of the session batch on the session drive, and of the text-screen capture.
inline constexpr std::string_view kSessionBatch = "SESSION.BAT";
inline constexpr std::string_view kScreenCapture = "SCREEN.TXT";

}  // namespace machine

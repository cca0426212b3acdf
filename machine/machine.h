// The PC's command interpreter stand-in: boots in a start directory, types the start command at its
// prompt, runs it, and after a program has ended runs whatever the program left in the BIOS keyboard
// buffer, as DOS would. When the launcher ends with nothing typed, the machine stops; when any other
// program does (the file manager, a program typed at the prompt), the machine offers its prompt.
//
// The interpreter (machine/interpreter/command_interpreter.h) keeps the environment; DOS programs and
// sessions get it, a second COMMAND.COM a copy. A host program's exit status becomes ERRORLEVEL, and its
// redirected output is written through DOS. DATE and TIME set the PC's clock only.
//
// Programs it runs: LUMIROAD.EXE (the launcher, where that file is present), COMMAND.COM (a second
// interactive command interpreter), host executables on a drive marked native (scripts and ELF files
// with an execute bit, started as host processes in a sandbox, in the host directory of the DOS current
// directory, their output written to the console; from any other drive they are refused with a
// message, as are scripts and ELF files on a disc image, known by their first bytes), and DOS programs
// (MZ files and .COM files) in DOSBox when it is there. A native drive is read-only to DOS, so that
// nothing written through DOS becomes a host program.
// What the launcher's RUN.BAT starts from a medium runs in one DOSBox session (machine/dosbox_session.h),
// or in one Wine session (machine/wine_session.h) where it starts a Windows program (an MZ file with a PE
// or NE header, machine/executable.h); a Windows program typed at the prompt or in a batch file the
// machine runs gets a Wine session of its own. At a prompt (the DOS shell, the machine's own), the first
// typed line that starts DOS work hands the rest of the shell session to one DOSBox (RunShellSession),
// whose EXIT ends the shell. A 64-bit Windows program, or a launch that starts DOS and
// Windows programs both, is refused with a message. A Wine session's ERRORLEVEL becomes the machine's.
// A program that cannot be started leaves its message on the text screen until a key is pressed (or ten
// seconds pass) before the launcher comes back; where nothing of a launch ran because the machine
// refused or could not start it, the launcher is told so (pc::Pc::launchStartedNothing), and does not
// log the launch as played.
// A DOS session that ends within three seconds of its start leaves DOSBox's last text screen on the
// machine's, held in the same way before the launcher comes back. In the window, DOSBox's window takes
// the display's place (pc::Backend::PlaceForChild) while the display's window is hidden.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "machine/dosbox_session.h"
#include "machine/interpreter/command_interpreter.h"
#include "machine/wine_session.h"
#include "platform/pc.h"

namespace machine {

class CommandInterpreter;

struct MachineConfig {
  std::string startDirectory = "C:\\";
  std::string command = "LUMIROAD.EXE";
  // The environment the machine's command interpreter starts with; a later entry of a name replaces an
  // earlier one. PATH is DOSBox's own, Z:\ (where its commands are), until it is set.
  std::vector<std::string> environment = DefaultMachineEnvironment();
  static std::vector<std::string> DefaultMachineEnvironment() {
    std::vector<std::string> environment = CommandInterpreter::DefaultEnvironment();
    environment.push_back("PATH=Z:\\");
    return environment;
  }
  // Runs the launcher (LUMIROAD.EXE) on the PC with the command line already set.
  std::function<void(pc::Pc&)> launcher;
  // How DOS programs run in DOSBox.
  DosBoxSettings dosbox;
  // How Windows programs run in Wine (its sandbox program and whether a start without one is allowed
  // are the two below, as for DOSBox).
  WineSettings wine;
  // Whether the display is full screen now (DOSBox follows it); unset: never.
  std::function<bool()> fullScreen;
  // Host programs and DOSBox run in a sandbox (machine/sandbox.h) made by this program (a name looked up
  // in PATH, or a path); where none can be made they are refused, unless unsandboxed runs are allowed.
  std::string sandbox = "bwrap";
  bool allowUnsandboxed = false;
  // When the launcher ends with nothing typed: stop the machine (true), or offer the prompt until EXIT.
  bool stopAfterLauncher = true;
  // Called once as the machine ends, after a normal end or when it is switched off (the window's close,
  // the time-out, a signal), with pc::Pc::launchStartedNothing set for the launch last handed over:
  // where the launcher's record of a run is still pending, that run ends here.
  std::function<void(pc::Pc&)> ended;
};

class Machine {
 public:
  Machine(pc::Pc& pc, MachineConfig config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs until the launcher ends with nothing typed, EXIT is typed at the machine's own prompt, or the
  // machine is switched off. Returns the host exit status (0 for a normal stop).
  int Run();

  // Runs one command line typed at the prompt (CP437), in the current directory.
  void Execute(const std::string& line);
  // The prompt as the machine's interpreter shows it (PROMPT; current drive and directory and ">").
  std::string Prompt();

  // Runs a program file that the interpreter found, with the interpreter's environment and the line's
  // redirection; false when it is nothing this PC can run.
  bool RunProgram(std::string_view path, std::string_view tail, const ProgramStart& start = {});

  // What a program file is to this PC.
  enum class ProgramKind { Launcher, Shell, Host, Dos, Windows, Windows64, None };
  ProgramKind Classify(std::string_view path) const;

 private:
  class Host;

  void RunLauncher(const std::string& arguments);
  // A second interpreter with a copy of the caller's environment, as COMMAND.COM gets it.
  void RunShell(std::string_view tail, const std::vector<std::string>& environment);
  // Its output goes to the console, or through DOS to the file it is redirected to.
  void RunHostProgram(const std::filesystem::path& file, std::string_view tail, const ProgramStart& start);
  void RunDosProgram(std::string_view path, std::string_view tail, const ProgramStart& start);
  // Runs batch lines in one DOSBox session with the environment given; false when DOSBox is not there.
  // `shell`: the DOS shell handed over (SessionRequest::shell).
  bool RunDosSession(const std::vector<std::string>& lines, bool echo,
                     const std::vector<std::string>& environment, bool shell = false);
  // The DOS shell from its first line of DOS work on, in one DOSBox session: with a window the user goes
  // on at DOSBox's prompt; headless, the lines typed up to EXIT are the session's batch lines (a headless
  // DOSBox has no keyboard). False when DOSBox is not there.
  bool RunShellSession(const std::string& line, const ProgramStart& start);
  // A Windows program on its own, as RunDosProgram for DOS programs.
  void RunWindowsProgram(std::string_view path, std::string_view tail, const ProgramStart& start);
  // Runs batch lines in one Wine session for the Windows program given (its full DOS path); its
  // ERRORLEVEL becomes the machine's. Where Wine is not there, says so.
  void RunWine(const std::vector<std::string>& lines, bool echo, const std::vector<std::string>& environment,
               const std::string& windowsProgram);
  // Runs the lines of a launch in the session that what they start needs (start.work): Wine for Windows
  // programs, DOSBox otherwise; refused with a message for a 64-bit Windows program and for DOS and
  // Windows programs together. False when DOSBox is not there.
  bool RunSession(const std::vector<std::string>& lines, bool echo, const ProgramStart& start);
  // A start that the machine refused or could not make: its message is on the screen, held until read.
  void Refused(std::string_view cp437);
  // Tells config_.ended that the machine ends; returns `status`.
  int Ended(int status);
  // Shows a message on the text screen and waits for a key, at most 10 seconds.
  void Notice(std::string_view cp437);
  // Keeps a failure message on the screen until a key is pressed or ten seconds pass.
  void HoldFailureMessage();
  // Called every few milliseconds while a host program or DOSBox runs.
  void WhileChildRuns();
  // After a child of WhileChildRuns has ended: the window takes the keyboard back.
  void ChildEnded();
  // After a DOS session that started at `startedMs` and left `leftScreen` (CP437): where it ended within
  // three seconds, as a program does that prints an error and ends at once, its last screen stays on the
  // text screen and is held there as a failure message is, until a key or ten seconds pass.
  void KeepShortSessionScreen(std::int64_t startedMs, const std::string& leftScreen);
  // Takes a typed line from the keyboard buffer (up to CR); false when nothing is typed.
  bool TakeTypedLine(std::string& line);
  void Write(std::string_view cp437);

  pc::Pc& pc_;
  MachineConfig config_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<CommandInterpreter> interpreter_;
  bool lastWasLauncher_ = false;
  bool failureShown_ = false;
  // Since the launcher ended last: whether a program ran, and whether a start was refused or failed.
  bool launchRan_ = false;
  bool launchRefused_ = false;
  int shellDepth_ = 0;
  int exitStatus_ = 0;  // of the program run last, for ERRORLEVEL
  // Whether the screen has said that the display could not be restricted (once per session).
  bool displayNoted_ = false;
  bool childRuns_ = false;     // the backend was told that a child runs
  bool childInPlace_ = false;  // the child's window takes the display's place (a DOS session in the window)
};

}  // namespace machine

// The command interpreter of the PC: command lines typed at the prompt or read from batch files, its
// internal commands (ECHO, REM, CLS, CD, drive changes, CALL, PAUSE, EXIT, DIR, TYPE, VER) and the
// search for programs and batch files. It works over a small interface to the PC, so that it can be
// tested from memory; running a program is the host's business.
//
// In the launcher's RUN.BAT, the lines from the first one that starts DOS work up to the launcher's
// return lines run as one DOS session (the host's DOSBox), so that they run as on one PC; the return
// lines run here again. EXIT ends the batch file it stands in (its caller goes on), or, typed at the
// prompt, the prompt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"

namespace machine {

// What the interpreter needs from the PC. Texts and paths are CP437.
class CommandHost {
 public:
  virtual ~CommandHost() = default;
  // Console output; lines end in CR LF.
  virtual void Write(std::string_view text) = 0;
  virtual void ClearScreen() = 0;
  // Waits for a key and returns its character (0 for an extended key, whose scan code follows).
  virtual std::uint8_t ReadKey() = 0;

  virtual char CurrentDrive() = 0;
  // "C:\", "C:\SPIELE".
  virtual std::string CurrentDirectory(char drive) = 0;
  virtual bool HasDrive(char drive) = 0;
  // As DOS's ChDir: a path, "\", "..", or a bare drive "D:" that only makes the drive current.
  virtual bool ChangeDirectory(std::string_view path) = 0;
  virtual bool IsFile(std::string_view path) = 0;
  virtual bool IsDirectory(std::string_view path) = 0;
  // The whole file, or nothing when it cannot be read.
  virtual std::optional<std::string> ReadFile(std::string_view path) = 0;
  // The entries matching a pattern ("*.*", "SPIELE\*.*"), directories included; nothing when the
  // directory does not exist.
  virtual std::optional<std::vector<pc::DirEntry>> List(std::string_view pattern) = 0;
  // Runs a program file (not a batch file) with its command tail (the bytes after the name, leading
  // blank included). False when the file is nothing this PC can run.
  virtual bool RunProgram(std::string_view path, std::string_view tail) = 0;
  // Whether a program file is a DOS program (one that runs in DOSBox rather than in the machine).
  virtual bool IsDosProgram(std::string_view path) {
    (void)path;
    return false;
  }
  // Runs batch lines as written in one DOS session, starting with the echo state given, and returns
  // when it has ended. False when no session can be had; the interpreter then runs the lines itself.
  virtual bool RunDosSession(const std::vector<std::string>& lines, bool echo) {
    (void)lines, (void)echo;
    return false;
  }
  // A program could not be started; its message is on the screen.
  virtual void StartFailed() {}
  // Called before every line the interpreter runs, so that the host can keep up with its own events
  // (a window that is closed, redrawn) while batch files run; may throw to switch everything off.
  virtual void Idle() {}
};

// The line at which a batch file's return to the launcher begins: a batch file that ends by starting
// LUMIROAD.EXE, after "@ECHO OFF" and the lines that go back to the launcher's directory, as the
// launcher writes RUN.BAT. Nothing for any other batch file.
std::optional<std::size_t> LauncherReturnStart(const std::vector<std::string>& lines);

// The messages of the interpreter.
inline constexpr std::string_view kBadCommand = "Befehl oder Dateiname nicht gefunden.";
inline constexpr std::string_view kBadDrive = "Ungültige Laufwerksangabe"_cp;
inline constexpr std::string_view kBadDirectory = "Ungültiges Verzeichnis"_cp;
inline constexpr std::string_view kFileNotFound = "Datei nicht gefunden";
inline constexpr std::string_view kNestedTooDeep = "Zu viele verschachtelte Batch-Aufrufe";
// How many batch files may run inside each other (through CALL); one more is refused with kNestedTooDeep.
inline constexpr std::size_t kMaxBatchNesting = 32;

// One command line taken apart: the command word (as typed) and the tail after it.
struct CommandLine {
  std::string name;
  std::string tail;
};
// The command word ends at a blank, a tab, '/' or the end; an internal command also at '.' or '\'
// ("ECHO.", "CD\", "CD..").
CommandLine SplitCommand(std::string_view line);

class CommandInterpreter {
 public:
  explicit CommandInterpreter(CommandHost& host) : host_(host) {}

  // Runs one line typed at the prompt; a batch file it names runs to its end (and every batch it calls).
  void Execute(std::string_view line);
  // The interactive prompt: reads lines from the keyboard with Backspace editing and runs them, until EXIT.
  void Interactive();
  // "C:\SPIELE>".
  std::string Prompt();

  bool Echo() const { return echo_; }
  bool ExitRequested() const { return exit_; }

 private:
  struct Frame {
    std::vector<std::string> lines;
    std::size_t next = 0;
    // For the launcher's RUN.BAT typed at the prompt: where its return to the launcher begins. The lines
    // before it that start DOS work run in one DOS session.
    std::size_t returnStart = 0;
  };

  void RunFrames(std::size_t base);
  void ExecuteBatchLine(std::string_view line);
  // Runs one command; `call` when it came through CALL, `fromBatch` when a batch line holds it.
  void Dispatch(std::string_view line, bool call, bool fromBatch);
  bool Internal(const std::string& upperName, std::string_view tail, bool fromBatch);
  void RunFile(std::string_view name, std::string_view tail, bool call, bool fromBatch);
  std::optional<std::string> FindExecutable(std::string_view name);
  // Whether a line starts DOS work: a DOS program, a batch file that does, a command only DOS has, or
  // a form the machine does not speak (variables, redirection). `depth` bounds the look into batch files.
  bool StartsDosWork(std::string_view line, int depth);
  bool BatchStartsDosWork(const std::string& path, int depth);
  std::string ReadLine();

  void Line(std::string_view text);
  void EchoCommand(std::string_view tail);
  void ChangeDirectoryCommand(std::string_view tail);
  void DirCommand(std::string_view tail);
  void TypeCommand(std::string_view tail);

  CommandHost& host_;
  std::vector<Frame> frames_;
  bool echo_ = true;
  bool exit_ = false;
};

// A batch file's lines: CR LF, LF or CR ends a line, a Ctrl-Z ends the file.
std::vector<std::string> SplitBatchLines(std::string_view text);

}  // namespace machine

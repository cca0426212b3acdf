// The command interpreter of the PC: command lines typed at the prompt or read from batch files, its
// internal commands (ECHO, REM, CLS, CD, drive changes, CALL, PAUSE, EXIT, DIR, TYPE, VER) and the
// search for programs and batch files. It works over a small interface to the PC, so that it can be
// tested from memory; running a program is the host's business.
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
  // Called before every line the interpreter runs, so that the host can keep up with its own events
  // (a window that is closed, redrawn) while batch files run; may throw to switch everything off.
  virtual void Idle() {}
};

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
  };

  void RunFrames(std::size_t base);
  void ExecuteBatchLine(std::string_view line);
  // Runs one command; `call` when it came through CALL, `fromBatch` when a batch line holds it.
  void Dispatch(std::string_view line, bool call, bool fromBatch);
  bool Internal(const std::string& upperName, std::string_view tail, bool fromBatch);
  void RunFile(std::string_view name, std::string_view tail, bool call, bool fromBatch);
  std::optional<std::string> FindExecutable(std::string_view name);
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

// What the command interpreter needs from the PC (CommandHost), and the records it hands over: where a
// command's input and output go, what a program or a DOS session starts with, a drive's volume, a
// batch file read line by line.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/pc.h"

namespace machine {

// Where a command's standard input and output go, as its line's <, > and >> say: DOS paths ("NUL"
// included), empty for the keyboard and the console.
struct Redirection {
  std::string input;
  std::string output;
  bool append = false;
};

// What a program file is to a DOS session: nothing of one (the machine runs it), a DOS program, a
// Windows program, a 64-bit Windows program.
enum class SessionProgram { None, Dos, Windows, Windows64 };

// What the DOS work of batch lines starts, as the look-ahead at their start finds it. The programs are
// full DOS paths (CP437), the first one of each kind.
struct DosWork {
  bool commands = false;  // a command only DOSBox has, a pipe, or a line the look-ahead cannot know
  std::string dosProgram;
  std::string windowsProgram;
  std::string windows64Program;
  bool Any() const {
    return commands || !dosProgram.empty() || !windowsProgram.empty() || !windows64Program.empty();
  }
  void Add(const DosWork& other) {
    commands = commands || other.commands;
    for (auto [mine, theirs] :
         {std::pair{&dosProgram, &other.dosProgram}, std::pair{&windowsProgram, &other.windowsProgram},
          std::pair{&windows64Program, &other.windows64Program}})
      if (mine->empty()) *mine = *theirs;
  }
};

// What a program or a DOS session starts with beside its command line.
struct ProgramStart {
  std::vector<std::string> environment;  // "NAME=value", CP437
  Redirection redirection;
  // For a DOS session: what its lines start.
  DosWork work;
};

// A drive's volume as DIR and VOL show it.
struct VolumeInfo {
  std::string label;  // empty: none
  std::uint32_t serial = 0;
  std::uint64_t freeBytes = 0;
};

// A batch file read line by line, as DOS reads it: CR LF, LF or CR ends a line, a Ctrl-Z ends the file,
// and a line is kept whole however long it is.
class BatchLines {
 public:
  virtual ~BatchLines() = default;
  // The next line without its end, valid until the next call; nothing at the end of the file.
  virtual std::optional<std::string_view> NextView() = 0;
  // The same, kept.
  std::optional<std::string> Next() {
    auto line = NextView();
    if (!line) return std::nullopt;
    return std::string(*line);
  }
};

// Batch lines over a reader of bytes: `read` fills up to `size` bytes and returns how many, 0 at the end.
// Only a block of the file is held at a time.
std::unique_ptr<BatchLines> ReadBatchLines(std::function<std::size_t(char* buffer, std::size_t size)> read);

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
  // A batch file opened to be read line by line, or nothing when it cannot be read. This one reads it
  // whole (ReadFile); a host over files reads it block by block as its lines are taken.
  virtual std::unique_ptr<BatchLines> OpenBatch(std::string_view path);
  // The entries matching a pattern ("*.*", "SPIELE\*.*"), directories included; nothing when the
  // directory does not exist.
  virtual std::optional<std::vector<pc::DirEntry>> List(std::string_view pattern) = 0;
  // Whether a program file is a DOS program (one that runs in DOSBox rather than in the machine).
  virtual bool IsDosProgram(std::string_view path) {
    (void)path;
    return false;
  }
  // What a program file starts in a DOS session; by default a DOS program where IsDosProgram says so.
  virtual SessionProgram SessionProgramOf(std::string_view path) {
    return IsDosProgram(path) ? SessionProgram::Dos : SessionProgram::None;
  }
  // A program could not be started; its message is on the screen.
  virtual void StartFailed() {}
  // Called before every line the interpreter runs, so that the host can keep up with its own events
  // (a window that is closed, redrawn) while batch files run; may throw to switch everything off.
  virtual void Idle() {}

  // Runs a program file (not a batch file) with its command tail (the bytes after the name, leading
  // blank included), the interpreter's environment and the line's redirection. False when the file is
  // nothing this PC can run.
  virtual bool StartProgram(std::string_view path, std::string_view tail, const ProgramStart& start) = 0;
  // Runs batch lines as written in one DOS session, starting with the echo state given, the
  // interpreter's environment and what the look-ahead found the lines start (start.work), and returns
  // when it has ended; its ExitStatus is the session's. False when no session can be had; the
  // interpreter then runs the lines itself.
  virtual bool StartDosSession(const std::vector<std::string>& lines, bool echo, const ProgramStart& start) {
    (void)lines, (void)echo, (void)start;
    return false;
  }
  // The DOS shell handed over: a line typed at the prompt that starts DOS work (start.work), and with it
  // the rest of the shell session, runs in one DOS session. True when it ran; the prompt then ends as
  // after EXIT. False when no session can be had; the interpreter then runs the line itself.
  virtual bool StartShellSession(const std::string& line, const ProgramStart& start) {
    (void)line, (void)start;
    return false;
  }
  // The exit status of the program run last (ERRORLEVEL); 0 where it is not known.
  virtual int ExitStatus() { return 0; }

  // Writes: false when DOS refuses (a read-only drive, a missing directory, an existing target).
  virtual bool WriteFile(std::string_view path, std::string_view bytes, bool append) {
    (void)path, (void)bytes, (void)append;
    return false;
  }
  virtual bool MakeDirectory(std::string_view path) {
    (void)path;
    return false;
  }
  virtual bool RemoveDirectory(std::string_view path) {
    (void)path;
    return false;
  }
  virtual bool Erase(std::string_view path) {
    (void)path;
    return false;
  }
  virtual bool Rename(std::string_view from, std::string_view to) {
    (void)from, (void)to;
    return false;
  }
  // A DOS path made absolute ("C:\SPIELE\X.TXT"), or nothing when it names no drive.
  virtual std::optional<std::string> FullPath(std::string_view path) { return std::string(path); }
  virtual VolumeInfo Volume(char drive) {
    (void)drive;
    return {};
  }

  // The machine's clock, which DATE and TIME show and set (never the host's).
  virtual pc::Date Today() { return {}; }
  virtual pc::TimeOfDay Now() { return {}; }
  virtual bool SetDate(int year, int month, int day) {
    (void)year, (void)month, (void)day;
    return false;
  }
  virtual bool SetTime(const pc::TimeOfDay& time) {
    (void)time;
    return false;
  }
};

}  // namespace machine

// The command interpreter of the PC, speaking what the DOS prompt of MS-DOS 6.22 speaks, with its German
// messages: command lines typed at the prompt or read from batch files; the internal commands DIR (/W /P
// /B /S /A /O), CD, MD, RD, COPY (+, CON, /A /B, /Y /-Y), DEL (with its question for all files), REN,
// TYPE, VOL, SET, PATH, PROMPT, VER, CLS, ECHO, DATE, TIME, EXIT and drive changes; the batch language
// (%0-%9, SHIFT, %VAR%, IF [NOT] EXIST/ERRORLEVEL/==, GOTO, FOR, CALL, PAUSE, REM, @, ECHO ON/OFF);
// redirection with >, >>, < and NUL; device names as devices (CON the console; NUL, PRN, AUX, CLOCK$,
// COM1-COM4 and LPT1-LPT3 acting as NUL); the search for programs along PATH (.COM, .EXE, .BAT). It keeps the
// environment and the errorlevel of the last program. It works over a small interface to the PC, so that
// it can be tested from memory; files, programs and the clock are the host's business (the machine's host
// writes through the DOS layer only). Batch files are read line by line as they run, as DOS reads them.
//
// In the launcher's RUN.BAT that starts DOS work (a DOS program, a batch file that does, COMMAND /C of
// one, or a command only DOSBox has), all lines before the launcher's return lines, its header included,
// run as one session of the host's DOSBox that starts with the machine's environment, so that they run as
// on one PC; where they start a Windows program or a program the machine runs itself (a host program),
// the lines from the first one that starts DOS work run in one session (Wine's for a Windows program),
// those before it here. The return lines run here again. COMMAND, COMMAND.COM and the COMSPEC path run
// the machine's own shell (a second interpreter) where no file of that name is found. EXIT ends the batch
// file it stands in (its caller goes on), or, typed at the prompt, the prompt.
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
  // Runs a program file (not a batch file) with its command tail (the bytes after the name, leading
  // blank included). False when the file is nothing this PC can run.
  virtual bool RunProgram(std::string_view path, std::string_view tail) = 0;
  // Whether a program file is a DOS program (one that runs in DOSBox rather than in the machine).
  virtual bool IsDosProgram(std::string_view path) {
    (void)path;
    return false;
  }
  // What a program file starts in a DOS session; by default a DOS program where IsDosProgram says so.
  virtual SessionProgram SessionProgramOf(std::string_view path) {
    return IsDosProgram(path) ? SessionProgram::Dos : SessionProgram::None;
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

  // Runs a program file as RunProgram does, with the interpreter's environment and the line's redirection.
  virtual bool StartProgram(std::string_view path, std::string_view tail, const ProgramStart& start) {
    (void)start;
    return RunProgram(path, tail);
  }
  // Runs batch lines in one DOS session as RunDosSession does, with the interpreter's environment and
  // what the look-ahead found the lines start (start.work). Its ExitStatus is the session's.
  virtual bool StartDosSession(const std::vector<std::string>& lines, bool echo, const ProgramStart& start) {
    (void)start;
    return RunDosSession(lines, echo);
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
inline constexpr std::string_view kAccessDenied = "Zugriff verweigert";
inline constexpr std::string_view kSyntaxError = "Syntaxfehler";
inline constexpr std::string_view kParameterMissing = "Erforderlicher Parameter fehlt";
inline constexpr std::string_view kPressAnyKey = "Eine beliebige Taste drücken . . ."_cp;
inline constexpr std::string_view kDeleteAllQuestion =
    "Alle Dateien im Verzeichnis werden gelöscht!\r\nSind Sie sicher (J/N)?"_cp;

// One command line taken apart: the command word (as typed) and the tail after it.
struct CommandLine {
  std::string name;
  std::string tail;
};
// The command word ends at a blank, a tab, '/' or the end; an internal command also at '.', '\' or '+'
// ("ECHO.", "CD\", "CD..").
CommandLine SplitCommand(std::string_view line);

class CommandInterpreter {
 public:
  // The environment a PC starts with.
  static std::vector<std::string> DefaultEnvironment() { return {"COMSPEC=C:\\COMMAND.COM"}; }

  explicit CommandInterpreter(CommandHost& host, std::vector<std::string> environment = DefaultEnvironment())
      : host_(host), environment_(std::move(environment)) {}

  // Runs one line typed at the prompt; a batch file it names runs to its end (and every batch it calls).
  void Execute(std::string_view line);
  // The interactive prompt: reads lines from the keyboard with Backspace editing and runs them, until EXIT.
  // The first line that starts DOS work (a DOS program, a batch file that starts one, a command only
  // DOSBox has) hands the rest of the session to the host's DOS session (StartShellSession).
  void Interactive();
  // The prompt as PROMPT says ($P$G when it is not set): "C:\SPIELE>".
  std::string Prompt();

  bool Echo() const { return echo_; }
  bool ExitRequested() const { return exit_; }
  int Errorlevel() const { return errorlevel_; }
  // "NAME=value" entries, names in upper case, in the order they were set.
  const std::vector<std::string>& Environment() const { return environment_; }
  // A variable's value; nothing when it is not set.
  std::optional<std::string> Variable(std::string_view name) const;

 private:
  struct Frame {
    // The batch file as it was found, read line by line from `lines`; GOTO reads it again from its start.
    std::string path;
    std::unique_ptr<BatchLines> lines;
    // Lines read ahead for a DOS session that could not be had: they run here first.
    std::deque<std::string> ahead;
    std::size_t next = 0;  // the number of the line read next
    bool ended = false;    // by EXIT, by a missing label, or at the end of the file
    // For the launcher's RUN.BAT typed at the prompt: where its return to the launcher begins. The lines
    // before it that start DOS work run in one DOS session.
    std::size_t returnStart = 0;
    // %0 (the name as called) and the parameters; SHIFT moves `shift` on.
    std::vector<std::string> arguments;
    std::size_t shift = 0;
  };

  void RunFrames(std::size_t base);
  // The launcher's RUN.BAT, at its first line: where its lines up to the return lines start DOS work and
  // no Windows or host program, all of them (its header included) run in one DOS session, so that a
  // label anywhere in them can be jumped to and all their text is on one screen. False where they run
  // here line by line (no DOS work, a Windows or host program, no session to be had); the frame then
  // goes on at `first`.
  bool RunLaunchSession(Frame& frame, const std::string& first);
  // A command word that names the machine's shell though no file of that name is found: COMMAND,
  // COMMAND.COM or the COMSPEC path itself. The COMSPEC path, or nothing.
  std::optional<std::string> ShellNamed(std::string_view name) const;
  // The frame's next line; nothing at its end.
  static std::optional<std::string> NextLine(Frame& frame);
  // For the launcher's RUN.BAT: the line at which its return to the launcher begins (0 for none).
  std::size_t ReturnStartOf(const std::string& path);
  void ExecuteBatchLine(std::string_view line);
  // Runs one command; `call` when it came through CALL, `fromBatch` when a batch line holds it.
  void Dispatch(std::string_view line, bool call, bool fromBatch);
  // The command after redirection is taken out.
  void DispatchCommand(std::string_view line, bool call, bool fromBatch);
  bool Internal(const std::string& upperName, std::string_view tail, bool call, bool fromBatch);
  void RunFile(std::string_view name, std::string_view tail, bool call, bool fromBatch);
  std::optional<std::string> FindExecutable(std::string_view name);
  std::optional<std::string> FindIn(const std::string& base);
  // Whether a line (its variables filled in) starts DOS work: a DOS or Windows program, a batch file that
  // does, or a command only DOSBox has; what it starts is added to look.work. `level` is how many batch
  // files the line runs inside; a batch file it names runs one deeper, and one deeper than
  // kMaxBatchNesting is refused by the machine (no DOS work).
  struct LookAhead;
  bool StartsDosWork(std::string_view line, std::size_t level, bool inFor, LookAhead& look);
  // A CD in the lines looked into: where it leads, when that is a directory on the current drive.
  void LookChangeDirectory(std::string_view target, LookAhead& look);
  // A batch file called with `tail`, looked into line by line.
  bool BatchStartsDosWork(const std::string& path, std::string_view tail, std::size_t level, LookAhead& look);
  // A batch line with %0-%9 from `arguments` (from `shift` on), %VAR% from the environment and %% as %.
  std::string Expand(std::string_view line, const std::vector<std::string>& arguments,
                     std::size_t shift) const;
  std::string ReadLine();
  // Keys for questions and PAUSE: from the redirected input while there is one (nothing at its end),
  // else from the keyboard.
  std::optional<std::uint8_t> InputKey();
  // A line typed for DATE, TIME and the questions (echoed), without its CR; nothing at the end of input.
  std::optional<std::string> InputLine();
  // What is typed for CON as a source (COPY CON, TYPE CON), shown as it is typed: up to Ctrl-Z or F6.
  std::string ConsoleText();
  // Asks until J or N is answered; false for N or at the end of input.
  bool AskYesNo(std::string_view question);

  void Out(std::string_view text);
  // Writes what internal commands have written to a redirected output so far.
  void FlushCapture();
  void Line(std::string_view text);
  void SetVariable(std::string_view name, std::string_view value);
  ProgramStart Start(const Redirection& redirection) const;
  void EchoCommand(std::string_view tail);
  void ChangeDirectoryCommand(std::string_view tail);
  void DirCommand(std::string_view tail);
  void TypeCommand(std::string_view tail);
  void SetCommand(std::string_view tail);
  void PathCommand(std::string_view tail);
  void PromptCommand(std::string_view tail);
  void IfCommand(std::string_view tail, bool call, bool fromBatch);
  void GotoCommand(std::string_view tail, bool fromBatch);
  void ForCommand(std::string_view tail, bool call, bool fromBatch);
  void CopyCommand(std::string_view tail, bool fromBatch);
  void DelCommand(std::string_view tail);
  void RenCommand(std::string_view tail);
  void MdCommand(std::string_view tail);
  void RdCommand(std::string_view tail);
  void VolCommand(std::string_view tail);
  void DateCommand(std::string_view tail);
  void TimeCommand(std::string_view tail);
  void VolumeLines(char drive);
  bool Exists(std::string_view path);

  CommandHost& host_;
  std::vector<std::string> environment_;
  std::vector<Frame> frames_;
  bool echo_ = true;
  bool exit_ = false;
  bool inFor_ = false;
  int errorlevel_ = 0;
  // Output of the running command when it is redirected (or discarded, for NUL), and where it goes.
  std::string* capture_ = nullptr;
  Redirection redirection_;
  // The redirected input of the running command and how far it has been read.
  const std::string* input_ = nullptr;
  std::size_t inputAt_ = 0;
};

// Whether a DOS path names NUL or another device that acts as NUL on this PC (NUL.TXT, C:\SPIELE\NUL,
// PRN, LPT1:, AUX, COM1, CLOCK$: there is no printer and no serial line): what is written to it is
// discarded, and it gives no input. CON, the console, is not one of them.
bool IsNulDevice(std::string_view path);

// A batch file's lines: CR LF, LF or CR ends a line, a Ctrl-Z ends the file.
std::vector<std::string> SplitBatchLines(std::string_view text);

}  // namespace machine

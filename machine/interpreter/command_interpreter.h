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
//
// One class, its members in rooms of their own in machine/interpreter/: the line (command_line.cpp:
// redirection, expansion, dispatch), the console (console.cpp: output, redirected input, questions, the
// prompt's keyboard), the batch language (batch_language.cpp: frames, IF, GOTO, FOR, CALL, SHIFT, ECHO),
// the internal commands' table (command_table.cpp), the file commands (file_commands.cpp) with their
// switches (command_switches.cpp), the environment and the clock (environment_commands.cpp), the search
// for programs (program_search.cpp) and the hand-over to programs and DOS sessions (sessions.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/interpreter/command_host.h"
#include "machine/interpreter/command_table.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/pc.h"

namespace machine {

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
  // A line of the frame before its return lines (`index` its number) that starts DOS work: it and the
  // lines after it up to the return lines run in one DOS session. False where the line starts none, or
  // no session can be had (the lines read for it then run here, from the next one on).
  bool RunSessionFrom(Frame& frame, std::size_t index, const std::string& first);
  // Batch lines of the frame (the first one read last) to one DOS session that starts `work`. False when
  // no session can be had: the frame then runs them itself, the first one now, and its line number goes
  // on at `resume`.
  bool HandToSession(Frame& frame, const std::vector<std::string>& lines, DosWork work, std::size_t resume);
  // A line typed at the prompt that starts DOS work and no Windows program: it and the rest of the shell
  // session run in the host's DOS session. True when it ran there.
  bool RunShellSession(const std::string& line);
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
  // The program a looked-into line names: from the directory its CDs led to, else as the machine finds it.
  std::optional<std::string> LookFindProgram(const std::string& name, const LookAhead& look);
  // What a found program starts: a second shell's /C command, a batch file's lines, or the program.
  bool ProgramStartsDosWork(const std::string& path, std::string_view tail, std::size_t level, bool inFor,
                            LookAhead& look);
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
  // The internal commands, as the table of command_table.cpp calls them.
  friend std::span<const InternalCommand> InternalCommands();
  void CallCommand(std::string_view tail, bool fromBatch);
  void PauseCommand();
  void ExitCommand(bool fromBatch);
  void ShiftCommand(bool fromBatch);
  void VerCommand();
  void EchoCommand(std::string_view tail);
  void ChangeDirectoryCommand(std::string_view tail);
  // DIR's listing and COPY's files (dir_command.cpp, copy_command.cpp).
  struct DirListing;
  struct CopyJob;
  // The pattern DIR lists for its path: a directory's entries, NAME.* for a NAME without extension.
  std::string DirPattern(const std::string& arg);
  void DirCommand(std::string_view tail);
  void TypeCommand(std::string_view tail);
  // What one of the prompt's $ codes (in upper case) shows.
  std::string PromptCode(char code);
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
  // DATE and TIME: sets the clock from the tail, or shows `current` and asks until a valid answer or an
  // empty line.
  void SetClockCommand(std::string_view tail, const std::string& current, std::string_view question,
                       std::string_view invalid, const std::function<bool(std::string_view)>& set);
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

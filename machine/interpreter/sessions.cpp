// The hand-over to sessions: the look-ahead for DOS work and the lines given to one DOS or Wine session.
#include <array>
#include <cctype>
#include <map>
#include <utility>

#include "machine/interpreter/batch_language.h"
#include "machine/interpreter/command_interpreter.h"
#include "machine/interpreter/command_line.h"
#include "machine/interpreter/command_table.h"
#include "machine/interpreter/command_text.h"

namespace machine {

using namespace command_text;

namespace {

// Commands of DOS that the machine does not have and DOSBox's own (its drive Z: and its shell): a line
// with one of them is DOS work.
constexpr std::array<std::string_view, 21> kDosOnly = {
    "BREAK",  "CHCP",   "CTTY",  "LH",      "LOADHIGH", "MOUNT",  "IMGMOUNT",
    "CONFIG", "KEYB",   "MEM",   "LOADFIX", "RESCAN",   "BOOT",   "MIXER",
    "CHOICE", "ATTRIB", "SUBST", "INTRO",   "HELP",     "DELETE", "VERIFY"};
// How many batch lines one look-ahead reads at most (batch files that call each other with ever new
// parameters could make it endless); beyond that, the line is left to DOSBox's batch language.
constexpr std::size_t kMaxLookLines = std::size_t{1} << 20;

}  // namespace

std::optional<std::size_t> LauncherReturnStart(const std::vector<std::string>& lines) {
  if (lines.size() < 4) return std::nullopt;
  std::string last = Upper(TrimLeft(lines.back()));
  std::string_view restart = "@LUMIROAD.EXE";
  if (last.compare(0, restart.size(), restart) != 0) return std::nullopt;
  std::size_t start = lines.size() - 4;
  if (Upper(Trim(lines[start])) != "@ECHO OFF") return std::nullopt;
  return start;
}

// What one look-ahead has seen: the answers for the batch files it looked into (by how deep they run,
// their path and their parameters), so that batch files calling each other are read once per level, and
// how many lines it has read.
struct CommandInterpreter::LookAhead {
  std::map<std::string, DosWork> batches;
  std::size_t lines = 0;
  DosWork work;  // what the lines looked into start
  // The current directory as the lines looked into leave it (their drive changes and CDs on the current
  // drive), where they change it: program names are found from there.
  std::optional<std::string> directory;
  // Whether the lines start a program that the machine runs itself (a host program): such lines do not
  // go to a DOS session whole.
  bool machineProgram = false;
};

bool CommandInterpreter::RunSessionFrom(Frame& frame, std::size_t index, const std::string& first) {
  LookAhead look;
  if (!StartsDosWork(Expand(first, frame.arguments, frame.shift), frames_.size(), false, look)) return false;
  std::vector<std::string> session{first};
  while (frame.next < frame.returnStart)
    if (auto more = NextLine(frame)) {
      // What the session starts decides where it runs: the rest of its lines are looked into too.
      StartsDosWork(Expand(*more, frame.arguments, frame.shift), frames_.size(), false, look);
      session.push_back(std::move(*more));
    } else {
      break;
    }
  return HandToSession(frame, session, std::move(look.work), index + 1);
}

bool CommandInterpreter::HandToSession(Frame& frame, const std::vector<std::string>& lines, DosWork work,
                                       std::size_t resume) {
  ProgramStart start = Start({});
  start.work = std::move(work);
  if (host_.StartDosSession(lines, echo_, start)) {
    errorlevel_ = host_.ExitStatus();
    return true;
  }
  // No session: the lines read for it run here, the first one now, the rest as they were read.
  frame.ahead.insert(frame.ahead.begin(), lines.begin() + 1, lines.end());
  frame.next = resume;
  return false;
}

bool CommandInterpreter::RunShellSession(const std::string& line) {
  LookAhead look;
  if (!StartsDosWork(line, 0, false, look) || !look.work.windowsProgram.empty() ||
      !look.work.windows64Program.empty())
    return false;
  ProgramStart start = Start({});
  start.work = std::move(look.work);
  if (!host_.StartShellSession(line, start)) return false;
  errorlevel_ = host_.ExitStatus();
  return true;
}

bool CommandInterpreter::RunLaunchSession(Frame& frame, const std::string& first) {
  // Looked into from the file, so that lines without DOS work are not held: they run as they are read.
  LookAhead look;
  auto file = host_.OpenBatch(frame.path);
  if (!file) return false;
  for (std::size_t i = 0; i < frame.returnStart; ++i)
    if (auto line = file->NextView())
      StartsDosWork(Expand(*line, frame.arguments, frame.shift), frames_.size(), false, look);
    else
      break;
  const DosWork& work = look.work;
  if (!work.Any() || !work.windowsProgram.empty() || !work.windows64Program.empty() || look.machineProgram)
    return false;
  std::vector<std::string> lines{first};
  while (frame.next < frame.returnStart)
    if (auto more = NextLine(frame))
      lines.push_back(std::move(*more));
    else
      break;
  return HandToSession(frame, lines, std::move(look.work), 1);
}

std::size_t CommandInterpreter::ReturnStartOf(const std::string& path) {
  auto lines = host_.OpenBatch(path);
  if (!lines) return 0;
  std::array<std::string, 4> ring;  // the last four lines
  std::size_t count = 0;
  while (auto line = lines->NextView()) ring[count++ % 4].assign(*line);
  if (count < 4) return 0;
  std::vector<std::string> last;
  for (std::size_t i = count - 4; i < count; ++i) last.push_back(ring[i % 4]);
  return LauncherReturnStart(last) ? count - 4 : 0;
}

bool CommandInterpreter::StartsDosWork(std::string_view line, std::size_t level, bool inFor,
                                       LookAhead& look) {
  std::string_view rest = Trim(line);
  while (!rest.empty() && rest.front() == '@') rest = TrimLeft(rest.substr(1));
  if (rest.empty() || rest.front() == ':') return false;
  if (IsBareDrive(rest)) {
    const char drive = UpperChar(rest[0]);
    if (host_.HasDrive(drive)) look.directory = host_.CurrentDirectory(drive);
    return false;
  }
  auto other = [&] {
    look.work.commands = true;
    return true;
  };
  if (rest.find('|') != std::string_view::npos) return other();  // pipes are DOS's
  Redirection ignored;
  auto command = TakeRedirection(rest, ignored);
  if (!command) return false;  // the machine reports the syntax error
  CommandLine split = SplitCommand(*command);
  std::string upper = Upper(split.name);
  if (upper == "REM") return false;
  if (upper == "CALL") return StartsDosWork(split.tail, level, inFor, look);
  if (upper == "IF") {
    auto p = ParseIf(split.tail);
    return p && StartsDosWork(p->command, level, inFor, look);
  }
  if (upper == "FOR") {
    auto p = ParseFor(split.tail);
    if (!p || inFor) return false;  // the machine reports the error (FOR cannot be nested)
    bool dosWork = false;
    for (const std::string& item : p->items)
      dosWork = StartsDosWork(Substitute(p->command, p->variable, item), level, true, look) || dosWork;
    return dosWork;
  }
  if (upper == "CD" || upper == "CHDIR") {
    LookChangeDirectory(Trim(split.tail), look);
    return false;
  }
  if (FindInternal(upper)) return false;
  if (std::find(kDosOnly.begin(), kDosOnly.end(), upper) != kDosOnly.end()) return other();
  if (split.name.find('%') != std::string::npos) return other();  // a command the machine cannot know
  std::optional<std::string> path = LookFindProgram(split.name, look);
  if (!path) return false;  // the machine says that it is not found
  return ProgramStartsDosWork(*path, split.tail, level, inFor, look);
}

std::optional<std::string> CommandInterpreter::LookFindProgram(const std::string& name,
                                                               const LookAhead& look) {
  std::optional<std::string> path;
  if (look.directory && !name.empty()) {
    if (name.find_first_of("\\/:") == std::string::npos)
      path = FindExecutable(Join(*look.directory, name));
    else if (name.front() == '\\' || name.front() == '/')
      path = FindExecutable(look.directory->substr(0, 2) + name);
  }
  if (!path) path = FindExecutable(name);
  if (!path) path = ShellNamed(name);
  return path;
}

bool CommandInterpreter::ProgramStartsDosWork(const std::string& path, std::string_view tail,
                                              std::size_t level, bool inFor, LookAhead& look) {
  if (Upper(LastComponent(path)) == "COMMAND.COM") {
    // A second shell: what it runs with /C is looked into as CALL's command is, one level deeper.
    std::string_view rest = TrimLeft(tail);
    if (rest.size() < 2 || rest[0] != '/' || UpperChar(rest[1]) != 'C') return false;
    return StartsDosWork(rest.substr(2), level + 1, inFor, look);
  }
  if (Extension(path) == ".BAT") return BatchStartsDosWork(path, tail, level + 1, look);
  std::string* first = nullptr;
  switch (host_.SessionProgramOf(path)) {
    case SessionProgram::None:
      look.machineProgram = true;
      return false;
    case SessionProgram::Dos:
      first = &look.work.dosProgram;
      break;
    case SessionProgram::Windows:
      first = &look.work.windowsProgram;
      break;
    case SessionProgram::Windows64:
      first = &look.work.windows64Program;
      break;
  }
  if (first->empty()) *first = host_.FullPath(path).value_or(path);
  return true;
}

void CommandInterpreter::LookChangeDirectory(std::string_view target, LookAhead& look) {
  if (target.empty()) return;
  const std::string current = look.directory.value_or(host_.CurrentDirectory(host_.CurrentDrive()));
  std::string path;
  if (target.size() >= 2 && target[1] == ':') {
    // Another drive's directory does not change the current one; a drive-relative one is not followed.
    if (UpperChar(target[0]) != current[0] || target.size() < 3 || (target[2] != '\\' && target[2] != '/'))
      return;
    path = std::string(target);
  } else if (target.front() == '\\' || target.front() == '/') {
    path = current.substr(0, 2) + std::string(target);
  } else {
    path = Join(current, target);
  }
  auto full = host_.FullPath(path);
  if (full && host_.IsDirectory(*full)) look.directory = *full;
}

bool CommandInterpreter::BatchStartsDosWork(const std::string& path, std::string_view tail, std::size_t level,
                                            LookAhead& look) {
  // Nested deeper than CALL goes, the machine refuses the batch file with its message. (A batch file
  // named without CALL takes its caller's place; it counts as one deeper here all the same, so that
  // batch files that start each other in a ring are looked into only so far.)
  if (level > kMaxBatchNesting) return false;
  std::vector<std::string> arguments = Words(tail);
  std::string key = std::to_string(level) + '|' + look.directory.value_or("") + '|' + Upper(path);
  for (const std::string& a : arguments) key += '|' + a;
  if (auto seen = look.batches.find(key); seen != look.batches.end()) {
    look.work.Add(seen->second);
    return seen->second.Any();
  }
  arguments.insert(arguments.begin(), path);
  // What this batch file starts, apart from what the lines before it start.
  DosWork outer = std::exchange(look.work, DosWork{});
  if (auto lines = host_.OpenBatch(path)) {
    while (auto line = lines->NextView()) {
      // Too much to look through: DOSBox's batch language takes it.
      if (++look.lines > kMaxLookLines) {
        look.work.commands = true;
        break;
      }
      StartsDosWork(Expand(*line, arguments, 0), level, false, look);
    }
  }
  DosWork mine = std::exchange(look.work, std::move(outer));
  look.work.Add(mine);
  const bool dosWork = mine.Any();
  look.batches[key] = std::move(mine);
  return dosWork;
}

void CommandInterpreter::RunFile(std::string_view name, std::string_view tail, bool call, bool fromBatch) {
  auto path = FindExecutable(name);
  if (!path) path = ShellNamed(name);
  if (!path) {
    Line(kBadCommand);
    host_.StartFailed();
    return;
  }
  if (Extension(*path) == ".BAT") {
    auto lines = host_.OpenBatch(*path);
    if (!lines) {
      Line(kBadCommand);
      host_.StartFailed();
      return;
    }
    Frame frame;
    // Where it is, whatever directory is current when GOTO reads it again.
    frame.path = host_.FullPath(*path).value_or(*path);
    frame.lines = std::move(lines);
    frame.arguments = Words(tail);
    frame.arguments.insert(frame.arguments.begin(), std::string(name));
    // Typed at the prompt, the launcher's RUN.BAT hands its DOS work to one session.
    if (!fromBatch && frames_.empty()) frame.returnStart = ReturnStartOf(*path);
    // A batch file named inside a batch file without CALL takes the caller's place: the caller does
    // not go on afterwards.
    if (fromBatch && !call && !frames_.empty()) {
      frames_.back() = std::move(frame);
    } else if (frames_.size() >= kMaxBatchNesting) {
      Line(kNestedTooDeep);
    } else {
      frames_.push_back(std::move(frame));
    }
    return;
  }
  // What internal commands wrote to a redirected output comes before the program's own.
  FlushCapture();
  if (!host_.StartProgram(*path, tail, Start(redirection_))) {
    Line(kBadCommand);
    host_.StartFailed();
    return;
  }
  errorlevel_ = host_.ExitStatus();
}

}  // namespace machine

#include "machine/batch.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/cp437.h"

namespace machine {

namespace {

constexpr std::array<std::string_view, 11> kInternal = {"ECHO",  "REM",  "CLS", "CHDIR", "CD", "CALL",
                                                        "PAUSE", "EXIT", "DIR", "TYPE",  "VER"};
constexpr std::size_t kMaxTypedLine = 127;

// Commands of DOS (and of DOSBox's own drive Z:) that the machine does not have: a line with one of them
// is DOS work.
constexpr std::array<std::string_view, 34> kDosOnly = {
    "BREAK",  "CHCP",  "COPY",     "CTTY",    "DATE",   "DEL",    "ERASE",  "FOR",   "GOTO",
    "IF",     "LH",    "LOADHIGH", "MD",      "MKDIR",  "PATH",   "PROMPT", "RD",    "REN",
    "RENAME", "RMDIR", "SET",      "SHIFT",   "TIME",   "VERIFY", "VOL",    "MOUNT", "IMGMOUNT",
    "CONFIG", "KEYB",  "MEM",      "LOADFIX", "RESCAN", "BOOT",   "MIXER"};
// How deep StartsDosWork looks into batch files that call batch files.
constexpr int kMaxBatchLook = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "D:" alone.
bool IsBareDrive(std::string_view s) { return s.size() == 2 && IsDriveLetter(s[0]) && s[1] == ':'; }

// Whether the last component of a path has an extension.
bool HasExtension(std::string_view path) {
  std::size_t start = path.find_last_of("\\/:");
  std::string_view last = start == std::string_view::npos ? path : path.substr(start + 1);
  return last.find('.') != std::string_view::npos;
}

std::string Extension(std::string_view path) {
  if (!HasExtension(path)) return {};
  return pc::dospath::Upper(path.substr(path.rfind('.')));
}

std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

std::string PadLeft(std::string s, std::size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string PadRight(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

}  // namespace

CommandLine SplitCommand(std::string_view line) {
  line = TrimLeft(line);
  std::size_t end = line.find_first_of(" \t/");
  std::string_view word = line.substr(0, end);
  std::string upper = pc::dospath::Upper(word);
  for (std::string_view name : kInternal) {
    if (upper.compare(0, name.size(), name) != 0) continue;
    if (upper.size() == name.size() || upper[name.size()] == '.' || upper[name.size()] == '\\')
      return {std::string(word.substr(0, name.size())), std::string(line.substr(name.size()))};
  }
  return {std::string(word), end == std::string_view::npos ? std::string() : std::string(line.substr(end))};
}

std::vector<std::string> SplitBatchLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\x1A') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(current));
      current.clear();
      pending = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    current += c;
    pending = true;
  }
  if (pending) lines.push_back(std::move(current));
  return lines;
}

std::optional<std::size_t> LauncherReturnStart(const std::vector<std::string>& lines) {
  if (lines.size() < 4) return std::nullopt;
  std::string last = pc::dospath::Upper(TrimLeft(lines.back()));
  std::string_view restart = "@LUMIROAD.EXE";
  if (last.compare(0, restart.size(), restart) != 0) return std::nullopt;
  std::size_t start = lines.size() - 4;
  if (pc::dospath::Upper(Trim(lines[start])) != "@ECHO OFF") return std::nullopt;
  return start;
}

std::string CommandInterpreter::Prompt() { return host_.CurrentDirectory(host_.CurrentDrive()) + ">"; }

void CommandInterpreter::Line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  host_.Write(line);
}

void CommandInterpreter::Execute(std::string_view line) {
  exit_ = false;
  std::size_t base = frames_.size();
  Dispatch(line, false, false);
  RunFrames(base);
  // Back at the prompt, echo is on again.
  if (frames_.empty()) echo_ = true;
}

void CommandInterpreter::RunFrames(std::size_t base) {
  while (frames_.size() > base) {
    if (exit_) {
      frames_.resize(base);
      break;
    }
    Frame& frame = frames_.back();
    if (frame.next >= frame.lines.size()) {
      frames_.pop_back();
      continue;
    }
    std::size_t index = frame.next++;
    std::string line = frame.lines[index];
    host_.Idle();
    if (index < frame.returnStart && StartsDosWork(line, 0)) {
      std::vector<std::string> session(frame.lines.begin() + static_cast<std::ptrdiff_t>(index),
                                       frame.lines.begin() + static_cast<std::ptrdiff_t>(frame.returnStart));
      if (host_.RunDosSession(session, echo_)) {
        frame.next = frame.returnStart;
        continue;
      }
    }
    ExecuteBatchLine(line);
  }
}

void CommandInterpreter::ExecuteBatchLine(std::string_view line) {
  std::string_view rest = TrimLeft(line);
  if (rest.empty() || rest.front() == ':') return;  // empty lines and labels do nothing
  if (rest.front() == '@') {
    rest.remove_prefix(1);
  } else if (echo_) {
    Line(Prompt() + std::string(line));
  }
  Dispatch(rest, false, true);
}

void CommandInterpreter::Dispatch(std::string_view line, bool call, bool fromBatch) {
  line = TrimLeft(line);
  while (!line.empty() && line.front() == '@') line = TrimLeft(line.substr(1));
  if (line.empty() || line.front() == ':') return;
  std::string_view trimmed = Trim(line);
  if (IsBareDrive(trimmed)) {
    if (!host_.HasDrive(UpperChar(trimmed[0])) || !host_.ChangeDirectory(trimmed)) Line(kBadDrive);
    return;
  }
  CommandLine command = SplitCommand(line);
  std::string upper = pc::dospath::Upper(command.name);
  if (Internal(upper, command.tail, fromBatch)) return;
  RunFile(command.name, command.tail, call, fromBatch);
}

bool CommandInterpreter::Internal(const std::string& name, std::string_view tail, bool fromBatch) {
  if (name == "REM") return true;
  if (name == "ECHO") {
    EchoCommand(tail);
  } else if (name == "CLS") {
    host_.ClearScreen();
  } else if (name == "CD" || name == "CHDIR") {
    ChangeDirectoryCommand(tail);
  } else if (name == "CALL") {
    std::string_view target = TrimLeft(tail);
    if (!target.empty()) Dispatch(target, true, fromBatch);
  } else if (name == "PAUSE") {
    host_.Write("Eine beliebige Taste drücken . . ."_cp);
    if (host_.ReadKey() == 0) host_.ReadKey();
    host_.Write("\r\n");
  } else if (name == "EXIT") {
    // In a batch file EXIT ends that batch file; its caller goes on.
    if (fromBatch && !frames_.empty())
      frames_.back().next = frames_.back().lines.size();
    else
      exit_ = true;
  } else if (name == "DIR") {
    DirCommand(tail);
  } else if (name == "TYPE") {
    TypeCommand(tail);
  } else if (name == "VER") {
    Line("");
    Line("Lumiroad PC, Befehlsinterpreter 1.0");
    Line("");
  } else {
    return false;
  }
  return true;
}

void CommandInterpreter::EchoCommand(std::string_view tail) {
  if (!tail.empty() && tail.front() == '.') {
    Line(tail.substr(1));
    return;
  }
  std::string_view text = tail;
  if (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  std::string word = pc::dospath::Upper(Trim(text));
  if (word == "OFF") {
    echo_ = false;
  } else if (word == "ON") {
    echo_ = true;
  } else if (word.empty()) {
    Line(echo_ ? "ECHO ist eingeschaltet" : "ECHO ist ausgeschaltet");
  } else {
    Line(text);
  }
}

void CommandInterpreter::ChangeDirectoryCommand(std::string_view tail) {
  std::string_view path = Trim(tail);
  if (path.empty()) {
    Line(host_.CurrentDirectory(host_.CurrentDrive()));
    return;
  }
  if (IsBareDrive(path)) {
    char drive = UpperChar(path[0]);
    if (host_.HasDrive(drive))
      Line(host_.CurrentDirectory(drive));
    else
      Line(kBadDrive);
    return;
  }
  if (!host_.ChangeDirectory(path)) Line(kBadDirectory);
}

void CommandInterpreter::DirCommand(std::string_view tail) {
  std::string_view arg = Trim(tail);
  std::string pattern;
  if (arg.empty()) {
    pattern = "*.*";
  } else if (arg.back() == '\\' || arg.back() == ':') {
    pattern = std::string(arg) + "*.*";
  } else if (host_.IsDirectory(arg)) {
    pattern = std::string(arg) + "\\*.*";
  } else {
    pattern = std::string(arg);
  }
  auto entries = host_.List(pattern);
  Line("");
  Line(" Verzeichnis von " + (arg.empty() ? host_.CurrentDirectory(host_.CurrentDrive()) : std::string(arg)));
  Line("");
  if (!entries || entries->empty()) {
    Line(kFileNotFound);
    return;
  }
  std::uint64_t files = 0, bytes = 0;
  for (const pc::DirEntry& e : *entries) {
    std::string base = e.name, ext;
    if (e.name != "." && e.name != "..") {
      std::size_t dot = e.name.find('.');
      if (dot != std::string::npos) {
        base = e.name.substr(0, dot);
        ext = e.name.substr(dot + 1);
      }
    }
    std::string row = PadRight(base, 8) + " " + PadRight(ext, 3);
    if (e.attributes & pc::kAttrDirectory) {
      row += "    <DIR>";
    } else {
      row += PadLeft(Grouped(e.size), 14);
      ++files;
      bytes += e.size;
    }
    Line(row);
  }
  Line(PadLeft(std::to_string(files), 9) + " Datei(en)" + PadLeft(Grouped(bytes), 15) + " Bytes");
}

void CommandInterpreter::TypeCommand(std::string_view tail) {
  std::string_view path = Trim(tail);
  if (path.empty()) {
    Line("Erforderlicher Parameter fehlt");
    return;
  }
  auto text = host_.ReadFile(path);
  if (!text) {
    Line(std::string(kFileNotFound) + " - " + std::string(path));
    return;
  }
  std::string_view shown = *text;
  if (std::size_t eof = shown.find('\x1A'); eof != std::string_view::npos) shown = shown.substr(0, eof);
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // A line ended by LF alone still starts at the left margin.
    if (shown[i] == '\n' && (i == 0 || shown[i - 1] != '\r')) out += '\r';
    out += shown[i];
  }
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  host_.Write(out);
}

std::optional<std::string> CommandInterpreter::FindExecutable(std::string_view name) {
  std::string base(name);
  if (host_.IsFile(base)) return base;
  if (HasExtension(base)) return std::nullopt;
  for (const char* ext : {".COM", ".EXE", ".BAT"})
    if (host_.IsFile(base + ext)) return base + ext;
  return std::nullopt;
}

bool CommandInterpreter::StartsDosWork(std::string_view line, int depth) {
  std::string_view rest = Trim(line);
  while (!rest.empty() && rest.front() == '@') rest = TrimLeft(rest.substr(1));
  if (rest.empty() || rest.front() == ':' || IsBareDrive(rest)) return false;
  if (rest.find_first_of("%<>|") != std::string_view::npos) return true;
  CommandLine command = SplitCommand(rest);
  std::string upper = pc::dospath::Upper(command.name);
  if (upper == "CALL") return StartsDosWork(command.tail, depth);
  if (std::find(kInternal.begin(), kInternal.end(), upper) != kInternal.end()) return false;
  if (std::find(kDosOnly.begin(), kDosOnly.end(), upper) != kDosOnly.end()) return true;
  auto path = FindExecutable(command.name);
  if (!path) return false;  // the machine says that it is not found
  if (Extension(*path) == ".BAT") return BatchStartsDosWork(*path, depth + 1);
  return host_.IsDosProgram(*path);
}

bool CommandInterpreter::BatchStartsDosWork(const std::string& path, int depth) {
  if (depth > kMaxBatchLook) return true;
  auto text = host_.ReadFile(path);
  if (!text) return false;
  for (const std::string& line : SplitBatchLines(*text))
    if (StartsDosWork(line, depth)) return true;
  return false;
}

void CommandInterpreter::RunFile(std::string_view name, std::string_view tail, bool call, bool fromBatch) {
  auto path = FindExecutable(name);
  if (!path) {
    Line(kBadCommand);
    host_.StartFailed();
    return;
  }
  if (Extension(*path) == ".BAT") {
    auto text = host_.ReadFile(*path);
    if (!text) {
      Line(kBadCommand);
      host_.StartFailed();
      return;
    }
    Frame frame{SplitBatchLines(*text), 0};
    // Typed at the prompt, the launcher's RUN.BAT hands its DOS work to one session.
    if (!fromBatch && frames_.empty()) frame.returnStart = LauncherReturnStart(frame.lines).value_or(0);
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
  if (!host_.RunProgram(*path, tail)) {
    Line(kBadCommand);
    host_.StartFailed();
  }
}

std::string CommandInterpreter::ReadLine() {
  std::string line;
  for (;;) {
    std::uint8_t key = host_.ReadKey();
    if (key == 0) {
      host_.ReadKey();  // the scan code of an extended key: no editing keys here
      continue;
    }
    if (key == 13) {
      host_.Write("\r\n");
      return line;
    }
    if (key == 8) {
      if (!line.empty()) {
        line.pop_back();
        host_.Write("\b \b");
      }
      continue;
    }
    if (key == 27) {
      while (!line.empty()) {
        line.pop_back();
        host_.Write("\b \b");
      }
      continue;
    }
    if (key < 0x20 || key == 0x7F || line.size() >= kMaxTypedLine) continue;
    line += static_cast<char>(key);
    host_.Write(std::string_view(&line.back(), 1));
  }
}

void CommandInterpreter::Interactive() {
  exit_ = false;
  bool first = true;
  while (!exit_) {
    if (!first) host_.Write("\r\n");
    first = false;
    host_.Write(Prompt());
    std::string line = ReadLine();
    Execute(line);
  }
}

}  // namespace machine

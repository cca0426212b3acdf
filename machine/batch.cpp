/*
 * Interprets DOS command lines and batch files: a line is split, its redirection taken out, and it
 * then runs as an internal command, as a program of the host or as a new batch frame. RunFile
 * merely puts a batch file on the stack frames_; the loop in RunFrames reads and runs its lines,
 * so Execute has to call it after Dispatch. Before lines run, StartsDosWork looks through them
 * without running them and decides whether they go to a DOS session together. Output passes
 * through Out and input through InputKey, which follow the redirection that Dispatch sets up and
 * puts back.
 */
#include "machine/batch.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>

#include "platform/cp437.h"

namespace machine {

namespace {

// The internal commands; a longer name before a shorter one that begins it.
constexpr std::array<std::string_view, 30> kInternal = {
    "ECHO", "REM",   "CLS", "CHDIR", "CD",  "CALL",  "PAUSE",  "EXIT", "DIR",   "TYPE",
    "VER",  "SET",   "IF",  "GOTO",  "FOR", "SHIFT", "COPY",   "DEL",  "ERASE", "RENAME",
    "REN",  "MKDIR", "MD",  "RMDIR", "RD",  "PATH",  "PROMPT", "VOL",  "DATE",  "TIME"};
// The limit for both line readers, InputLine and ReadLine; further characters are ignored, while
// Backspace and Enter still work.
constexpr std::size_t kMaxTypedLine = 127;
// How much room the environment has, as DOS's largest environment.
constexpr std::size_t kEnvironmentSpace = 32768;
// Rows of a screen page for DIR /P.
constexpr int kPageRows = 23;

// Commands of DOS that the machine does not have and DOSBox's own (its drive Z: and its shell): a line
// with one of them is DOS work.
constexpr std::array<std::string_view, 21> kDosOnly = {
    "BREAK",  "CHCP",   "CTTY",  "LH",      "LOADHIGH", "MOUNT",  "IMGMOUNT",
    "CONFIG", "KEYB",   "MEM",   "LOADFIX", "RESCAN",   "BOOT",   "MIXER",
    "CHOICE", "ATTRIB", "SUBST", "INTRO",   "HELP",     "DELETE", "VERIFY"};
// How many batch lines one look-ahead reads at most (batch files that call each other with ever new
// parameters could make it endless); beyond that, the line is left to DOSBox's batch language.
constexpr std::size_t kMaxLookLines = std::size_t{1} << 20;
// How much of a batch file is read at a time.
constexpr std::size_t kBatchBlock = 16 * 1024;
// The most of one batch line that is kept (far beyond any command line); the rest of a longer line is
// passed over, so that a file of one endless line is read in bounded memory too.
constexpr std::size_t kBatchLineKept = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// What separates the parameters of a batch file and the items of FOR's set.
bool IsDelimiter(char c) { return IsBlank(c) || c == ',' || c == ';' || c == '='; }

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

std::string Upper(std::string_view s) { return pc::dospath::Upper(s); }

// "D:" alone.
bool IsBareDrive(std::string_view s) { return s.size() == 2 && IsDriveLetter(s[0]) && s[1] == ':'; }

// The last component of a path, and what stands before it ("SUB\", "C:", "C:\", or nothing).
std::string_view LastComponent(std::string_view path) {
  // The colon counts as a separator too, so "C:SPIEL.BAT" gives "SPIEL.BAT". A path that ends in a
  // separator has an empty last component, and DirectoryPart then returns the whole path.
  std::size_t start = path.find_last_of("\\/:");
  return start == std::string_view::npos ? path : path.substr(start + 1);
}
std::string_view DirectoryPart(std::string_view path) {
  return path.substr(0, path.size() - LastComponent(path).size());
}

// A directory and a name in it.
std::string Join(std::string_view dir, std::string_view name) {
  // After a colon no backslash is added: "C:" and "A.TXT" give "C:A.TXT", which stays relative to
  // the drive's current directory. An empty directory gives the bare name.
  std::string out(dir);
  if (!out.empty() && out.back() != '\\' && out.back() != '/' && out.back() != ':') out += '\\';
  return out + std::string(name);
}

// Whether the last component of a path has an extension.
bool HasExtension(std::string_view path) { return LastComponent(path).find('.') != std::string_view::npos; }

std::string Extension(std::string_view path) {
  if (!HasExtension(path)) return {};
  // HasExtension has found a dot in the last component, so the last dot of the whole path lies
  // there and not in a directory's name. The result keeps its dot, as in ".BAT".
  return Upper(path.substr(path.rfind('.')));
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// A path without the colon a device name may end in ("PRN:", "C:\SPIELE\NUL:"); a bare drive keeps it.
std::string_view WithoutDeviceColon(std::string_view path) {
  if (path.size() > 2 && path.back() == ':') path.remove_suffix(1);
  return path;
}

// The device a path ends in (NUL, NUL.TXT, C:\SPIELE\PRN, LPT1:), which exists in every directory: its
// name in upper case, or nothing.
std::string DeviceName(std::string_view path) {
  std::string_view last = LastComponent(WithoutDeviceColon(path));
  if (!pc::dospath::IsReservedDeviceName(last)) return {};
  // A device keeps its meaning with an extension, so the part from the dot on is cut off:
  // "NUL.TXT" gives "NUL".
  return Upper(last.substr(0, last.find('.')));
}
bool IsDevice(std::string_view path) { return !DeviceName(path).empty(); }
bool IsCon(std::string_view path) { return DeviceName(path) == "CON"; }
// NUL, and the devices that act as NUL here.
bool IsSink(std::string_view path) {
  std::string device = DeviceName(path);
  return !device.empty() && device != "CON";
}

std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes in wherever the number of digits still to come is a multiple of three. For
    // 1234567 that is before the second digit (six left) and before the fifth (three left), which
    // gives "1.234.567".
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

std::string TwoDigits(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n % 100);
  return buffer;
}

constexpr std::array<std::string_view, 7> kWeekdays = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};

// "Mo 01.07.1996".
std::string DateText(const pc::Date& d) {
  return std::string(kWeekdays[static_cast<std::size_t>(d.weekday % 7)]) + " " + TwoDigits(d.day) + "." +
         TwoDigits(d.month) + "." + std::to_string(d.year);
}

// " 9:05:03,12".
std::string TimeText(const pc::TimeOfDay& t) {
  return PadLeft(std::to_string(t.hours), 2) + ":" + TwoDigits(t.minutes) + ":" + TwoDigits(t.seconds) + "," +
         TwoDigits(t.hundredths);
}

// The words of a batch file's parameters or of FOR's set.
std::vector<std::string> Words(std::string_view text) {
  // A run of delimiters counts as one, so no empty words come out: "A,,B" gives two words, and a
  // batch file cannot be handed an empty parameter this way.
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsDelimiter(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsDelimiter(text[i])) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// A command's arguments: blanks separate them, and a switch ('/') starts one of its own ("/W/P").
// '+' is an argument of its own (COPY's concatenation).
std::vector<std::string> Arguments(std::string_view tail) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < tail.size()) {
    char c = tail[i];
    if (IsBlank(c) || c == ',' || c == ';') {
      ++i;
      continue;
    }
    // The first character is taken without a test, so a '/' starts an argument and does not end an
    // empty one. "A+B/V" gives "A", "+", "B" and "/V". No argument is empty, which lets the
    // callers use front() and back() unchecked.
    std::size_t start = i++;
    if (c != '+')
      while (i < tail.size() && !IsBlank(tail[i]) && tail[i] != '/' && tail[i] != '+' && tail[i] != ',' &&
             tail[i] != ';')
        ++i;
    out.emplace_back(tail.substr(start, i - start));
  }
  return out;
}

// The first word of a text and the rest after it.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view text) {
  // Both parts are views into the caller's text, so that text has to outlive them. The rest keeps
  // its leading blanks.
  text = TrimLeft(text);
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return {text.substr(0, end), text.substr(end)};
}

// Takes <, > and >> with their file names out of a line; nothing for a sign without a name.
std::optional<std::string> TakeRedirection(std::string_view line, Redirection& r) {
  std::string rest;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c != '<' && c != '>') {
      rest += c;
      ++i;
      continue;
    }
    // ">>" is one sign of two characters. From "DIR >>LISTE.TXT /W" the name LISTE.TXT is taken
    // with append set, and "DIR  /W" remains as the command. If a line names several outputs, the
    // last one counts.
    bool append = c == '>' && i + 1 < line.size() && line[i + 1] == '>';
    i += append ? 2 : 1;
    while (i < line.size() && IsBlank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i]) && line[i] != '<' && line[i] != '>' && line[i] != '|') ++i;
    if (i == start) return std::nullopt;
    std::string name(line.substr(start, i - start));
    if (c == '<') {
      r.input = name;
    } else {
      r.output = name;
      r.append = append;
    }
  }
  return rest;
}

// IF's condition and the command it guards.
struct IfParts {
  bool negate = false;
  enum class Kind { Errorlevel, Exist, Equal } kind = Kind::Equal;
  std::string left, right;
  int level = 0;
  // A view into the tail that ParseIf was given, so it may be used just as long as that text
  // exists.
  std::string_view command;
};

std::optional<IfParts> ParseIf(std::string_view tail) {
  IfParts p;
  std::string_view rest = TrimLeft(tail);
  auto [word, after] = FirstWord(rest);
  if (Upper(word) == "NOT") {
    p.negate = true;
    rest = TrimLeft(after);
    // Word and rest both move past NOT, because the comparison below reads its left string from
    // `rest`.
    std::tie(word, after) = FirstWord(rest);
  }
  std::string upper = Upper(word);
  if (upper == "ERRORLEVEL" || upper == "EXIST") {
    auto [argument, command] = FirstWord(after);
    if (argument.empty()) return std::nullopt;
    if (upper == "ERRORLEVEL") {
      p.kind = IfParts::Kind::Errorlevel;
      // At most three digits are allowed, so std::stoi below gets a plain number that cannot
      // overflow.
      if (argument.size() > 3 || argument.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
      p.level = std::stoi(std::string(argument));
    } else {
      p.kind = IfParts::Kind::Exist;
      p.left = std::string(argument);
    }
    p.command = TrimLeft(command);
  } else {
    // a==b: the first string ends at a blank or '=', then "==" (blanks around it allowed), then the second.
    std::size_t i = 0;
    while (i < rest.size() && !IsBlank(rest[i]) && rest[i] != '=') ++i;
    p.left = std::string(rest.substr(0, i));
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    // A single '=' or none is a syntax error. For "A == B GOTO ENDE" the left string is "A", the
    // right one "B", and the command "GOTO ENDE".
    if (rest.substr(i, 2) != "==") return std::nullopt;
    i += 2;
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !IsBlank(rest[i]) && rest[i] != '=') ++i;
    p.right = std::string(rest.substr(start, i - start));
    p.command = TrimLeft(rest.substr(i));
  }
  if (p.command.empty()) return std::nullopt;
  return p;
}

// FOR %V IN (set) DO command.
struct ForParts {
  char variable = 0;
  std::vector<std::string> items;
  std::string command;
};

std::optional<ForParts> ParseFor(std::string_view tail) {
  std::string_view rest = TrimLeft(tail);
  // In a batch file the line says %%V, and Expand has already made %V of it. A line typed at the
  // prompt is not expanded and says %V itself.
  if (rest.size() < 2 || rest[0] != '%' || IsBlank(rest[1])) return std::nullopt;
  ForParts p;
  p.variable = rest[1];
  rest = TrimLeft(rest.substr(2));
  if (Upper(rest.substr(0, 2)) != "IN") return std::nullopt;
  rest = TrimLeft(rest.substr(2));
  if (rest.empty() || rest.front() != '(') return std::nullopt;
  std::size_t close = rest.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  // Both the set and the command are copied into the result, so unlike IfParts it does not depend
  // on the caller's text. An empty set is no error; the command then runs zero times.
  p.items = Words(rest.substr(1, close - 1));
  rest = TrimLeft(rest.substr(close + 1));
  if (Upper(rest.substr(0, 2)) != "DO" || (rest.size() > 2 && !IsBlank(rest[2]))) return std::nullopt;
  p.command = std::string(TrimLeft(rest.substr(2)));
  if (p.command.empty()) return std::nullopt;
  return p;
}

// FOR's command with its variable replaced.
std::string Substitute(std::string_view command, char variable, std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < command.size(); ++i) {
    // The variable is compared with its case, so %v is not replaced when FOR names %V. The
    // inserted value is not searched again.
    if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == variable) {
      out += value;
      ++i;
    } else {
      out += command[i];
    }
  }
  return out;
}

// REN's and COPY's target pattern applied to a name: '?' keeps the character there, '*' the rest of the
// name or extension.
std::string MapName(std::string_view pattern, std::string_view name) {
  // Pattern and name are both split at their first dot, and the two halves are mapped apart from
  // each other. A pattern without a dot therefore gives a name without an extension.
  auto split = [](std::string_view s) {
    std::size_t dot = s.find('.');
    return std::pair{s.substr(0, dot),
                     dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1)};
  };
  auto [pBase, pExt] = split(pattern);
  auto [nBase, nExt] = split(name);
  auto apply = [](std::string_view p, std::string_view n) {
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i) {
      // The star takes the name from the same position on, not from its start, and ends the
      // pattern: "X*" on "SPIEL" gives "XPIEL", and "*.BAK" on "SPIEL.TXT" gives "SPIEL.BAK".
      if (p[i] == '*') {
        if (i < n.size()) out += n.substr(i);
        break;
      }
      if (p[i] == '?') {
        if (i < n.size()) out += n[i];
      } else {
        out += p[i];
      }
    }
    return out;
  };
  std::string base = apply(pBase, nBase), ext = apply(pExt, nExt);
  return ext.empty() ? base : base + "." + ext;
}

}  // namespace

bool IsNulDevice(std::string_view path) { return IsSink(path); }

namespace {

// Lines over a reader of bytes, one block held at a time.
class BlockLines final : public BatchLines {
 public:
  explicit BlockLines(std::function<std::size_t(char*, std::size_t)> read) : read_(std::move(read)) {}

  // The returned view points into the block or into `line_`, and both change with the next call.
  // Whoever needs the line longer has to copy it first.
  std::optional<std::string_view> NextView() override {
    // A line that lies in one block is shown where it stands; one that goes on into the next block is
    // gathered in `line_`.
    line_.clear();
    bool gathered = false;
    for (;;) {
      if (at_ == size_ && !Fill()) break;
      // The LF of a CR LF pair is dropped when the next line is read, not when the CR is seen,
      // because the pair may be split between two blocks.
      if (skipLf_) {
        skipLf_ = false;
        if (block_[at_] == '\n') {
          ++at_;
          continue;
        }
      }
      const char* begin = block_.data() + at_;
      const char* end = block_.data() + size_;
      const char* stop = begin;
      while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\x1A') ++stop;
      at_ += static_cast<std::size_t>(stop - begin);
      // The text is copied when the line runs to the end of the block, when a Ctrl-Z cuts it off,
      // or when an earlier block has already given its first part. Otherwise a view into the block
      // is enough.
      if (stop == end || *stop == '\x1A' || gathered) {
        // `room` is what is still missing to the kept maximum. Once that is reached nothing more
        // is appended, but the loop goes on to the line end, so the following line starts at the
        // right place.
        std::size_t room = kBatchLineKept - std::min(kBatchLineKept, line_.size());
        line_.append(begin, std::min(stop, begin + room));
        gathered = true;
      }
      if (stop == end) continue;
      if (*stop == '\x1A') {
        // Marking the block as used up and the reader as done makes later calls end at Fill, so
        // nothing behind the Ctrl-Z is read.
        done_ = true;
        at_ = size_;
        break;
      }
      ++at_;
      skipLf_ = *stop == '\r';
      if (gathered) return line_;
      return std::string_view(begin, static_cast<std::size_t>(stop - begin));
    }
    // The end of the file (or a Ctrl-Z): a last line without a line end, if it has anything.
    if (!line_.empty()) return line_;
    return std::nullopt;
  }

 private:
  bool Fill() {
    if (done_) return false;
    block_.resize(kBatchBlock);
    // A reader that returns 0 bytes has reached the end and is not asked again; a shorter block
    // than requested is not taken for the end.
    size_ = read_(block_.data(), block_.size());
    at_ = 0;
    if (size_ == 0) done_ = true;
    return size_ > 0;
  }

  std::function<std::size_t(char*, std::size_t)> read_;
  std::vector<char> block_;
  std::string line_;
  std::size_t at_ = 0, size_ = 0;
  bool skipLf_ = false;  // a CR ended the last line: an LF right after it belongs to it
  bool done_ = false;    // the end of the file, or a Ctrl-Z
};

}  // namespace

std::unique_ptr<BatchLines> ReadBatchLines(std::function<std::size_t(char*, std::size_t)> read) {
  return std::make_unique<BlockLines>(std::move(read));
}

std::unique_ptr<BatchLines> CommandHost::OpenBatch(std::string_view path) {
  auto text = ReadFile(path);
  if (!text) return nullptr;
  // The reader below is kept in a std::function, which may be copied. Text and position are
  // therefore held by shared pointers, so that copies go on from the same place.
  auto whole = std::make_shared<std::string>(std::move(*text));
  auto at = std::make_shared<std::size_t>(0);
  return ReadBatchLines([whole, at](char* buffer, std::size_t size) {
    // At the end of the text n becomes 0, which BlockLines takes as the end of the file.
    std::size_t n = std::min(size, whole->size() - *at);
    std::copy_n(whole->data() + *at, n, buffer);
    *at += n;
    return n;
  });
}

CommandLine SplitCommand(std::string_view line) {
  line = TrimLeft(line);
  // A '/' ends the name as a blank does, so "DIR/W" is DIR with the tail "/W".
  std::size_t end = line.find_first_of(" \t/");
  std::string_view word = line.substr(0, end);
  std::string upper = Upper(word);
  for (std::string_view name : kInternal) {
    if (upper.compare(0, name.size(), name) != 0) continue;
    // An internal name may be followed directly by a dot, backslash or plus: "CD\SPIELE" becomes
    // "CD" and "\SPIELE", and "ECHO." becomes "ECHO" and ".". A longer word such as "CDPLAY" does
    // not match and stays whole.
    if (upper.size() == name.size() || upper[name.size()] == '.' || upper[name.size()] == '\\' ||
        upper[name.size()] == '+')
      return {std::string(word.substr(0, name.size())), std::string(line.substr(name.size()))};
  }
  return {std::string(word), end == std::string_view::npos ? std::string() : std::string(line.substr(end))};
}

// Follows the same rules for line ends as BlockLines, but for text already in memory and without a
// limit on a line's length. "A", CR LF, CR LF, "B" gives three lines, the middle one empty; a line
// end at the very end adds no further line.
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
  std::string last = Upper(TrimLeft(lines.back()));
  std::string_view restart = "@LUMIROAD.EXE";
  if (last.compare(0, restart.size(), restart) != 0) return std::nullopt;
  std::size_t start = lines.size() - 4;
  if (Upper(Trim(lines[start])) != "@ECHO OFF") return std::nullopt;
  return start;
}

// --- Environment, output and input ------------------------------------------------------------------

std::optional<std::string> CommandInterpreter::Variable(std::string_view name) const {
  // The '=' belongs to the search text, so that a name which merely begins another one does not
  // match it.
  std::string key = Upper(name) + "=";
  for (const std::string& entry : environment_)
    if (entry.compare(0, key.size(), key) == 0) return entry.substr(key.size());
  return std::nullopt;
}

void CommandInterpreter::SetVariable(std::string_view name, std::string_view value) {
  std::string key = Upper(name) + "=";
  // The one added per entry is the zero byte that ends it in a DOS environment. The new entry is
  // reckoned in the same way below.
  std::size_t used = 0;
  for (const std::string& entry : environment_) used += entry.size() + 1;
  auto it = std::find_if(environment_.begin(), environment_.end(),
                         [&](const std::string& e) { return e.compare(0, key.size(), key) == 0; });
  // The old entry goes before the space is checked, so its room is free for the new value. An
  // empty value stops after this step, which is how a variable is deleted. The new entry is put at
  // the end, so SET lists it last.
  if (it != environment_.end()) {
    used -= it->size() + 1;
    environment_.erase(it);
  }
  if (value.empty()) return;
  if (used + key.size() + value.size() + 1 > kEnvironmentSpace) {
    Line("Kein Platz mehr für Umgebungsvariablen"_cp);
    return;
  }
  environment_.push_back(key + std::string(value));
}

ProgramStart CommandInterpreter::Start(const Redirection& redirection) const {
  return ProgramStart{environment_, redirection};
}

std::string CommandInterpreter::Expand(std::string_view line, const std::vector<std::string>& arguments,
                                       std::size_t shift) const {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      out += line[i];
      continue;
    }
    if (i + 1 >= line.size()) break;  // a lone % at the end goes
    char next = line[i + 1];
    if (next == '%') {
      out += '%';
      ++i;
    } else if (next >= '0' && next <= '9') {
      // SHIFT moves the numbering and leaves the list alone: after one SHIFT, %1 reads
      // arguments[2] and %0 reads arguments[1]. A number past the list inserts nothing.
      std::size_t n = shift + static_cast<std::size_t>(next - '0');
      if (n < arguments.size()) out += arguments[n];
      ++i;
    } else {
      std::size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos) continue;  // no variable after all: the % goes
      // An unknown variable is replaced by nothing, with both percent signs gone. The inserted
      // value is not expanded again.
      if (auto value = Variable(line.substr(i + 1, close - i - 1))) out += *value;
      i = close;
    }
  }
  return out;
}

// While output is redirected the text is gathered in memory. Dispatch writes it to the file after
// the command, or FlushCapture does so before a program starts.
void CommandInterpreter::Out(std::string_view text) {
  if (capture_)
    capture_->append(text);
  else
    host_.Write(text);
}

void CommandInterpreter::Line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Out(line);
}

// Redirected input comes from the text that Dispatch has read in, otherwise from the keyboard. An
// empty result means that the redirected text is used up; the keyboard branch does not give one.
std::optional<std::uint8_t> CommandInterpreter::InputKey() {
  if (input_) {
    if (inputAt_ >= input_->size()) return std::nullopt;
    return static_cast<std::uint8_t>((*input_)[inputAt_++]);
  }
  return host_.ReadKey();
}

std::optional<std::string> CommandInterpreter::InputLine() {
  std::string line;
  for (;;) {
    auto key = InputKey();
    // A last line without a CR is still returned when the input ends. Nothing is returned if no
    // character came, so questions that repeat until they are answered can stop.
    if (!key) {
      if (line.empty()) return std::nullopt;
      Out("\r\n");
      return line;
    }
    if (*key == 0) {
      // An extended key comes as a 0 and a second byte. That byte has to be read too, or it would
      // appear as a typed character.
      InputKey();
      continue;
    }
    if (*key == '\r') {
      Out("\r\n");
      return line;
    }
    // In redirected text a line ends in CR LF. The CR has already completed the line, so the LF
    // left in front of the next one is skipped.
    if (*key == '\n') continue;
    if (*key == 8) {
      if (!line.empty()) {
        line.pop_back();
        Out("\b \b");
      }
      continue;
    }
    if (*key < 0x20 || line.size() >= kMaxTypedLine) continue;
    line += static_cast<char>(*key);
    Out(std::string_view(&line.back(), 1));
  }
}

std::string CommandInterpreter::ConsoleText() {
  std::string text;
  for (;;) {
    auto key = InputKey();
    // The second InputKey also runs when the key is not F6 (0 and then 0x40), so the extended
    // key's second byte is used up when the next line skips it.
    if (!key || *key == 0x1A || (*key == 0 && InputKey() == std::uint8_t{0x40})) break;
    if (*key == 0 || *key == '\n') continue;
    if (*key == 8) {
      // Backspace stops at the start of the current line; lines completed with Enter are no longer
      // changed.
      if (!text.empty() && text.back() != '\n') {
        text.pop_back();
        Out("\b \b");
      }
      continue;
    }
    text += *key == '\r' ? std::string("\r\n") : std::string(1, static_cast<char>(*key));
    Out(*key == '\r' ? std::string("\r\n") : std::string(1, static_cast<char>(*key)));
  }
  Out("^Z\r\n");
  return text;
}

bool CommandInterpreter::AskYesNo(std::string_view question) {
  for (;;) {
    Out(question);
    auto answer = InputLine();
    // The end of redirected input counts as no. Without this the question would repeat without
    // end.
    if (!answer) return false;
    std::string a = Upper(Trim(*answer));
    if (a == "J") return true;
    if (a == "N") return false;
  }
}

// --- Running lines ----------------------------------------------------------------------------------

std::string CommandInterpreter::Prompt() {
  // "$P$G" gives the current directory and '>', for example "C:\SPIELE>". A '$' as the last
  // character has no code behind it and is shown as it is.
  std::string format = Variable("PROMPT").value_or("$P$G");
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '$' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    switch (UpperChar(format[++i])) {
      case 'P':
        out += host_.CurrentDirectory(host_.CurrentDrive());
        break;
      case 'G':
        out += '>';
        break;
      case 'L':
        out += '<';
        break;
      case 'B':
        out += '|';
        break;
      case 'Q':
        out += '=';
        break;
      case '$':
        out += '$';
        break;
      case 'T':
        out += TimeText(host_.Now());
        break;
      case 'D':
        out += DateText(host_.Today());
        break;
      case 'V':
        out += "Lumiroad PC, Befehlsinterpreter 1.0";
        break;
      case 'N':
        out += host_.CurrentDrive();
        break;
      case '_':
        out += "\r\n";
        break;
      case 'E':
        out += '\x1B';
        break;
      case 'H':
        out += '\b';
        break;
      default:
        break;  // unknown codes show nothing
    }
  }
  return out;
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

void CommandInterpreter::Execute(std::string_view line) {
  exit_ = false;
  // Frames below this mark belong to an outer call and are not touched. Dispatch may put a batch
  // file on top, and RunFrames then works until the stack is down to the mark again.
  std::size_t base = frames_.size();
  Dispatch(line, false, false);
  RunFrames(base);
  // Back at the prompt, echo is on again.
  if (frames_.empty()) echo_ = true;
}

void CommandInterpreter::RunFrames(std::size_t base) {
  while (frames_.size() > base) {
    if (exit_) {
      // An exit from the shell drops the batch files above the mark with the lines they still had.
      frames_.resize(base);
      break;
    }
    Frame& frame = frames_.back();
    // The number of the line about to be read, counted from 0. NextLine raises frame.next, so the
    // old value has to be kept for the comparisons and for going back.
    std::size_t index = frame.next;
    auto line = NextLine(frame);
    if (!line) {
      // `frame` refers to the element removed here and must not be used after this.
      frames_.pop_back();
      continue;
    }
    host_.Idle();
    if (index == 0 && frame.returnStart > 0 && RunLaunchSession(frame, *line)) continue;
    LookAhead look;
    // From the first line that starts DOS work, the lines up to the launcher's return go to one
    // session together. returnStart is 0 for other batch files, so their lines skip this and run
    // one by one.
    if (index < frame.returnStart &&
        StartsDosWork(Expand(*line, frame.arguments, frame.shift), frames_.size(), false, look)) {
      std::vector<std::string> session{*line};
      while (frame.next < frame.returnStart)
        if (auto more = NextLine(frame)) {
          // What the session starts decides where it runs: the rest of its lines are looked into too.
          StartsDosWork(Expand(*more, frame.arguments, frame.shift), frames_.size(), false, look);
          session.push_back(std::move(*more));
        } else {
          break;
        }
      ProgramStart start = Start({});
      start.work = std::move(look.work);
      // After a session that ran, the loop goes on with the return lines, since the lines before
      // them have been read from the frame.
      if (host_.StartDosSession(session, echo_, start)) {
        errorlevel_ = host_.ExitStatus();
        continue;
      }
      // No session: the lines read for it run here, one after another.
      frame.ahead.insert(frame.ahead.begin(), session.begin() + 1, session.end());
      frame.next = index + 1;
    }
    ExecuteBatchLine(*line);
  }
}

// Tries to give the part of the launcher's batch file before its return lines to a DOS session as
// a whole, with the header that clears the screen and shows the box. True means that the session
// ran and those lines are used up. False means that `first` is still to be run by the caller.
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
  // One Windows program or one program of the machine is enough to keep the file here, because a
  // DOS session takes the lines whole. RunFrames then decides again from line to line.
  if (!work.Any() || !work.windowsProgram.empty() || !work.windows64Program.empty() || look.machineProgram)
    return false;
  std::vector<std::string> lines{first};
  while (frame.next < frame.returnStart)
    if (auto more = NextLine(frame))
      lines.push_back(std::move(*more));
    else
      break;
  ProgramStart start = Start({});
  start.work = std::move(look.work);
  if (host_.StartDosSession(lines, echo_, start)) {
    errorlevel_ = host_.ExitStatus();
    return true;
  }
  // No session: the lines run here, the first one now, the rest as they were read.
  frame.ahead.insert(frame.ahead.begin(), lines.begin() + 1, lines.end());
  frame.next = 1;
  return false;
}

std::optional<std::string> CommandInterpreter::NextLine(Frame& frame) {
  std::optional<std::string> line;
  // Lines that were read ahead and put back come before the file's own. The count rises for both,
  // so frame.next stays the number of the line in the file.
  if (!frame.ahead.empty()) {
    line = std::move(frame.ahead.front());
    frame.ahead.pop_front();
  } else if (!frame.ended) {
    line = frame.lines->Next();
    if (!line) frame.ended = true;
  }
  if (line) ++frame.next;
  return line;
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
  // The result 0 says that the file does not end in the launcher's return. It also covers a file
  // of exactly those four lines, which has nothing before the return.
  return LauncherReturnStart(last) ? count - 4 : 0;
}

void CommandInterpreter::ExecuteBatchLine(std::string_view line) {
  // This reference may be used up to the call of Dispatch and no further, because a batch file
  // started there can replace this frame or make the stack grow.
  const Frame& frame = frames_.back();
  std::string expanded = Expand(line, frame.arguments, frame.shift);
  std::string_view rest = TrimLeft(expanded);
  if (rest.empty() || rest.front() == ':') return;  // empty lines and labels do nothing
  if (rest.front() == '@') {
    rest.remove_prefix(1);
  } else if (echo_) {
    // As DOS shows a batch line: a blank line, the prompt and the line with its variables filled in.
    host_.Write("\r\n" + Prompt() + expanded + "\r\n");
  }
  Dispatch(rest, false, true);
}

// Removes leading '@' signs, sets up redirection around the command and passes the rest to
// DispatchCommand. CALL, IF and FOR come back here with their inner command, so calls can be
// nested and the state has to be put back afterwards. `call` says that CALL stands before the
// command, `fromBatch` that the line belongs to a batch file.
void CommandInterpreter::Dispatch(std::string_view line, bool call, bool fromBatch) {
  line = TrimLeft(line);
  while (!line.empty() && line.front() == '@') line = TrimLeft(line.substr(1));
  if (line.empty() || line.front() == ':') return;
  if (Upper(SplitCommand(line).name) == "REM") return;  // a remark is not read for redirection
  Redirection r;
  auto command = TakeRedirection(line, r);
  if (!command) {
    Line(kSyntaxError);
    return;
  }
  // CON is the console; the other devices act as NUL.
  if (IsCon(r.output)) r.output.clear();
  if (IsCon(r.input)) r.input.clear();
  if (r.output.empty() && r.input.empty()) {
    DispatchCommand(*command, call, fromBatch);
    return;
  }
  // Stays empty for a device that acts as NUL, so a command that reads from it meets the end of
  // input at once. It has to live until the command is done, because input_ points to it.
  std::string inputText;
  if (!r.input.empty() && !IsSink(r.input)) {
    auto text = host_.ReadFile(r.input);
    if (!text) {
      Line(kFileNotFound);
      return;
    }
    inputText = std::move(*text);
  }
  bool toFile = !r.output.empty() && !IsSink(r.output);
  // The output file is made before the command runs, as DOS does; what the command writes is added.
  if (toFile && !host_.WriteFile(r.output, "", r.append)) {
    Line(kAccessDenied);
    return;
  }
  std::string captured;
  // An outer command may have its own redirection in force, as with CALL or IF. Its capture and
  // its reading position go on unchanged after the inner command.
  std::string* savedCapture = capture_;
  const std::string* savedInput = input_;
  std::size_t savedInputAt = inputAt_;
  Redirection savedRedirection = redirection_;
  if (!r.input.empty()) {
    input_ = &inputText;
    inputAt_ = 0;
    redirection_.input = r.input;
  }
  if (!r.output.empty()) {
    // Output to NUL is captured as well, so that it does not reach the screen; since toFile is
    // false, it is then thrown away.
    capture_ = &captured;
    redirection_.output = r.output;
    redirection_.append = true;  // made above: a program adds to it
  }
  DispatchCommand(*command, call, fromBatch);
  if (toFile && !captured.empty()) host_.WriteFile(r.output, captured, true);
  // Both pointers lead to local variables of this call, so they have to be put back before it
  // returns.
  capture_ = savedCapture;
  input_ = savedInput;
  inputAt_ = savedInputAt;
  redirection_ = savedRedirection;
}

void CommandInterpreter::FlushCapture() {
  if (!capture_ || capture_->empty()) return;
  if (!IsSink(redirection_.output)) host_.WriteFile(redirection_.output, *capture_, true);
  // Emptying the text keeps Dispatch from writing the same output a second time when the command
  // is done.
  capture_->clear();
}

void CommandInterpreter::DispatchCommand(std::string_view line, bool call, bool fromBatch) {
  std::string_view trimmed = Trim(line);
  if (trimmed.empty()) return;
  if (IsBareDrive(trimmed)) {
    // A bare drive goes to ChangeDirectory as it stands. An unknown drive and one that cannot be
    // entered give the same message.
    if (!host_.HasDrive(UpperChar(trimmed[0])) || !host_.ChangeDirectory(trimmed)) Line(kBadDrive);
    return;
  }
  CommandLine command = SplitCommand(line);
  std::string upper = Upper(command.name);
  // Internal commands come first, so a program file with the name of one is not found under that
  // bare name.
  if (Internal(upper, command.tail, call, fromBatch)) return;
  RunFile(command.name, command.tail, call, fromBatch);
}

// Runs a command of the interpreter itself. The result tells whether the name is one of them, not
// whether the command succeeded; with false the caller looks for a file. Errors are reported by
// the commands themselves.
bool CommandInterpreter::Internal(const std::string& name, std::string_view tail, bool call, bool fromBatch) {
  if (name == "REM") return true;
  if (name == "ECHO") {
    EchoCommand(tail);
  } else if (name == "CLS") {
    host_.ClearScreen();
  } else if (name == "CD" || name == "CHDIR") {
    ChangeDirectoryCommand(tail);
  } else if (name == "CALL") {
    std::string_view target = TrimLeft(tail);
    // The command goes through Dispatch again with `call` set. For a batch file this makes RunFile
    // add a frame instead of replacing the caller's.
    if (!target.empty()) Dispatch(target, true, fromBatch);
  } else if (name == "PAUSE") {
    Out(kPressAnyKey);
    // An extended key counts as one key press, so its second byte is fetched too and cannot answer
    // a later question.
    if (InputKey() == std::uint8_t{0}) InputKey();
    Out("\r\n");
  } else if (name == "EXIT") {
    // In a batch file EXIT ends that batch file; its caller goes on.
    if (fromBatch && !frames_.empty()) {
      // With the frame marked as ended and its lines read ahead dropped, NextLine gives nothing
      // more, and RunFrames takes the frame off the stack.
      frames_.back().ended = true;
      frames_.back().ahead.clear();
    } else {
      exit_ = true;
    }
  } else if (name == "DIR") {
    DirCommand(tail);
  } else if (name == "TYPE") {
    TypeCommand(tail);
  } else if (name == "VER") {
    Line("");
    Line("Lumiroad PC, Befehlsinterpreter 1.0");
    Line("");
  } else if (name == "SET") {
    SetCommand(tail);
  } else if (name == "PATH") {
    PathCommand(tail);
  } else if (name == "PROMPT") {
    PromptCommand(tail);
  } else if (name == "IF") {
    IfCommand(tail, call, fromBatch);
  } else if (name == "GOTO") {
    GotoCommand(tail, fromBatch);
  } else if (name == "FOR") {
    ForCommand(tail, call, fromBatch);
  } else if (name == "SHIFT") {
    if (fromBatch && !frames_.empty()) ++frames_.back().shift;
  } else if (name == "COPY") {
    CopyCommand(tail, fromBatch);
  } else if (name == "DEL" || name == "ERASE") {
    DelCommand(tail);
  } else if (name == "REN" || name == "RENAME") {
    RenCommand(tail);
  } else if (name == "MD" || name == "MKDIR") {
    MdCommand(tail);
  } else if (name == "RD" || name == "RMDIR") {
    RdCommand(tail);
  } else if (name == "VOL") {
    VolCommand(tail);
  } else if (name == "DATE") {
    DateCommand(tail);
  } else if (name == "TIME") {
    TimeCommand(tail);
  } else {
    return false;
  }
  return true;
}

// --- Internal commands ------------------------------------------------------------------------------

void CommandInterpreter::EchoCommand(std::string_view tail) {
  // The dot directly behind the name is removed and the rest printed as it is. "ECHO." therefore
  // gives an empty line, and "ECHO.OFF" prints OFF without switching the echo.
  if (!tail.empty() && tail.front() == '.') {
    Line(tail.substr(1));
    return;
  }
  std::string_view text = tail;
  // One blank separates the command from its text; further blanks belong to the text and are
  // printed.
  if (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  std::string word = Upper(Trim(text));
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
  // A drive alone asks for that drive's current directory and changes nothing.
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

void CommandInterpreter::VolumeLines(char drive) {
  VolumeInfo v = host_.Volume(drive);
  if (v.label.empty())
    Line(std::string(" Datenträger in Laufwerk "_cp) + drive + " hat keine Bezeichnung");
  else
    Line(std::string(" Datenträger in Laufwerk "_cp) + drive + " ist " + v.label);
  char serial[16];
  // The upper and the lower 16 bits are shown as four hex digits apiece: 0x12345678 gives
  // "1234-5678".
  std::snprintf(serial, sizeof serial, "%04X-%04X", static_cast<unsigned>(v.serial >> 16),
                static_cast<unsigned>(v.serial & 0xFFFF));
  Line(std::string(" Seriennummer des Datenträgers: "_cp) + serial);
}

// Reads the switches, makes a directory and a wildcard of the path, and has listDirectory print
// the matches, with /S for the subtree too. Filtering, sorting and paging are small local
// functions that use the switches read at the start. The totals come last and are left out with
// /B.
void CommandInterpreter::DirCommand(std::string_view tail) {
  bool wide = false, pause = false, bare = false, recurse = false, lower = false;
  std::string attributes = "";  // /A letters; "*" for every entry
  bool attributesGiven = false;
  std::string order;
  std::vector<std::string> paths;
  std::string dircmd = Variable("DIRCMD").value_or("");
  // DIRCMD is read before the typed arguments, so a typed switch overrides it: with DIRCMD set to
  // /W, a typed /-W gives the long form again.
  std::vector<std::string> arguments = Arguments(dircmd + " " + std::string(tail));
  for (const std::string& a : arguments) {
    if (a.front() != '/') {
      paths.push_back(a);
      continue;
    }
    std::string s = Upper(a.substr(1));
    bool off = !s.empty() && s.front() == '-';
    if (off) s.erase(0, 1);
    if (s == "W") {
      wide = !off;
    } else if (s == "P") {
      pause = !off;
    } else if (s == "B") {
      bare = !off;
    } else if (s == "S") {
      recurse = !off;
    } else if (s == "L") {
      lower = !off;
    } else if (!s.empty() && s.front() == 'A') {
      attributesGiven = !off;
      // The colon is optional: "/A:D" and "/AD" both leave "D". A bare /A leaves no letters, and
      // Keep then lets every entry through.
      attributes = s.substr(s.size() > 1 && s[1] == ':' ? 2 : 1);
    } else if (!s.empty() && s.front() == 'O') {
      order = s.substr(s.size() > 1 && s[1] == ':' ? 2 : 1);
      // /O without letters means directories first and then by name; /-O takes an order set in
      // DIRCMD away.
      if (order.empty()) order = "GN";
      if (off) order.clear();
    } else {
      Line(std::string("Ungültiger Schalter - "_cp) + a);
      return;
    }
  }
  if (paths.size() > 1) {
    Line("Zu viele Parameter - " + paths[1]);
    return;
  }
  std::string arg = paths.empty() ? std::string() : paths[0];
  std::string pattern;
  if (arg.empty()) {
    pattern = "*.*";
  } else if (arg.back() == '\\' || arg.back() == ':') {
    // A drive or a path with a final backslash gets just the wildcard. A directory named without
    // the backslash is recognized through the host in the next branch and gets one added.
    pattern = arg + "*.*";
  } else if (!HasWildcard(arg) && host_.IsDirectory(arg)) {
    pattern = arg + "\\*.*";
  } else {
    pattern = arg;
    if (!HasExtension(pattern)) pattern += ".*";  // DIR NAME lists NAME.*
  }
  std::string dirPart(DirectoryPart(pattern));
  std::string wildcard(LastComponent(pattern));
  char drive = IsDriveLetter(pattern[0]) && pattern.size() > 1 && pattern[1] == ':' ? UpperChar(pattern[0])
                                                                                    : host_.CurrentDrive();
  if (!host_.HasDrive(drive)) {
    Line(kBadDrive);
    return;
  }

  int rows = 0;
  auto Row = [&](std::string_view text) {
    Line(text);
    // Counts the printed rows with /P. A full page waits for a key and then starts counting at 0.
    if (pause && ++rows >= kPageRows) {
      rows = 0;
      Out(kPressAnyKey);
      if (InputKey() == std::uint8_t{0}) InputKey();
      Out("\r\n");
    }
  };
  auto Keep = [&](const pc::DirEntry& e) {
    if (!attributesGiven) return true;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      bool negate = attributes[i] == '-';
      // The minus belongs to the letter behind it, so the index moves on to that letter; a minus
      // at the end has none and is ignored.
      if (negate && ++i >= attributes.size()) break;
      std::uint8_t bit = 0;
      switch (attributes[i]) {
        case 'D':
          bit = pc::kAttrDirectory;
          break;
        case 'R':
          bit = pc::kAttrReadOnly;
          break;
        case 'H':
          bit = pc::kAttrHidden;
          break;
        case 'S':
          bit = pc::kAttrSystem;
          break;
        case 'A':
          bit = pc::kAttrArchive;
          break;
        default:
          continue;
      }
      // An entry has to meet every letter given: "D-H" keeps directories that are not hidden.
      // Unknown letters are passed over.
      if (((e.attributes & bit) != 0) == negate) return false;
    }
    return true;
  };
  auto Sort = [&](std::vector<pc::DirEntry>& entries) {
    if (order.empty()) return;
    auto key = [](const pc::DirEntry& e, char what) -> std::string {
      std::size_t dot = e.name.find('.');
      bool special = e.name == "." || e.name == "..";
      switch (what) {
        case 'N':
          return special ? e.name : e.name.substr(0, dot);
        case 'E':
          return special || dot == std::string::npos ? std::string() : e.name.substr(dot + 1);
        case 'S':
          // The keys are compared as text, so sizes are filled up with blanks to ten places.
          // Otherwise "950" would sort behind "1200".
          return PadLeft(std::to_string(e.size), 10);
        case 'G':
          // "0" sorts before "1", which puts directories in front of files.
          return (e.attributes & pc::kAttrDirectory) ? "0" : "1";
        default:
          return {};
      }
    };
    // The letters are compared in turn until one makes a difference: "G-S" puts directories first
    // and then sorts by falling size. Entries that are equal in all of them keep the order in
    // which the host listed them.
    std::stable_sort(entries.begin(), entries.end(), [&](const pc::DirEntry& a, const pc::DirEntry& b) {
      for (std::size_t i = 0; i < order.size(); ++i) {
        bool reverse = order[i] == '-';
        if (reverse && ++i >= order.size()) break;
        std::string ka = key(a, order[i]), kb = key(b, order[i]);
        if (ka != kb) return reverse ? ka > kb : ka < kb;
      }
      return false;
    });
  };
  auto Shown = [&](std::string name) {
    if (lower)
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
  };

  std::uint64_t totalFiles = 0, totalBytes = 0;
  bool anyFound = false;
  std::string base = dirPart.empty() ? std::string() : dirPart;
  // Lists one directory (and below it with /S); `dir` is how its pattern's directory is written.
  std::function<void(const std::string&)> listDirectory = [&](const std::string& dir) {
    auto found = host_.List(dir + wildcard);
    std::vector<pc::DirEntry> entries;
    if (found)
      for (const pc::DirEntry& e : *found)
        if (Keep(e) && !(bare && (e.name == "." || e.name == ".."))) entries.push_back(e);
    Sort(entries);
    std::string full = host_.FullPath(dir.empty() ? "." : dir).value_or(dir);
    // FullPath may leave a backslash at the end, which is not shown. The root, three characters
    // long as in "C:\", keeps it.
    if (full.size() > 3 && full.back() == '\\') full.pop_back();
    // A directory without a match prints nothing, not even its heading. Whether there was a match
    // at all is remembered in anyFound for the message at the end.
    if (!entries.empty()) {
      anyFound = true;
      std::uint64_t files = 0, bytes = 0;
      if (!bare) {
        Row("");
        Row(" Verzeichnis von " + full);
        Row("");
      }
      std::string wideRow;
      int column = 0;
      for (const pc::DirEntry& e : entries) {
        bool isDir = (e.attributes & pc::kAttrDirectory) != 0;
        if (!isDir) {
          ++files;
          bytes += e.size;
        }
        if (bare) {
          Row(Shown(recurse ? Join(full, e.name) : e.name));
        } else if (wide) {
          // Five columns of 16 characters fill the 80 columns of a row. Directories are shown in
          // brackets.
          wideRow += PadRight(Shown(isDir ? "[" + e.name + "]" : e.name), 16);
          if (++column == 5) {
            Row(Trim(wideRow));
            wideRow.clear();
            column = 0;
          }
        } else {
          std::string name = e.name, ext;
          // The entries "." and ".." are shown whole; split at their first dot they would have an
          // empty name.
          if (e.name != "." && e.name != "..") {
            std::size_t dot = e.name.find('.');
            if (dot != std::string::npos) {
              name = e.name.substr(0, dot);
              ext = e.name.substr(dot + 1);
            }
          }
          std::string row = PadRight(Shown(name), 8) + " " + PadRight(Shown(ext), 3);
          row += isDir ? std::string("    <DIR>") : PadLeft(Grouped(e.size), 14);
          Row(row);
        }
      }
      if (!wideRow.empty()) Row(Trim(wideRow));
      if (!bare)
        Row(PadLeft(std::to_string(files), 9) + " Datei(en)" + PadLeft(Grouped(bytes), 15) + " Bytes");
      totalFiles += files;
      totalBytes += bytes;
    }
    if (!recurse) return;
    // Subdirectories are searched with "*.*" and not with the wildcard asked for, so that "DIR
    // *.TXT /S" also enters directories whose own names do not match.
    auto subdirectories = host_.List(Join(dir, "*.*"));
    if (!subdirectories) return;
    for (const pc::DirEntry& e : *subdirectories)
      if ((e.attributes & pc::kAttrDirectory) && e.name != "." && e.name != "..")
        listDirectory(Join(dir.empty() ? "" : dir, e.name) + "\\");
  };

  if (!bare) {
    Row("");
    VolumeLines(drive);
  }
  listDirectory(base);
  if (!anyFound) {
    if (!bare) {
      Row("");
      Row(" Verzeichnis von " + host_.FullPath(base.empty() ? "." : base).value_or(base));
      Row("");
    }
    Line(kFileNotFound);
    return;
  }
  if (bare) return;
  if (recurse) {
    Row("");
    Row("     Anzahl der angezeigten Dateien:");
    Row(PadLeft(std::to_string(totalFiles), 9) + " Datei(en)" + PadLeft(Grouped(totalBytes), 15) + " Bytes");
  }
  // The width of 34 is that of the summary row: 9 for the count, 10 for " Datei(en)" and 15 for
  // the bytes. The numbers therefore end in the same column.
  Row(PadLeft(Grouped(host_.Volume(drive).freeBytes), 34) + " Bytes frei");
}

void CommandInterpreter::TypeCommand(std::string_view tail) {
  std::string_view path = Trim(tail);
  if (path.empty()) {
    Line(kParameterMissing);
    return;
  }
  // A device is read as text: CON shows what is typed (up to Ctrl-Z), the others give nothing.
  if (IsDevice(path)) {
    // What is typed already appears while ConsoleText reads it, so its result is not printed
    // again.
    if (IsCon(path)) ConsoleText();
    return;
  }
  auto text = host_.ReadFile(path);
  if (!text) {
    Line(std::string(kFileNotFound) + " - " + std::string(path));
    return;
  }
  std::string_view shown = *text;
  // A Ctrl-Z ends a DOS text file; nothing from there on is shown.
  if (std::size_t eof = shown.find('\x1A'); eof != std::string_view::npos) shown = shown.substr(0, eof);
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // A line ended by LF alone still starts at the left margin.
    if (shown[i] == '\n' && (i == 0 || shown[i - 1] != '\r')) out += '\r';
    out += shown[i];
  }
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  Out(out);
}

void CommandInterpreter::SetCommand(std::string_view tail) {
  std::string_view text = TrimLeft(tail);
  if (Trim(text).empty()) {
    for (const std::string& entry : environment_) Line(entry);
    return;
  }
  std::size_t eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    Line(kSyntaxError);
    return;
  }
  // The value starts behind the first '=' and may contain more of them. Blanks belong to it, and
  // "SET NAME=" with nothing behind it deletes the variable.
  SetVariable(text.substr(0, eq), text.substr(eq + 1));
}

void CommandInterpreter::PathCommand(std::string_view tail) {
  std::string_view text = Trim(tail);
  if (!text.empty() && text.front() == '=') text = Trim(text.substr(1));
  if (text.empty()) {
    auto path = Variable("PATH");
    Line(path ? "PATH=" + *path : std::string("Kein Pfad"));
  } else if (text == ";") {
    // A semicolon alone clears the search path, while PATH without anything shows it.
    SetVariable("PATH", "");
  } else {
    SetVariable("PATH", Upper(text));
  }
}

void CommandInterpreter::PromptCommand(std::string_view tail) {
  std::string_view text = TrimLeft(tail);
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  // An empty text deletes the variable, and Prompt then uses its default again.
  SetVariable("PROMPT", text);
}

bool CommandInterpreter::Exists(std::string_view path) {
  if (IsDevice(path)) {
    // A device exists in every directory: DIR\NUL asks whether the directory is there.
    std::string_view dir = DirectoryPart(WithoutDeviceColon(path));
    if (dir.empty()) return true;
    std::string d(dir);
    // The backslash is removed before the directory is asked for: "C:\SPIELE\NUL" asks for
    // "C:\SPIELE". The root keeps it, since "C:" without it would mean the drive's current
    // directory.
    if (d.size() > 1 && d.back() == '\\' && d[d.size() - 2] != ':') d.pop_back();
    return host_.IsDirectory(d);
  }
  if (HasWildcard(LastComponent(path))) {
    // At least one file has to match; directories do not count, here or for a name without
    // wildcards.
    auto entries = host_.List(path);
    return entries && std::any_of(entries->begin(), entries->end(),
                                  [](const pc::DirEntry& e) { return !(e.attributes & pc::kAttrDirectory); });
  }
  return host_.IsFile(path);
}

void CommandInterpreter::IfCommand(std::string_view tail, bool call, bool fromBatch) {
  auto p = ParseIf(tail);
  if (!p) {
    Line(kSyntaxError);
    return;
  }
  bool holds = false;
  switch (p->kind) {
    case IfParts::Kind::Errorlevel:
      // True for the given level and higher ones, as in DOS. With an exit status of 2, "IF
      // ERRORLEVEL 1" holds, so a batch file tests the highest value first.
      holds = errorlevel_ >= p->level;
      break;
    case IfParts::Kind::Exist:
      holds = Exists(p->left);
      break;
    case IfParts::Kind::Equal:
      holds = p->left == p->right;
      break;
  }
  // NOT turns the answer around: the command runs when the two values differ. It goes through
  // Dispatch, so it may be another IF or a batch file.
  if (holds != p->negate) Dispatch(p->command, call, fromBatch);
}

void CommandInterpreter::GotoCommand(std::string_view tail, bool fromBatch) {
  if (!fromBatch || frames_.empty()) return;
  std::string_view label = Trim(tail);
  if (!label.empty() && label.front() == ':') label.remove_prefix(1);
  auto labelName = [](std::string_view s) {
    std::size_t end = 0;
    while (end < s.size() && !IsDelimiter(s[end])) ++end;
    // Eight characters count, as in DOS. "ANFANG_TEIL1" and "ANFANG_TEIL2" are both "ANFANG_T",
    // and the first of them in the file is taken.
    return Upper(s.substr(0, std::min<std::size_t>(end, 8)));
  };
  std::string wanted = labelName(label);
  Frame& frame = frames_.back();
  // Lines read ahead belong to the old position and must not run after the jump.
  frame.ahead.clear();
  // As DOS does: the batch file is read again from its start, line by line, up to the label.
  auto lines = wanted.empty() ? nullptr : host_.OpenBatch(frame.path);
  std::size_t count = 0;
  while (lines) {
    auto line = lines->NextView();
    if (!line) break;
    ++count;
    std::string_view l = TrimLeft(*line);
    if (l.empty() || l.front() != ':') continue;
    if (labelName(TrimLeft(l.substr(1))) == wanted) {
      frame.lines = std::move(lines);
      // The count includes the label's line, so frame.next is the number of the line behind it.
      // RunFrames compares this number with returnStart, so it has to be right after a jump too.
      frame.next = count;
      frame.ended = false;
      return;
    }
  }
  Line("Sprungmarke nicht gefunden");
  // Without the label the batch file ends; a caller below it on the stack goes on.
  frame.ended = true;
}

void CommandInterpreter::ForCommand(std::string_view tail, bool call, bool fromBatch) {
  if (inFor_) {
    Line("FOR kann nicht verschachtelt werden");
    return;
  }
  auto p = ParseFor(tail);
  if (!p) {
    Line(kSyntaxError);
    return;
  }
  std::vector<std::string> values;
  // The whole list of values is made before the first command runs, so files that the commands
  // create or delete do not change it. A wildcard without a match adds nothing.
  for (const std::string& item : p->items) {
    if (!HasWildcard(item)) {
      values.push_back(item);
      continue;
    }
    if (auto entries = host_.List(item))
      for (const pc::DirEntry& e : *entries)
        if (!(e.attributes & pc::kAttrDirectory)) values.push_back(std::string(DirectoryPart(item)) + e.name);
  }
  inFor_ = true;
  for (const std::string& value : values) {
    Dispatch(Substitute(p->command, p->variable, value), call, fromBatch);
    if (exit_) break;
  }
  inFor_ = false;
}

// First sorts the arguments into sources, target and switches, then lists the files behind the
// sources, and finally either copies them one by one or joins them into one target. `joined`
// records a plus sign; `concatenate` also covers several files going into one plain file name.
void CommandInterpreter::CopyCommand(std::string_view tail, bool fromBatch) {
  // COPY asks before it overwrites at the prompt, not in a batch file; COPYCMD and /Y, /-Y say otherwise.
  bool ask = !fromBatch;
  std::string copycmd = Upper(Variable("COPYCMD").value_or(""));
  if (copycmd.find("/-Y") != std::string::npos)
    ask = true;
  else if (copycmd.find("/Y") != std::string::npos)
    ask = false;
  std::optional<bool> ascii;
  std::vector<std::string> sources;
  std::optional<std::string> destination;
  bool joined = false, expectSource = true;
  for (const std::string& a : Arguments(tail)) {
    if (a == "+") {
      joined = true;
      // After a plus the next name is again a source. In "A+B C" A and B are the sources and C is
      // the target; without the plus, B would be the target.
      expectSource = true;
      continue;
    }
    if (a.front() == '/') {
      std::string s = Upper(a);
      if (s == "/Y") {
        ask = false;
      } else if (s == "/-Y") {
        ask = true;
      } else if (s == "/A") {
        ascii = true;
      } else if (s == "/B") {
        ascii = false;
      } else if (s != "/V") {
        Line(std::string("Ungültiger Schalter - "_cp) + a);
        return;
      }
      continue;
    }
    if (expectSource) {
      sources.push_back(a);
      expectSource = false;
    } else if (!destination) {
      destination = a;
    } else {
      Line("Zu viele Parameter - " + a);
      return;
    }
  }
  if (sources.empty()) {
    Line(kParameterMissing);
    return;
  }
  auto copied = [&](int n) { Line(PadLeft(std::to_string(n), 9) + " Datei(en) kopiert"); };

  // The files the sources name, each with its own name.
  struct Source {
    std::string path, name;
    std::optional<std::string> typed;  // COPY CON: what was typed, up to Ctrl-Z or F6
  };
  std::vector<Source> files;
  bool listed = false;  // names come from wildcards: each file copied is shown
  for (const std::string& source : sources) {
    std::string s = source;
    if (IsDevice(s) && destination) {
      // A device is read as text: CON gives what is typed, the others give nothing.
      std::string device = DeviceName(s);
      files.push_back({device, device, device == "CON" ? ConsoleText() : std::string()});
      // Input from a device makes this a text copy unless /A or /B was given before. A Ctrl-Z is
      // then written at the end.
      if (!ascii) ascii = true;
      continue;
    }
    if (IsBareDrive(s) || s.back() == '\\' || (!HasWildcard(s) && host_.IsDirectory(s))) s = Join(s, "*.*");
    if (HasWildcard(LastComponent(s))) {
      listed = true;
      auto entries = host_.List(s);
      std::size_t before = files.size();
      // Files alone are taken from the list; subdirectories are passed over. The names from the
      // host have no directory, so that of the source is put in front again.
      if (entries)
        for (const pc::DirEntry& e : *entries)
          if (!(e.attributes & pc::kAttrDirectory))
            files.push_back({std::string(DirectoryPart(s)) + e.name, e.name});
      // In a joined copy a missing source is passed over without a message, and the files that
      // exist are still joined.
      if (files.size() == before && !joined) Line(std::string(kFileNotFound) + " - " + source);
    } else if (host_.IsFile(s)) {
      files.push_back({s, Upper(LastComponent(s))});
    } else if (!joined) {
      Line(std::string(kFileNotFound) + " - " + source);
    }
  }
  if (files.empty()) {
    copied(0);
    return;
  }

  std::string target = destination.value_or("");
  // Without a target the files go to the current directory: `target` is then empty, and Join gives
  // the bare name.
  bool targetIsDirectory = !destination || IsBareDrive(target) || target.back() == '\\' ||
                           (!HasWildcard(target) && !IsDevice(target) && host_.IsDirectory(target));
  bool concatenate = joined || (files.size() > 1 && !targetIsDirectory && !HasWildcard(target));
  if (concatenate && !destination) target = files.front().path;  // COPY A+B adds B to A
  auto same = [&](const std::string& a, const std::string& b) {
    if (IsDevice(a) || IsDevice(b)) return false;
    auto fa = host_.FullPath(a), fb = host_.FullPath(b);
    // Full paths are compared, so a relative and a complete name of the same file are recognized
    // as equal. If one of them has no full path, the files count as different.
    return fa && fb && Upper(*fa) == Upper(*fb);
  };
  // Asks before a file is overwritten: J, N or A (all from now on).
  auto mayOverwrite = [&](const std::string& path) {
    if (!ask || IsDevice(path) || !host_.IsFile(path)) return true;
    for (;;) {
      Out(std::string("Überschreiben von "_cp) + host_.FullPath(path).value_or(path) + " (Ja/Nein/Alle)?");
      // The end of redirected input leaves the file as it is. After A, `ask` is off for the rest
      // of this command.
      auto answer = InputLine();
      if (!answer) return false;
      std::string a = Upper(Trim(*answer));
      if (a == "J") return true;
      if (a == "N") return false;
      if (a == "A") {
        ask = false;
        return true;
      }
    }
  };
  // A device takes what is written: the console shows it, the others discard it.
  auto write = [&](const std::string& path, const std::string& bytes) {
    if (IsSink(path)) return true;
    if (IsCon(path)) {
      Out(bytes);
      return true;
    }
    if (host_.WriteFile(path, bytes, false)) return true;
    Line(kAccessDenied);
    return false;
  };

  if (!concatenate) {
    int count = 0;
    for (const Source& f : files) {
      std::string to = targetIsDirectory ? Join(target, f.name)
                       : HasWildcard(target)
                           ? std::string(DirectoryPart(target)) + MapName(LastComponent(target), f.name)
                           : target;
      if (listed) Line(f.path);
      // Checked before the question and before anything is written, because writing would replace
      // the very file that is to be read.
      if (same(f.path, to)) {
        Line("Datei kann nicht auf sich selbst kopiert werden");
        continue;
      }
      if (!mayOverwrite(to)) continue;
      auto bytes = f.typed ? f.typed : host_.ReadFile(f.path);
      if (!bytes) {
        Line(kAccessDenied);
        continue;
      }
      // For a text copy the content is cut at its first Ctrl-Z and gets exactly one at the end.
      // Without one in the file, find gives npos and substr keeps the whole text.
      if (ascii.value_or(false)) *bytes = bytes->substr(0, bytes->find('\x1A')) + '\x1A';
      // A failed write ends the copying, while a file that cannot be read or must not be
      // overwritten is just passed over. The count holds the files written up to then.
      if (!write(to, *bytes)) break;
      ++count;
    }
    copied(count);
    return;
  }

  // Concatenation: text (up to each file's Ctrl-Z, with one at the end) unless /B says binary.
  bool text = ascii.value_or(true);
  // When files are joined into a directory, the result takes the name of the first source.
  if (targetIsDirectory && destination) target = Join(target, files.front().name);
  std::string bytes;
  // If the first source is the target itself, its content is read below before anything is
  // written, so the others are added to it. No question is needed in that case.
  bool appending = same(files.front().path, target);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // A later source that is also the target cannot be kept in its place; it is reported and left
    // out.
    if (i > 0 && same(files[i].path, target)) {
      Line("Inhalt der Zieldatei ging vor dem Kopieren verloren");
      continue;
    }
    Line(files[i].path);
    auto content = files[i].typed ? files[i].typed : host_.ReadFile(files[i].path);
    if (!content) continue;
    if (text) content = content->substr(0, content->find('\x1A'));
    bytes += *content;
  }
  if (text) bytes += '\x1A';
  if (!appending && !mayOverwrite(target)) {
    copied(0);
    return;
  }
  copied(write(target, bytes) ? 1 : 0);
}

// Deletes one file, the matches of a wildcard or the files of a directory. Subdirectories are not
// removed. The list is complete before the first deletion, and one file that cannot be erased does
// not stop the others.
void CommandInterpreter::DelCommand(std::string_view tail) {
  std::vector<std::string> paths;
  bool ask = false;
  for (const std::string& a : Arguments(tail)) {
    if (a.front() == '/') {
      if (Upper(a) != "/P") {
        Line(std::string("Ungültiger Schalter - "_cp) + a);
        return;
      }
      ask = true;
    } else {
      paths.push_back(a);
    }
  }
  if (paths.empty()) {
    Line(kParameterMissing);
    return;
  }
  if (paths.size() > 1) {
    Line("Zu viele Parameter - " + paths[1]);
    return;
  }
  // A device is no file to delete.
  if (IsDevice(paths[0])) {
    Line(kAccessDenied);
    return;
  }
  std::string pattern = paths[0];
  // A drive or directory stands for its files. It becomes "*.*" here, which also brings up the
  // question for all files below.
  if (IsBareDrive(pattern) || pattern.back() == '\\' || (!HasWildcard(pattern) && host_.IsDirectory(pattern)))
    pattern = Join(pattern, "*.*");
  std::string name(LastComponent(pattern));
  std::string base = name.substr(0, name.find('.'));
  std::string ext = name.find('.') == std::string::npos ? std::string() : name.substr(name.find('.') + 1);
  // Every file of the directory: DOS asks first.
  bool all = (base == "*" || base == "????????") && (ext == "*" || ext == "???");
  // With /P the files are asked about one by one, so the general question is left out.
  if (all && !ask && !AskYesNo(kDeleteAllQuestion)) return;
  std::vector<std::string> files;
  if (HasWildcard(name)) {
    if (auto entries = host_.List(pattern))
      for (const pc::DirEntry& e : *entries)
        if (!(e.attributes & pc::kAttrDirectory))
          files.push_back(std::string(DirectoryPart(pattern)) + e.name);
  } else if (host_.IsFile(pattern)) {
    files.push_back(pattern);
  }
  if (files.empty()) {
    Line(kFileNotFound);
    return;
  }
  for (const std::string& f : files) {
    if (ask && !AskYesNo(host_.FullPath(f).value_or(f) + std::string(",    Löschen (J/N)?"_cp))) continue;
    if (!host_.Erase(f)) Line(kAccessDenied);
  }
}

void CommandInterpreter::RenCommand(std::string_view tail) {
  std::vector<std::string> a = Arguments(tail);
  if (a.size() < 2) {
    Line(kParameterMissing);
    return;
  }
  // The new name may have neither a drive nor a directory; a file stays where it is.
  if (a.size() > 2 || a[1].find_first_of("\\:") != std::string::npos) {
    Line(a.size() > 2 ? "Zu viele Parameter - " + a[2] : std::string("Ungültiger Parameter - "_cp) + a[1]);
    return;
  }
  std::vector<std::string> names;
  // The names are gathered before the first renaming, so a file that has its new name cannot come
  // up a second time.
  if (HasWildcard(LastComponent(a[0]))) {
    if (auto entries = host_.List(a[0]))
      for (const pc::DirEntry& e : *entries)
        if (!(e.attributes & pc::kAttrDirectory)) names.push_back(e.name);
  } else if (!IsDevice(a[0]) && host_.IsFile(a[0])) {
    names.push_back(Upper(LastComponent(a[0])));
  }
  std::string dir(DirectoryPart(a[0]));
  bool failed = names.empty();
  // A device's name is no name for a file.
  for (const std::string& n : names) {
    std::string to = MapName(Upper(a[1]), n);
    // A failure does not end the loop. The remaining files are still renamed, and a single message
    // follows at the end.
    if (IsDevice(to) || !host_.Rename(dir + n, dir + to)) failed = true;
  }
  if (failed) Line("Doppelter Dateiname oder Datei nicht gefunden");
}

void CommandInterpreter::MdCommand(std::string_view tail) {
  std::string_view path = Trim(tail);
  if (path.empty()) {
    Line(kParameterMissing);
    return;
  }
  // A device name counts as present in every directory, so none can be made with such a name.
  if (IsDevice(path) || !host_.MakeDirectory(path)) Line("Verzeichnis kann nicht erstellt werden");
}

void CommandInterpreter::RdCommand(std::string_view tail) {
  std::string_view path = Trim(tail);
  if (path.empty()) {
    Line(kParameterMissing);
    return;
  }
  if (IsDevice(path) || !host_.RemoveDirectory(path)) {
    Line("Ungültiger Pfad, kein Verzeichnis"_cp);
    Line("oder Verzeichnis nicht leer");
  }
}

void CommandInterpreter::VolCommand(std::string_view tail) {
  std::string_view arg = Trim(tail);
  char drive = host_.CurrentDrive();
  if (!arg.empty()) {
    if (!IsBareDrive(arg) || !host_.HasDrive(UpperChar(arg[0]))) {
      Line(kBadDrive);
      return;
    }
    drive = UpperChar(arg[0]);
  }
  Line("");
  VolumeLines(drive);
}

void CommandInterpreter::DateCommand(std::string_view tail) {
  // TT.MM.JJ or TT.MM.JJJJ ('-' and '/' separate as well); two-digit years 80-99 are 19xx, the others 20xx.
  auto set = [&](std::string_view text) {
    int parts[3] = {0, 0, 0};
    int n = 0;
    std::size_t digits = 0;
    for (char c : text) {
      if (c >= '0' && c <= '9') {
        if (n > 2 || ++digits > 4) return false;
        parts[n] = parts[n] * 10 + (c - '0');
      } else if ((c == '.' || c == '-' || c == '/') && digits > 0 && n < 2) {
        ++n;
        digits = 0;
      } else {
        return false;
      }
    }
    if (n != 2 || digits == 0) return false;
    int year = parts[2];
    // `digits` now holds the length of the last part, the year. "1.7.96" gives 96 with two digits
    // and so 1996, "1.7.05" gives 2005, and "1.7.1996" stays as it is.
    if (digits <= 2) year += year >= 80 ? 1900 : 2000;
    return host_.SetDate(year, parts[1], parts[0]);
  };
  std::string_view arg = Trim(tail);
  if (!arg.empty()) {
    if (!set(arg)) Line("Ungültiges Datum"_cp);
    return;
  }
  Line("Aktuelles Datum: " + DateText(host_.Today()));
  for (;;) {
    Out("Neues Datum eingeben (TT.MM.JJ): ");
    auto line = InputLine();
    // An empty line or the end of input keeps the date. Otherwise the question repeats until a
    // date is accepted.
    if (!line || Trim(*line).empty() || set(Trim(*line))) return;
    Line("Ungültiges Datum"_cp);
  }
}

void CommandInterpreter::TimeCommand(std::string_view tail) {
  // HH[:MM[:SS[,hh]]] (':' or '.' between the parts).
  auto set = [&](std::string_view text) {
    int parts[4] = {0, 0, 0, 0};
    int n = 0;
    std::size_t digits = 0;
    for (char c : text) {
      if (c >= '0' && c <= '9') {
        // Parts have at most two digits. With no more than three separators, the index stays
        // within the four parts.
        if (++digits > 2) return false;
        parts[n] = parts[n] * 10 + (c - '0');
      } else if ((c == ':' || c == '.' || c == ',') && digits > 0 && n < 3) {
        ++n;
        digits = 0;
      } else {
        return false;
      }
    }
    if (digits == 0) return false;
    // Parts that were not given stay 0, so "9" means 9:00:00,00. A value the host refuses counts
    // as invalid like a wrong form.
    return host_.SetTime(pc::TimeOfDay{parts[0], parts[1], parts[2], parts[3]});
  };
  std::string_view arg = Trim(tail);
  if (!arg.empty()) {
    if (!set(arg)) Line("Ungültige Uhrzeit"_cp);
    return;
  }
  Line("Aktuelle Uhrzeit: " + TimeText(host_.Now()));
  for (;;) {
    Out("Neue Uhrzeit eingeben: ");
    auto line = InputLine();
    if (!line || Trim(*line).empty() || set(Trim(*line))) return;
    Line("Ungültige Uhrzeit"_cp);
  }
}

// --- Programs and batch files -----------------------------------------------------------------------

std::optional<std::string> CommandInterpreter::FindIn(const std::string& base) {
  if (HasExtension(base)) {
    // A name with an extension is looked for exactly as it is; no other ending is tried.
    if (host_.IsFile(base)) return base;
    return std::nullopt;
  }
  // The order decides between files of the same name: .COM comes before .EXE, and .EXE before
  // .BAT, as in DOS.
  for (const char* ext : {".COM", ".EXE", ".BAT"})
    if (host_.IsFile(base + ext)) return base + ext;
  // A host program without an extension.
  if (host_.IsFile(base)) return base;
  return std::nullopt;
}

std::optional<std::string> CommandInterpreter::FindExecutable(std::string_view name) {
  if (name.empty() || HasWildcard(name)) return std::nullopt;
  std::string base(name);
  if (auto found = FindIn(base)) return found;
  // A name with a directory or drive is looked for just there; PATH is meant for bare names.
  if (base.find_first_of("\\/:") != std::string::npos) return std::nullopt;
  // Then along PATH, directory by directory.
  std::string path = Variable("PATH").value_or("");
  std::size_t i = 0;
  // The last directory has no semicolon behind it: `end` is then the length of the text, and i
  // goes one past it, which ends the loop. Empty entries are skipped, so "C:\DOS;;C:\SPIELE" gives
  // two directories.
  while (i <= path.size()) {
    std::size_t end = path.find(';', i);
    if (end == std::string::npos) end = path.size();
    std::string_view dir = Trim(std::string_view(path).substr(i, end - i));
    i = end + 1;
    if (dir.empty()) continue;
    if (auto found = FindIn(Join(dir, base))) return found;
  }
  return std::nullopt;
}

// Tells whether a line would start something for a DOS session, without running it. It takes the
// line apart in the same order as Dispatch and notes in `look` what it finds: the kinds of
// programs, commands left to DOS and changes of directory. `level` is the depth of the batch files
// and ends rings of them; `inFor` marks a command inside FOR.
bool CommandInterpreter::StartsDosWork(std::string_view line, std::size_t level, bool inFor,
                                       LookAhead& look) {
  std::string_view rest = Trim(line);
  while (!rest.empty() && rest.front() == '@') rest = TrimLeft(rest.substr(1));
  if (rest.empty() || rest.front() == ':') return false;
  if (IsBareDrive(rest)) {
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    // A later program name is looked for from the directory of this drive. An unknown drive
    // changes nothing, as when the line really runs.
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
    // The condition is not examined, since lines before it may still change the outcome. The
    // guarded command is looked into as if it ran.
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
  if (std::find(kInternal.begin(), kInternal.end(), upper) != kInternal.end()) return false;
  if (std::find(kDosOnly.begin(), kDosOnly.end(), upper) != kDosOnly.end()) return other();
  if (split.name.find('%') != std::string::npos) return other();  // a command the machine cannot know
  std::optional<std::string> path;
  if (look.directory && !split.name.empty()) {
    if (split.name.find_first_of("\\/:") == std::string::npos)
      path = FindExecutable(Join(*look.directory, split.name));
    else if (split.name.front() == '\\' || split.name.front() == '/')
      path = FindExecutable(look.directory->substr(0, 2) + split.name);
  }
  if (!path) path = FindExecutable(split.name);
  if (!path) path = ShellNamed(split.name);
  if (!path) return false;  // the machine says that it is not found
  if (Upper(LastComponent(*path)) == "COMMAND.COM") {
    // A second shell: what it runs with /C is looked into as CALL's command is, one level deeper.
    std::string_view rest = TrimLeft(split.tail);
    // Without /C there is no command to look into, and the line does not count as DOS work.
    if (rest.size() < 2 || rest[0] != '/' || UpperChar(rest[1]) != 'C') return false;
    return StartsDosWork(rest.substr(2), level + 1, inFor, look);
  }
  if (Extension(*path) == ".BAT") return BatchStartsDosWork(*path, split.tail, level + 1, look);
  std::string* first = nullptr;
  switch (host_.SessionProgramOf(*path)) {
    case SessionProgram::None:
      // This is noted although the answer is false, because RunLaunchSession must not hand over
      // lines that contain such a program.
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
  // Just the first program of a kind is kept; later ones still count as DOS work through the
  // return value.
  if (first->empty()) *first = host_.FullPath(*path).value_or(*path);
  return true;
}

void CommandInterpreter::LookChangeDirectory(std::string_view target, LookAhead& look) {
  if (target.empty()) return;
  // Goes on from the directory that earlier lines have led to, or from the real one if none has
  // changed it.
  const std::string current = look.directory.value_or(host_.CurrentDirectory(host_.CurrentDrive()));
  std::string path;
  if (target.size() >= 2 && target[1] == ':') {
    // Another drive's directory does not change the current one; a drive-relative one is not followed.
    if (std::toupper(static_cast<unsigned char>(target[0])) != current[0] || target.size() < 3 ||
        (target[2] != '\\' && target[2] != '/'))
      return;
    path = std::string(target);
  } else if (target.front() == '\\' || target.front() == '/') {
    // A path from the root keeps the drive: "\LIS" with the current directory "C:\SPIELE" gives
    // "C:\LIS". The relative "LIS" gives "C:\SPIELE\LIS" in the next branch.
    path = current.substr(0, 2) + std::string(target);
  } else {
    path = Join(current, target);
  }
  auto full = host_.FullPath(path);
  // A directory that does not exist leaves the old one in place, as a failed CD does.
  if (full && host_.IsDirectory(*full)) look.directory = *full;
}

bool CommandInterpreter::BatchStartsDosWork(const std::string& path, std::string_view tail, std::size_t level,
                                            LookAhead& look) {
  // Nested deeper than CALL goes, the machine refuses the batch file with its message. (A batch file
  // named without CALL takes its caller's place; it counts as one deeper here all the same, so that
  // batch files that start each other in a ring are looked into only so far.)
  if (level > kMaxBatchNesting) return false;
  std::vector<std::string> arguments = Words(tail);
  // The same batch file can start different things with other parameters or from another
  // directory, so both belong to the key. The level is part of it because the nesting limit can
  // cut off a deeper look.
  std::string key = std::to_string(level) + '|' + look.directory.value_or("") + '|' + Upper(path);
  for (const std::string& a : arguments) key += '|' + a;
  if (auto seen = look.batches.find(key); seen != look.batches.end()) {
    look.work.Add(seen->second);
    return seen->second.Any();
  }
  // The path becomes %0 for Expand. It is added after the key is made, since the key already
  // contains it.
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
  // The results of this file are added to those of the lines before it, while the answer below and
  // the stored entry are about this file alone.
  look.work.Add(mine);
  const bool dosWork = mine.Any();
  // Stored after the file has been gone through. A batch file that calls itself therefore finds no
  // entry for the deeper level and goes on until the nesting limit ends it.
  look.batches[key] = std::move(mine);
  return dosWork;
}

std::optional<std::string> CommandInterpreter::ShellNamed(std::string_view name) const {
  std::string comspec = Variable("COMSPEC").value_or("");
  if (Upper(LastComponent(comspec)) != "COMMAND.COM") return std::nullopt;
  std::string upper = Upper(name);
  // The shell is recognized by its name or by the full path in COMSPEC, even when the search for
  // files finds none. An environment whose COMSPEC names another program gives no result.
  if (upper == "COMMAND" || upper == "COMMAND.COM" || upper == Upper(comspec)) return comspec;
  return std::nullopt;
}

// Finds the file behind a command and starts it. A program runs at once and sets errorlevel_. A
// batch file merely gets a frame, whose lines run when control is back in RunFrames, and
// errorlevel_ stays as it was.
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
      // The stack does not grow here, so batch files that pass on to each other in this way do not
      // reach the nesting limit. The caller's remaining lines are gone with its frame.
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

// Reads a command line at the prompt straight from the keyboard, regardless of redirection. Unlike
// InputLine it also knows Esc, which clears the line, and it has no end of input.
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
      // One character after another is taken off, so the screen is cleared just as far as
      // something was typed.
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
    LookAhead look;
    // DOS work takes the whole shell into a DOS session that begins with this line. If a Windows
    // program is among it, the line runs here.
    if (StartsDosWork(line, 0, false, look) && look.work.windowsProgram.empty() &&
        look.work.windows64Program.empty()) {
      ProgramStart start = Start({});
      start.work = std::move(look.work);
      if (host_.StartShellSession(line, start)) {
        errorlevel_ = host_.ExitStatus();
        // The session has taken the place of this shell, so the loop ends with it. If none could
        // be started, the line is executed below as usual.
        break;
      }
    }
    Execute(line);
  }
}

}  // namespace machine

// One command line: its expansion, its redirections, and the choice of an internal command or a program.
#include "machine/interpreter/command_line.h"

#include "machine/interpreter/command_interpreter.h"
#include "machine/interpreter/command_table.h"
#include "machine/interpreter/command_text.h"

namespace machine {

using namespace command_text;

bool IsNulDevice(std::string_view path) { return IsSink(path); }

// Internal names are tried before the word is taken whole: "CD.." gives CD with the tail "..", and
// "ECHO." gives ECHO with ".", while CDX is not taken for CD because X is none of the characters
// allowed after the name. The name keeps the case it was typed in.
CommandLine SplitCommand(std::string_view line) {
  line = TrimLeft(line);
  std::size_t end = line.find_first_of(" \t/");
  std::string_view word = line.substr(0, end);
  std::string upper = Upper(word);
  for (const InternalCommand& command : InternalCommands()) {
    std::string_view name = command.name;
    if (upper.compare(0, name.size(), name) != 0) continue;
    if (upper.size() == name.size() || upper[name.size()] == '.' || upper[name.size()] == '\\' ||
        upper[name.size()] == '+')
      return {std::string(word.substr(0, name.size())), std::string(line.substr(name.size()))};
  }
  // The tail starts with the separator itself: "PROG/X" gives PROG and "/X", "PROG X" gives PROG
  // and " X".
  return {std::string(word), end == std::string_view::npos ? std::string() : std::string(line.substr(end))};
}

// Whatever is no sign or file name is copied to the rest, so "DIR >A.TXT /W" leaves DIR and /W
// with two blanks between. With several signs of one direction the last name wins. On failure r
// may already hold names taken earlier in the line.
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
      // %0 moves with SHIFT as well: with shift 1, %0 gives arguments[1] and %1 gives
      // arguments[2]. A number past the end adds no text.
      std::size_t n = shift + static_cast<std::size_t>(next - '0');
      if (n < arguments.size()) out += arguments[n];
      ++i;
    } else {
      std::size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos) continue;  // no variable after all: the % goes
      // An unset name vanishes with both its signs. A value is added as it stands, so a % inside
      // it is not expanded again.
      if (auto value = Variable(line.substr(i + 1, close - i - 1))) out += *value;
      i = close;
    }
  }
  return out;
}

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
  // Without a redirection of its own the command keeps the capture_ and input_ already in force,
  // so it stays inside the redirection of an enclosing command.
  if (r.output.empty() && r.input.empty()) {
    DispatchCommand(*command, call, fromBatch);
    return;
  }
  std::string inputText;
  if (!r.input.empty() && !IsSink(r.input)) {
    auto text = host_.ReadFile(r.input);
    if (!text) {
      Line(kFileNotFound);
      return;
    }
    inputText = std::move(*text);
  }
  // For NUL toFile is false, yet capture_ is set below, so the text is collected and then dropped.
  bool toFile = !r.output.empty() && !IsSink(r.output);
  // The output file is made before the command runs, as DOS does; what the command writes is added.
  if (toFile && !host_.WriteFile(r.output, "", r.append)) {
    Line(kAccessDenied);
    return;
  }
  std::string captured;
  // capture_ and input_ will point at locals of this call, so the old values must be back before
  // it returns. Saving them also lets redirections nest: a command with only <X replaces the input
  // and leaves an outer capture in place.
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
    capture_ = &captured;
    redirection_.output = r.output;
    redirection_.append = true;  // made above: a program adds to it
  }
  DispatchCommand(*command, call, fromBatch);
  if (toFile && !captured.empty()) host_.WriteFile(r.output, captured, true);
  capture_ = savedCapture;
  input_ = savedInput;
  inputAt_ = savedInputAt;
  redirection_ = savedRedirection;
}

void CommandInterpreter::DispatchCommand(std::string_view line, bool call, bool fromBatch) {
  std::string_view trimmed = Trim(line);
  if (trimmed.empty()) return;
  if (IsBareDrive(trimmed)) {
    if (!host_.HasDrive(UpperChar(trimmed[0])) || !host_.ChangeDirectory(trimmed)) Line(kBadDrive);
    return;
  }
  // Split from line, not from trimmed, so that blanks at the end stay in the tail.
  CommandLine command = SplitCommand(line);
  std::string upper = Upper(command.name);
  // Internal commands go first; a program is looked for only when Internal declines the name.
  if (Internal(upper, command.tail, call, fromBatch)) return;
  RunFile(command.name, command.tail, call, fromBatch);
}

}  // namespace machine

// The batch language: running a frame's lines, IF, GOTO, FOR, CALL, SHIFT, PAUSE, EXIT and ECHO.
#include "machine/interpreter/batch_language.h"

#include <algorithm>
#include <tuple>

#include "machine/interpreter/command_interpreter.h"
#include "machine/interpreter/command_text.h"

namespace machine {

using namespace command_text;

namespace {

// The first word of a text and the rest after it.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view text) {
  text = TrimLeft(text);
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  // The rest still begins with the blank that ended the word, so the callers trim it. Both parts
  // are views into the caller's text.
  return {text.substr(0, end), text.substr(end)};
}

}  // namespace

// The command in the result is a view into `tail`, so that text must outlive the result. "NOT
// ERRORLEVEL 2 GOTO X" gives negate, level 2 and the command "GOTO X".
std::optional<IfParts> ParseIf(std::string_view tail) {
  IfParts p;
  std::string_view rest = TrimLeft(tail);
  auto [word, after] = FirstWord(rest);
  if (Upper(word) == "NOT") {
    p.negate = true;
    rest = TrimLeft(after);
    std::tie(word, after) = FirstWord(rest);
  }
  std::string upper = Upper(word);
  if (upper == "ERRORLEVEL" || upper == "EXIST") {
    auto [argument, command] = FirstWord(after);
    if (argument.empty()) return std::nullopt;
    if (upper == "ERRORLEVEL") {
      p.kind = IfParts::Kind::Errorlevel;
      // Three digits at most keep the level within 999, so std::stoi below can neither overflow
      // nor meet a sign.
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
    // Quotes are ordinary characters here: for `""=="" GOTO END` both strings are the two quote
    // marks, and the condition holds.
    p.left = std::string(rest.substr(0, i));
    while (i < rest.size() && IsBlank(rest[i])) ++i;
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

std::optional<ForParts> ParseFor(std::string_view tail) {
  std::string_view rest = TrimLeft(tail);
  if (rest.size() < 2 || rest[0] != '%' || IsBlank(rest[1])) return std::nullopt;
  ForParts p;
  p.variable = rest[1];
  rest = TrimLeft(rest.substr(2));
  // No blank is asked for after IN, so "IN(A B)" passes; DO below must be followed by a blank.
  if (Upper(rest.substr(0, 2)) != "IN") return std::nullopt;
  rest = TrimLeft(rest.substr(2));
  if (rest.empty() || rest.front() != '(') return std::nullopt;
  // The first ')' closes the set, so no item can contain one.
  std::size_t close = rest.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  p.items = Words(rest.substr(1, close - 1));
  rest = TrimLeft(rest.substr(close + 1));
  if (Upper(rest.substr(0, 2)) != "DO" || (rest.size() > 2 && !IsBlank(rest[2]))) return std::nullopt;
  p.command = std::string(TrimLeft(rest.substr(2)));
  if (p.command.empty()) return std::nullopt;
  return p;
}

// One pass from left to right: an inserted value is not scanned again, so a '%' in it cannot start
// another replacement. The variable's case counts: with 'F' and "A.TXT", "TYPE %F %f" becomes
// "TYPE A.TXT %f".
std::string Substitute(std::string_view command, char variable, std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == variable) {
      out += value;
      ++i;
    } else {
      out += command[i];
    }
  }
  return out;
}

void CommandInterpreter::Execute(std::string_view line) {
  exit_ = false;
  // Frames already on the stack belong to an outer run; RunFrames stops once the stack is back to
  // this depth.
  std::size_t base = frames_.size();
  Dispatch(line, false, false);
  RunFrames(base);
  // Back at the prompt, echo is on again.
  if (frames_.empty()) echo_ = true;
}

// Each turn takes one line from the last frame, so a frame put on top by a line runs to its end
// before the one beneath goes on.
void CommandInterpreter::RunFrames(std::size_t base) {
  while (frames_.size() > base) {
    if (exit_) {
      frames_.resize(base);
      break;
    }
    Frame& frame = frames_.back();
    // Taken before NextLine advances the counter, so this is the zero-based number of the line
    // about to run.
    std::size_t index = frame.next;
    auto line = NextLine(frame);
    if (!line) {
      frames_.pop_back();
      continue;
    }
    // Once for every line, so that a batch file looping through GOTO still gives the host its
    // turn.
    host_.Idle();
    if (index == 0 && frame.returnStart > 0 && RunLaunchSession(frame, *line)) continue;
    if (index < frame.returnStart && RunSessionFrom(frame, index, *line)) continue;
    ExecuteBatchLine(*line);
  }
}

std::optional<std::string> CommandInterpreter::NextLine(Frame& frame) {
  std::optional<std::string> line;
  // Lines waiting in `ahead` go before the reader's, and are given out even when `ended` is set.
  // Whoever stops a frame must therefore clear `ahead` too.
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

void CommandInterpreter::ExecuteBatchLine(std::string_view line) {
  const Frame& frame = frames_.back();
  // Variables are filled in before the tests below, so a line that expands to nothing is skipped
  // like an empty one.
  std::string expanded = Expand(line, frame.arguments, frame.shift);
  std::string_view rest = TrimLeft(expanded);
  if (rest.empty() || rest.front() == ':') return;  // empty lines and labels do nothing
  if (rest.front() == '@') {
    rest.remove_prefix(1);
  } else if (echo_) {
    // As DOS shows a batch line: a blank line, the prompt and the line with its variables filled in.
    host_.Write("\r\n" + Prompt() + expanded + "\r\n");
  }
  // `rest` points into `expanded`, which has to live until the dispatch returns.
  Dispatch(rest, false, true);
}

void CommandInterpreter::CallCommand(std::string_view tail, bool fromBatch) {
  std::string_view target = TrimLeft(tail);
  if (!target.empty()) Dispatch(target, true, fromBatch);
}

void CommandInterpreter::PauseCommand() {
  Out(kPressAnyKey);
  // A first code of 0 announces an extended key, such as an arrow key; its second code is read
  // here too, or the next read would take it for a key of its own.
  if (InputKey() == std::uint8_t{0}) InputKey();
  Out("\r\n");
}

void CommandInterpreter::ExitCommand(bool fromBatch) {
  // In a batch file EXIT ends that batch file; its caller goes on.
  if (fromBatch && !frames_.empty()) {
    // The frame is only marked as ended; RunFrames takes it off when NextLine finds nothing more.
    frames_.back().ended = true;
    frames_.back().ahead.clear();
  } else {
    exit_ = true;
  }
}

void CommandInterpreter::ShiftCommand(bool fromBatch) {
  // The arguments stay as they are; the count is handed to Expand with each later line.
  if (fromBatch && !frames_.empty()) ++frames_.back().shift;
}

void CommandInterpreter::EchoCommand(std::string_view tail) {
  if (!tail.empty() && tail.front() == '.') {
    Line(tail.substr(1));
    return;
  }
  std::string_view text = tail;
  // Just one blank separates ECHO from its text; further ones are printed as part of it.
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

bool CommandInterpreter::Exists(std::string_view path) {
  if (IsDevice(path)) {
    // A device exists in every directory: DIR\NUL asks whether the directory is there.
    std::string_view dir = DirectoryPart(WithoutDeviceColon(path));
    if (dir.empty()) return true;
    std::string d(dir);
    // "C:\DOS\" loses its last backslash, while the roots "C:\" and "\" keep theirs.
    if (d.size() > 1 && d.back() == '\\' && d[d.size() - 2] != ':') d.pop_back();
    return host_.IsDirectory(d);
  }
  if (HasWildcard(LastComponent(path))) {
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
      // True for the given level and anything above it: with errorlevel 3, both ERRORLEVEL 2 and
      // ERRORLEVEL 3 hold. Batch files therefore test the highest level first.
      holds = errorlevel_ >= p->level;
      break;
    case IfParts::Kind::Exist:
      holds = Exists(p->left);
      break;
    case IfParts::Kind::Equal:
      holds = p->left == p->right;
      break;
  }
  if (holds != p->negate) Dispatch(p->command, call, fromBatch);
}

void CommandInterpreter::GotoCommand(std::string_view tail, bool fromBatch) {
  if (!fromBatch || frames_.empty()) return;
  std::string_view label = Trim(tail);
  if (!label.empty() && label.front() == ':') label.remove_prefix(1);
  auto labelName = [](std::string_view s) {
    std::size_t end = 0;
    while (end < s.size() && !IsDelimiter(s[end])) ++end;
    // Eight characters count, in either case: LONGLABEL1 and LONGLABEL2 both become LONGLABE, and
    // the first one in the file is taken.
    return Upper(s.substr(0, std::min<std::size_t>(end, 8)));
  };
  std::string wanted = labelName(label);
  Frame& frame = frames_.back();
  // These lines were read for the old position and would otherwise run before the ones after the
  // label.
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
      // `count` includes the label's own line: a label on the fifth line gives 5, the zero-based
      // number of the line after it.
      frame.next = count;
      frame.ended = false;
      return;
    }
  }
  Line("Sprungmarke nicht gefunden");
  // A missing label, an empty one or a file that cannot be opened ends this batch file; a calling
  // frame beneath goes on.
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
  // The whole set is gathered before the first command runs, so files that the commands make or
  // delete do not change it.
  std::vector<std::string> values;
  for (const std::string& item : p->items) {
    if (!HasWildcard(item)) {
      // Taken as it stands, without asking whether such a file exists.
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

}  // namespace machine

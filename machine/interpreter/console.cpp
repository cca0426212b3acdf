// The console: what commands write (or a redirection captures), the prompt, and what is typed at it.
#include "machine/interpreter/command_interpreter.h"
#include "machine/interpreter/command_text.h"

namespace machine {

using namespace command_text;

namespace {

constexpr std::size_t kMaxTypedLine = 127;

}  // namespace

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
    if (!key) {
      if (line.empty()) return std::nullopt;
      Out("\r\n");
      return line;
    }
    if (*key == 0) {
      InputKey();
      continue;
    }
    if (*key == '\r') {
      Out("\r\n");
      return line;
    }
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
    if (!key || *key == 0x1A || (*key == 0 && InputKey() == std::uint8_t{0x40})) break;
    if (*key == 0 || *key == '\n') continue;
    if (*key == 8) {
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
    if (!answer) return false;
    std::string a = Upper(Trim(*answer));
    if (a == "J") return true;
    if (a == "N") return false;
  }
}

void CommandInterpreter::FlushCapture() {
  if (!capture_ || capture_->empty()) return;
  if (!IsSink(redirection_.output)) host_.WriteFile(redirection_.output, *capture_, true);
  capture_->clear();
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
    if (RunShellSession(line)) break;
    Execute(line);
  }
}

}  // namespace machine

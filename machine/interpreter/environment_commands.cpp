// The environment and the clock: variables, SET, PATH, PROMPT, VER, VOL, DATE and TIME.
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <utility>

#include "machine/interpreter/command_interpreter.h"
#include "machine/interpreter/command_text.h"
#include "platform/cp437.h"

namespace machine {

using namespace command_text;

namespace {

// How much room the environment has, as DOS's largest environment.
constexpr std::size_t kEnvironmentSpace = 32768;
// What VER and $V in the prompt show.
constexpr std::string_view kVersion = "Lumiroad PC, Befehlsinterpreter 1.0";
// The prompt's $ codes that stand for a text of their own.
constexpr std::pair<char, std::string_view> kPromptTexts[] = {{'G', ">"},    {'L', "<"},    {'B', "|"},
                                                              {'Q', "="},    {'$', "$"},    {'V', kVersion},
                                                              {'_', "\r\n"}, {'E', "\x1B"}, {'H', "\b"}};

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

// Numbers with one of `separators` between them ("1.7.96", "9:05"): at most `count` numbers of at most
// `maxDigits` digits each; nothing for anything else. `lastDigits` is how many digits the last one has.
std::optional<std::vector<int>> NumberParts(std::string_view text, std::string_view separators,
                                            std::size_t count, std::size_t maxDigits,
                                            std::size_t& lastDigits) {
  std::vector<int> parts{0};
  std::size_t digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (++digits > maxDigits) return std::nullopt;
      parts.back() = parts.back() * 10 + (c - '0');
    } else if (separators.find(c) != std::string_view::npos && digits > 0 && parts.size() < count) {
      parts.push_back(0);
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  lastDigits = digits;
  return parts;
}

}  // namespace

std::optional<std::string> CommandInterpreter::Variable(std::string_view name) const {
  std::string key = Upper(name) + "=";
  for (const std::string& entry : environment_)
    if (entry.compare(0, key.size(), key) == 0) return entry.substr(key.size());
  return std::nullopt;
}

void CommandInterpreter::SetVariable(std::string_view name, std::string_view value) {
  std::string key = Upper(name) + "=";
  std::size_t used = 0;
  for (const std::string& entry : environment_) used += entry.size() + 1;
  auto it = std::find_if(environment_.begin(), environment_.end(),
                         [&](const std::string& e) { return e.compare(0, key.size(), key) == 0; });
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

std::string CommandInterpreter::Prompt() {
  std::string format = Variable("PROMPT").value_or("$P$G");
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '$' || i + 1 >= format.size())
      out += format[i];
    else
      out += PromptCode(UpperChar(format[++i]));
  }
  return out;
}

std::string CommandInterpreter::PromptCode(char code) {
  switch (code) {
    case 'P':
      return host_.CurrentDirectory(host_.CurrentDrive());
    case 'T':
      return TimeText(host_.Now());
    case 'D':
      return DateText(host_.Today());
    case 'N':
      return std::string(1, host_.CurrentDrive());
    default:
      break;
  }
  for (const auto& [letter, text] : kPromptTexts)
    if (letter == code) return std::string(text);
  return {};  // unknown codes show nothing
}

void CommandInterpreter::VerCommand() {
  Line("");
  Line(kVersion);
  Line("");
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
  SetVariable(text.substr(0, eq), text.substr(eq + 1));
}

void CommandInterpreter::PathCommand(std::string_view tail) {
  std::string_view text = Trim(tail);
  if (!text.empty() && text.front() == '=') text = Trim(text.substr(1));
  if (text.empty()) {
    auto path = Variable("PATH");
    Line(path ? "PATH=" + *path : std::string("Kein Pfad"));
  } else if (text == ";") {
    SetVariable("PATH", "");
  } else {
    SetVariable("PATH", Upper(text));
  }
}

void CommandInterpreter::PromptCommand(std::string_view tail) {
  std::string_view text = TrimLeft(tail);
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  SetVariable("PROMPT", text);
}

void CommandInterpreter::VolumeLines(char drive) {
  VolumeInfo v = host_.Volume(drive);
  if (v.label.empty())
    Line(std::string(" Datenträger in Laufwerk "_cp) + drive + " hat keine Bezeichnung");
  else
    Line(std::string(" Datenträger in Laufwerk "_cp) + drive + " ist " + v.label);
  char serial[16];
  std::snprintf(serial, sizeof serial, "%04X-%04X", static_cast<unsigned>(v.serial >> 16),
                static_cast<unsigned>(v.serial & 0xFFFF));
  Line(std::string(" Seriennummer des Datenträgers: "_cp) + serial);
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

void CommandInterpreter::SetClockCommand(std::string_view tail, const std::string& current,
                                         std::string_view question, std::string_view invalid,
                                         const std::function<bool(std::string_view)>& set) {
  std::string_view arg = Trim(tail);
  if (!arg.empty()) {
    if (!set(arg)) Line(invalid);
    return;
  }
  Line(current);
  for (;;) {
    Out(question);
    auto line = InputLine();
    if (!line || Trim(*line).empty() || set(Trim(*line))) return;
    Line(invalid);
  }
}

void CommandInterpreter::DateCommand(std::string_view tail) {
  // TT.MM.JJ or TT.MM.JJJJ ('-' and '/' separate as well); two-digit years 80-99 are 19xx, the others 20xx.
  auto set = [&](std::string_view text) {
    std::size_t digits = 0;
    auto parts = NumberParts(text, ".-/", 3, 4, digits);
    if (!parts || parts->size() != 3) return false;
    int year = (*parts)[2];
    if (digits <= 2) year += year >= 80 ? 1900 : 2000;
    return host_.SetDate(year, (*parts)[1], (*parts)[0]);
  };
  SetClockCommand(tail, "Aktuelles Datum: " + DateText(host_.Today()),
                  "Neues Datum eingeben (TT.MM.JJ): ", "Ungültiges Datum"_cp, set);
}

void CommandInterpreter::TimeCommand(std::string_view tail) {
  // HH[:MM[:SS[,hh]]] (':' or '.' between the parts).
  auto set = [&](std::string_view text) {
    std::size_t digits = 0;
    auto parts = NumberParts(text, ":.,", 4, 2, digits);
    if (!parts) return false;
    parts->resize(4);
    return host_.SetTime(pc::TimeOfDay{(*parts)[0], (*parts)[1], (*parts)[2], (*parts)[3]});
  };
  SetClockCommand(tail, "Aktuelle Uhrzeit: " + TimeText(host_.Now()),
                  "Neue Uhrzeit eingeben: ", "Ungültige Uhrzeit"_cp, set);
}

}  // namespace machine

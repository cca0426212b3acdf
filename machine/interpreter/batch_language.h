// The parts of the batch language's IF and FOR lines, shared by the interpreter that runs them and the
// look-ahead that finds what a batch file starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

// IF's condition and the command it guards.
struct IfParts {
  bool negate = false;
  enum class Kind { Errorlevel, Exist, Equal } kind = Kind::Equal;
  std::string left, right;
  int level = 0;
  std::string_view command;
};
// IF [NOT] ERRORLEVEL n / EXIST path / a==b, then the command; nothing for a line that is none.
std::optional<IfParts> ParseIf(std::string_view tail);

// FOR %V IN (set) DO command.
struct ForParts {
  char variable = 0;
  std::vector<std::string> items;
  std::string command;
};
std::optional<ForParts> ParseFor(std::string_view tail);

// FOR's command with its variable replaced.
std::string Substitute(std::string_view command, char variable, std::string_view value);

}  // namespace machine

// The search for a program: the name as given, then along PATH; COMMAND as %COMSPEC%.
#include "machine/interpreter/command_interpreter.h"
#include "machine/interpreter/command_text.h"

namespace machine {

using namespace command_text;

// Turns a command name into the path of a file to run, or nullopt. FindExecutable tries the name
// as given and then in each PATH directory, with FindIn settling the extension at each place, so
// an earlier directory wins whatever its file's extension. ShellNamed is a separate check against
// COMSPEC.
std::optional<std::string> CommandInterpreter::FindIn(const std::string& base) {
  if (HasExtension(base)) {
    if (host_.IsFile(base)) return base;
    return std::nullopt;
  }
  // The order decides: with GAME.COM and GAME.BAT side by side, GAME finds GAME.COM.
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
  // A name with a drive or path is not looked for along PATH.
  if (base.find_first_of("\\/:") != std::string::npos) return std::nullopt;
  // Then along PATH, directory by directory.
  std::string path = Variable("PATH").value_or("");
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t end = path.find(';', i);
    if (end == std::string::npos) end = path.size();
    std::string_view dir = Trim(std::string_view(path).substr(i, end - i));
    // Set before the skip below, so empty entries as in "C:\DOS;;D:\" cannot stall the loop.
    i = end + 1;
    if (dir.empty()) continue;
    if (auto found = FindIn(Join(dir, base))) return found;
  }
  return std::nullopt;
}

std::optional<std::string> CommandInterpreter::ShellNamed(std::string_view name) const {
  std::string comspec = Variable("COMSPEC").value_or("");
  // An unset COMSPEC, or one naming another file, gives no shell.
  if (Upper(LastComponent(comspec)) != "COMMAND.COM") return std::nullopt;
  std::string upper = Upper(name);
  if (upper == "COMMAND" || upper == "COMMAND.COM" || upper == Upper(comspec)) return comspec;
  return std::nullopt;
}

}  // namespace machine

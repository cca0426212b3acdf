#include "machine/interpreter/command_table.h"

#include <algorithm>

#include "machine/interpreter/command_interpreter.h"

namespace machine {

std::span<const InternalCommand> InternalCommands() {
  using C = CommandInterpreter;
  using K = const CommandCall&;
  // Where each one's code is: the file commands in file_commands.cpp, the environment and the clock in
  // environment_commands.cpp, the batch language in batch_language.cpp.
  static constexpr InternalCommand kTable[] = {
      {"ECHO", [](C& c, K k) { c.EchoCommand(k.tail); }},
      {"REM", [](C&, K) {}},
      {"CLS", [](C& c, K) { c.host_.ClearScreen(); }},
      {"CHDIR", [](C& c, K k) { c.ChangeDirectoryCommand(k.tail); }},
      {"CD", [](C& c, K k) { c.ChangeDirectoryCommand(k.tail); }},
      {"CALL", [](C& c, K k) { c.CallCommand(k.tail, k.fromBatch); }},
      {"PAUSE", [](C& c, K) { c.PauseCommand(); }},
      {"EXIT", [](C& c, K k) { c.ExitCommand(k.fromBatch); }},
      {"DIR", [](C& c, K k) { c.DirCommand(k.tail); }},
      {"TYPE", [](C& c, K k) { c.TypeCommand(k.tail); }},
      {"VER", [](C& c, K) { c.VerCommand(); }},
      {"SET", [](C& c, K k) { c.SetCommand(k.tail); }},
      {"IF", [](C& c, K k) { c.IfCommand(k.tail, k.call, k.fromBatch); }},
      {"GOTO", [](C& c, K k) { c.GotoCommand(k.tail, k.fromBatch); }},
      {"FOR", [](C& c, K k) { c.ForCommand(k.tail, k.call, k.fromBatch); }},
      {"SHIFT", [](C& c, K k) { c.ShiftCommand(k.fromBatch); }},
      {"COPY", [](C& c, K k) { c.CopyCommand(k.tail, k.fromBatch); }},
      {"DEL", [](C& c, K k) { c.DelCommand(k.tail); }},
      {"ERASE", [](C& c, K k) { c.DelCommand(k.tail); }},
      {"RENAME", [](C& c, K k) { c.RenCommand(k.tail); }},
      {"REN", [](C& c, K k) { c.RenCommand(k.tail); }},
      {"MKDIR", [](C& c, K k) { c.MdCommand(k.tail); }},
      {"MD", [](C& c, K k) { c.MdCommand(k.tail); }},
      {"RMDIR", [](C& c, K k) { c.RdCommand(k.tail); }},
      {"RD", [](C& c, K k) { c.RdCommand(k.tail); }},
      {"PATH", [](C& c, K k) { c.PathCommand(k.tail); }},
      {"PROMPT", [](C& c, K k) { c.PromptCommand(k.tail); }},
      {"VOL", [](C& c, K k) { c.VolCommand(k.tail); }},
      {"DATE", [](C& c, K k) { c.DateCommand(k.tail); }},
      {"TIME", [](C& c, K k) { c.TimeCommand(k.tail); }},
  };
  return kTable;
}

const InternalCommand* FindInternal(std::string_view upperName) {
  auto table = InternalCommands();
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const InternalCommand& command) { return command.name == upperName; });
  return it == table.end() ? nullptr : &*it;
}

bool CommandInterpreter::Internal(const std::string& name, std::string_view tail, bool call, bool fromBatch) {
  const InternalCommand* command = FindInternal(name);
  if (!command) return false;
  command->run(*this, {tail, call, fromBatch});
  return true;
}

}  // namespace machine

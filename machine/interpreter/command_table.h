// The internal commands of the interpreter: the one table from a command's name to the code that runs it
// (command_table.cpp), and the only list of their names.
#pragma once

#include <span>
#include <string_view>

namespace machine {

class CommandInterpreter;

// How an internal command was called: the tail after its name, whether through CALL, whether a batch
// line holds it.
struct CommandCall {
  std::string_view tail;
  bool call = false;
  bool fromBatch = false;
};

struct InternalCommand {
  std::string_view name;  // in upper case
  void (*run)(CommandInterpreter& interpreter, const CommandCall& call);
};

// The internal commands; a longer name before a shorter one that begins it.
std::span<const InternalCommand> InternalCommands();
// The internal command of a name in upper case, or nothing.
const InternalCommand* FindInternal(std::string_view upperName);

}  // namespace machine

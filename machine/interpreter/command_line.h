// Taking a command line apart: its redirection (the command word and the tail are SplitCommand's, in
// command_interpreter.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "machine/interpreter/command_host.h"

namespace machine {

// Takes <, > and >> with their file names out of a line; nothing for a sign without a name.
std::optional<std::string> TakeRedirection(std::string_view line, Redirection& r);

}  // namespace machine

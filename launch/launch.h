// Launching the selected entry through RUN.BAT, and handing a command to DOS through the keyboard buffer.
#pragma once

#include <string_view>

namespace lumiroad {

struct Launcher;

void LaunchEntry(Launcher& l);
// Puts the command and a CR into the BIOS keyboard buffer and ends the program.
[[noreturn]] void StuffKeyboardAndHalt(Launcher& l, std::string_view command);

}  // namespace lumiroad

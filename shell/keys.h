// The keyboard commands of the main screen.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace lumiroad {

struct Launcher;

// Reads one key (two reads for an extended key) and runs its command.
void HandleKey(Launcher& l);

// The two lines of the key test message for a key without a command: the character typed and its
// code, or for an extended key the character of its second code and that code.
std::pair<std::string, std::string> KeyTestLines(std::uint8_t code, bool extended);

}  // namespace lumiroad

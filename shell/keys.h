// The keyboard commands of the main screen.
#pragma once

namespace lumiroad {

struct Launcher;

// Reads one key (two reads for an extended key) and runs its command.
void HandleKey(Launcher& l);

}  // namespace lumiroad

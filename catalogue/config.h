// LUMIROAD.INI: the two colour codes and the place the user was looking at, kept from run to run.
#pragma once

namespace lumiroad {

struct Launcher;

void ResetConfiguration(Launcher& l);
// Defaults, then the file (positional), then the named map is loaded.
void LoadConfiguration(Launcher& l);
// Writes the file; true when it was created and written.
bool SaveConfiguration(Launcher& l);

}  // namespace lumiroad

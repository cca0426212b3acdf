// Leaving through RUN.BAT for a file the user names, or for a DOS shell.
#pragma once

namespace lumiroad {

struct Launcher;

void StartUserFile(Launcher& l);
void StartDosShell(Launcher& l);

}  // namespace lumiroad

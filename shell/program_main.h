// The launcher's entry and exit: the start sequence, the main loop, the normal end.
#pragma once

#include <string>

namespace pc {
class Pc;
}

namespace lumiroad {

struct Launcher;

// Runs the launcher on the PC; ends the program (never returns normally).
[[noreturn]] void ProgramMain(pc::Pc& pc);

// Installs what the lower floors call upwards through Launcher::hooks: the screen saver and the file
// finder. Every Launcher that runs the screens needs them.
void InstallLauncherHooks(Launcher& l);

// The write probe and the memory check; returns only when both pass.
void StartupChecks(Launcher& l);
// Deletes every ordinary file of TEMPORY\ that can be opened.
void CleanTempDirectory(Launcher& l);
void DeleteIfOpenable(Launcher& l, const std::string& path);
// Removes the hidden working files that cut-off rewrites of an earlier run left in the launcher's
// directory, its TEMPORY\ and its MAPS\.
void RemoveLeftoverWorkingFiles(Launcher& l);

}  // namespace lumiroad

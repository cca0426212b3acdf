// The parts of "Datei starten" after its dialog, apart so that they can be called with a name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumiroad {

struct Launcher;

// Checks that the named file exists and hands over to RUN.BAT with the body that starts it.
void StartNamedFile(Launcher& l, const std::string& name);

// The body of RUN.BAT that starts a file named with its full path ("C:\SPIELE\LIS\SPIEL.BAT"): the drive,
// the change to its directory and the CALL of the file.
std::vector<std::string> UserFileBody(std::string_view fullPath);

}  // namespace lumiroad

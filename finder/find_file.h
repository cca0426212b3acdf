// The file finder "Eine Datei suchen": browse drives and directories and pick a program file.
#pragma once

#include <string>

namespace lumiroad {

struct Launcher;

// The full path of the chosen file, or the empty string. The start directory is current again after.
std::string FindFile(Launcher& l);

}  // namespace lumiroad

// The program copy: the selected entry's directory tree from its medium to a target directory.
#pragma once

namespace lumiroad {

struct Launcher;

void CopyProgram(Launcher& l);

}  // namespace lumiroad

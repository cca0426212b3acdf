// Copying the selected entry's program from its medium to a target directory.
#pragma once

namespace lumiroad {

struct Launcher;

void CopyProgram(Launcher& l);

}  // namespace lumiroad

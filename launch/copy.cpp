#include "launch/copy.h"

#include "shell/launcher.h"

namespace lumiroad {

// Not built yet.
void CopyProgram(Launcher&) {}

}  // namespace lumiroad

#include "finder/find_file.h"

#include "shell/launcher.h"

namespace lumiroad {

// Not built yet.
std::string FindFile(Launcher&) { return {}; }

}  // namespace lumiroad

#include "runlog/run_log.h"

#include "shell/launcher.h"

namespace lumiroad {

// Not built yet.
void LogRun(Launcher&) {}
void LogInspector(Launcher&, bool) {}

}  // namespace lumiroad

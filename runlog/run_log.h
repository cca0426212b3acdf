// The run log INSPECT.LOG: completing a pending run record at start, and paging through the log.
#pragma once

namespace lumiroad {

struct Launcher;

void LogRun(Launcher& l);
void LogInspector(Launcher& l, bool lastPageOnly);

}  // namespace lumiroad

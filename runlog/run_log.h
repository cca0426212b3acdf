// The run log INSPECT.LOG: completing a pending run record at start, and paging through the log.
#pragma once

#include <string>

namespace lumiroad {

struct Launcher;

void LogRun(Launcher& l);
void LogInspector(Launcher& l, bool lastPageOnly);

// The time the on-screen clock last showed, "HH:MM:SS" (two digits each, a leading zero below 10).
std::string ClockText(const Launcher& l);

}  // namespace lumiroad

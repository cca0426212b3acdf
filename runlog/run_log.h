// The run log INSPECT.LOG: completing a pending run record at start, and paging through the log.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace lumiroad {

struct Launcher;

// Completes the pending record INSPECT.TMP into a line of INSPECT.LOG and shows the log's last page;
// a launch that the machine says started nothing (pc::Pc::launchStartedNothing) is dropped unlogged.
void LogRun(Launcher& l);
void LogInspector(Launcher& l, bool lastPageOnly);
// The machine's end (its close, a signal, the time-out) while a launch was under way: the pending record
// in the launcher's DOS directory becomes a line that ends now, at the PC's time of day, and nothing is
// left for the next start; dropped where the launch started nothing. Shows nothing.
void LogEndedRun(pc::Pc& pc, const std::string& launcherDirectory);

// One page of the inspector: its dialog's title and its two texts of two log lines each.
struct LogPage {
  std::string title, text1, text2;
};
// The pages of INSPECT.LOG, four lines to a page and at least one; nothing when it cannot be opened.
std::optional<std::vector<LogPage>> ReadLogPages(Launcher& l);

// The time the on-screen clock last showed, "HH:MM:SS" (two digits each, a leading zero below 10).
std::string ClockText(const Launcher& l);

}  // namespace lumiroad

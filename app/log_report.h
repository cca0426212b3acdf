// lumiroad log: what was played and for how long, from the run log INSPECT.LOG.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct LogRun {
  std::string name;                      // CP437
  int startSeconds = 0, endSeconds = 0;  // seconds since midnight
  std::optional<std::string> date;       // YYYY-MM-DD of the run's end, where it is known
  // The run's length; a run that passes midnight ends on the next day.
  int Duration() const {
    return endSeconds >= startSeconds ? endSeconds - startSeconds : endSeconds + 86400 - startSeconds;
  }
};

struct ProgramTotal {
  std::string name;
  int runs = 0;
  std::int64_t seconds = 0;
};

// One log line as the launcher writes it (0xAF name "« von " HH:MM:SS " bis " HH:MM:SS); nothing for
// anything else.
std::optional<LogRun> ParseLogLine(const std::string& cp437);
// Per program, longest total first (then by name).
std::vector<ProgramTotal> Totals(const std::vector<LogRun>& runs);

struct LogOptions {
  std::string launcher;              // the installation holding INSPECT.LOG; empty: the user's
  std::optional<std::string> since;  // YYYY-MM-DD
  bool csv = false;
};
extern const char* const kLogUsage;
bool ParseLogOptions(const std::vector<std::string>& args, LogOptions& options, std::string& error);
int RunLogReport(const LogOptions& options, std::ostream& out, std::ostream& err);

// The dates of the log's lines are kept beside it in a hidden host file, one YYYY-MM-DD per line, since
// the log itself has times only. The machine brings it up to date after each run of the launcher.
inline constexpr const char* kLogDatesFile = ".inspect-log-dates";
void RecordLogDates(const std::string& launcherHostDirectory, const std::string& today);

}  // namespace app

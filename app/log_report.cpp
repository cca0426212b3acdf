/*
 * Sums up the launcher's run log per program and keeps the file of dates beside it. RunLogReport
 * turns each log line into a LogRun, gives it the date at the same line index, filters by --since,
 * and prints what Totals makes of the rest as CSV or as a table. RecordLogDates fills the dates
 * file up to the log's line count. The two files are matched by line number alone, so both
 * functions must count lines the same way, through ReadLines.
 */
#include "app/log_report.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include "app/data_dir.h"
#include "platform/cp437.h"
#include "platform/text.h"

namespace app {

namespace {

// Seconds since midnight for exactly HH:MM:SS: "01:02:03" gives 3600 + 120 + 3 = 3723. A missing
// leading zero or an hour of 24 gives nothing.
std::optional<int> ParseTime(const std::string& t) {
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return std::nullopt;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  int h = (t[0] - '0') * 10 + (t[1] - '0'), m = (t[3] - '0') * 10 + (t[4] - '0'),
      s = (t[6] - '0') * 10 + (t[7] - '0');
  if (h > 23 || m > 59 || s > 59) return std::nullopt;
  return h * 3600 + m * 60 + s;
}

// A file that cannot be opened reads as no lines. Blank lines are kept, since callers use a line's
// index to find its date.
std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The byte 0x1A marks the end of a DOS text file; what follows it is not text.
  if (auto z = data.find('\x1A'); z != std::string::npos) data.resize(z);
  std::string line;
  std::istringstream s(data);
  while (std::getline(s, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Hours are neither padded nor wrapped at a day: 3723 gives "1:02:03", 90000 gives "25:00:00".
std::string Clock(std::int64_t seconds) {
  std::ostringstream s;
  s << seconds / 3600 << ":" << std::setw(2) << std::setfill('0') << seconds / 60 % 60 << ":" << std::setw(2)
    << seconds % 60;
  return s.str();
}

// A field with a comma, quote or line feed is put in quotes, with inner quotes doubled: a"b
// becomes "a""b". Others pass unchanged.
std::string CsvField(const std::string& utf8) {
  if (utf8.find_first_of(",\"\n") == std::string::npos) return utf8;
  std::string q = "\"";
  for (char c : utf8) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// INSPECT.LOG in a launcher's directory, whatever the case of its host name; empty when it is not there.
std::filesystem::path FindLog(const std::filesystem::path& dir) {
  // With the error code, a directory that cannot be opened gives an empty iteration, and so the
  // empty path.
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (pc::text::UpperAscii(e.path().filename().string()) == "INSPECT.LOG") return e.path();
  }
  return {};
}

// Checks the shape, not the calendar. The fixed width with leading zeros is what lets RunLogReport
// compare dates as plain strings.
bool ValidDate(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  return true;
}

}  // namespace

std::optional<LogRun> ParseLogLine(const std::string& line) {
  static const std::string kFrom = "\xAE von ";
  static const std::string kTo = " bis ";
  if (line.empty() || static_cast<unsigned char>(line[0]) != 0xAF) return std::nullopt;
  // The last occurrence counts, so a program name that itself contains this text stays whole.
  auto from = line.rfind(kFrom);
  if (from == std::string::npos || from < 1) return std::nullopt;
  std::string times = line.substr(from + kFrom.size());
  // The rest must be exactly 8 + 5 + 8 = 21 bytes: two times with " bis " between them and nothing
  // after.
  if (times.size() != 8 + kTo.size() + 8 || times.compare(8, kTo.size(), kTo) != 0) return std::nullopt;
  auto start = ParseTime(times.substr(0, 8));
  auto end = ParseTime(times.substr(8 + kTo.size()));
  if (!start || !end) return std::nullopt;
  std::string name = line.substr(1, from - 1);
  // A marked entry's name ends in the byte 0xFF, the list's marker, which is no part of the name.
  if (!name.empty() && static_cast<unsigned char>(name.back()) == 0xFF) name.pop_back();
  return LogRun{name, *start, *end, std::nullopt};
}

std::vector<ProgramTotal> Totals(const std::vector<LogRun>& runs) {
  std::map<std::string, ProgramTotal> byName;
  for (auto& r : runs) {
    auto& t = byName[r.name];
    t.name = r.name;
    ++t.runs;
    t.seconds += r.Duration();
  }
  std::vector<ProgramTotal> totals;
  // The map yields the names in byte order, and the stable sort keeps that order among programs
  // with equal totals.
  for (auto& [name, t] : byName) totals.push_back(t);
  std::stable_sort(totals.begin(), totals.end(),
                   [](const ProgramTotal& a, const ProgramTotal& b) { return a.seconds > b.seconds; });
  return totals;
}

const char* const kLogUsage = "usage: lumiroad log [--since YYYY-MM-DD] [--csv] [--launcher DIR]\n";

// Options apply from left to right, so a repeated one takes its last value. `o` may be partly
// filled when this returns false.
bool ParseLogOptions(const std::vector<std::string>& args, LogOptions& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--csv") {
      o.csv = true;
    } else if ((a == "--since" || a == "--launcher") && i + 1 < args.size()) {
      (a == "--since" ? o.since.emplace() : o.launcher) = args[++i];
      if (a == "--since" && !ValidDate(*o.since)) {
        error = "--since needs a date YYYY-MM-DD";
        return false;
      }
    } else {
      // An option that takes a value lands here when it is the last argument, hence the two
      // messages.
      error = a == "--since" || a == "--launcher" ? a + " needs a value" : "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

int RunLogReport(const LogOptions& o, std::ostream& out, std::ostream& err) {
  std::filesystem::path dir = o.launcher.empty() ? UserLauncherDrive() : std::filesystem::path(o.launcher);
  std::filesystem::path log = FindLog(dir);
  if (log.empty()) {
    err << "lumiroad log: there is no INSPECT.LOG in " << dir.string() << "\n";
    return 1;
  }
  auto dates = ReadLines(dir / kLogDatesFile);
  std::vector<LogRun> runs;
  std::size_t undated = 0, index = 0;
  for (auto& line : ReadLines(log)) {
    auto run = ParseLogLine(line);
    // The index counts every log line, including those that do not parse. Advancing it for parsed
    // runs alone would shift all later dates.
    if (run && index < dates.size() && ValidDate(dates[index])) run->date = dates[index];
    ++index;
    if (!run) continue;
    if (o.since) {
      // Without --since an undated run is counted; with it, nobody can tell on which side of the
      // date it lies, so it is left out and reported.
      if (!run->date) {
        ++undated;
        continue;
      }
      // Dates written YYYY-MM-DD sort as text in calendar order; a run on the given day itself
      // stays in.
      if (*run->date < *o.since) continue;
    }
    runs.push_back(*run);
  }
  auto totals = Totals(runs);
  if (o.csv) {
    out << "program,runs,seconds\n";
    for (auto& t : totals)
      out << CsvField(pc::Cp437ToUtf8(t.name)) << "," << t.runs << "," << t.seconds << "\n";
  } else {
    // Padded by characters: a name's German letters take two bytes each in UTF-8.
    constexpr std::size_t kNameColumn = 38;
    // std::min keeps the unsigned subtraction from wrapping: a name of 40 characters gets no
    // padding and pushes its row to the right.
    for (auto& t : totals)
      out << pc::Cp437ToUtf8(t.name) << std::string(kNameColumn - std::min(kNameColumn, t.name.size()), ' ')
          << std::setw(6) << t.runs << "  " << std::setw(10) << Clock(t.seconds) << "\n";
  }
  if (undated)
    err << "lumiroad log: " << undated
        << (undated == 1 ? " run without a known date was" : " runs without a known date were")
        << " left out\n";
  return 0;
}

// Gives `today` to each log line that has no date yet: with 5 log lines and 3 dates, it appends
// two. The dates are right as long as this is called on the day the new lines were written.
void RecordLogDates(const std::string& launcherHostDirectory, const std::string& today) {
  std::filesystem::path dir(launcherHostDirectory);
  std::filesystem::path log = FindLog(dir);
  if (log.empty()) return;
  std::size_t lines = ReadLines(log).size();
  std::size_t known = ReadLines(dir / kLogDatesFile).size();
  // Also the case of a log that became shorter: the dates file is left as it is.
  if (known >= lines) return;
  std::ofstream out(dir / kLogDatesFile, std::ios::app | std::ios::binary);
  for (std::size_t i = known; i < lines; ++i) out << today << "\n";
}

}  // namespace app

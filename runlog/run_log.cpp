#include "runlog/run_log.h"

#include <utility>

#include "dialogs/dialog.h"
#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

constexpr std::size_t kLogLineWidth = 65;
constexpr std::size_t kPageLines = 4;

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

std::string ClockText(const Launcher& l) {
  // Before the clock has been drawn for the first time it holds no time; the time of day stands in.
  if (l.clock.hours > 23) {
    pc::TimeOfDay t = l.pc.GetTime();
    return TwoDigits(t.hours) + ":" + TwoDigits(t.minutes) + ":" + TwoDigits(t.seconds);
  }
  return TwoDigits(l.clock.hours) + ":" + TwoDigits(l.clock.minutes) + ":" + TwoDigits(l.clock.seconds);
}

namespace {

// Completes the pending record `directory`INSPECT.TMP into a line of `directory`INSPECT.LOG that ends
// at `end`, or drops it where the launch started nothing; true when a line was logged.
bool CompletePendingRun(pc::Dos& dos, const std::string& directory, const std::string& end,
                        bool startedNothing) {
  const std::string pendingName = directory + "INSPECT.TMP";
  std::string name, start;
  {
    pc::TextFile pending(dos, pendingName);
    if (!pending.Reset()) return false;
    name = pending.ReadLine(255);
    start = pending.ReadLine(255);
    pending.Close();
  }
  {
    // Erased only when it can be opened for writing; a record that stays is logged at the next start.
    pc::BinaryFile pending(dos, pendingName);
    if (!pending.Reset(128)) return false;
    pending.Close();
    if (!pending.Erase()) return false;
  }
  if (startedNothing) return false;
  pc::TextFile log(dos, directory + "INSPECT.LOG");
  if (!log.Append()) return false;
  log.WriteLine("\xAF" + name + "\xAE von " + start + " bis " + end);
  return log.Close();
}

}  // namespace

void LogRun(Launcher& l) {
  // A launch that started nothing (the machine refused it or could not start it) was not played.
  const bool startedNothing = std::exchange(l.pc.launchStartedNothing, false);
  if (CompletePendingRun(l.pc.dos, "", ClockText(l), startedNothing)) LogInspector(l, true);
}

void LogEndedRun(pc::Pc& pc, const std::string& launcherDirectory) {
  const bool startedNothing = std::exchange(pc.launchStartedNothing, false);
  pc::TimeOfDay t = pc.GetTime();
  std::string directory = launcherDirectory;
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  CompletePendingRun(pc.dos, directory,
                     TwoDigits(t.hours) + ":" + TwoDigits(t.minutes) + ":" + TwoDigits(t.seconds),
                     startedNothing);
}

namespace {

// INSPECT.LOG walked page by page as the inspector shows it: a counting pass first, then the pages in
// order, each read into its dialog texts or passed over without building its lines.
class LogWalk {
 public:
  explicit LogWalk(Launcher& l) : log_(l.pc.dos, "INSPECT.LOG") {}

  // The counting pass (a page per four lines, a rest as one more, and at least one), then the log
  // opened again at its start; false when it cannot be opened.
  bool Open() {
    if (!log_.Reset()) return false;
    do {
      SkipLines();
      ++total_;
    } while (!log_.Eof());
    log_.Close();
    totalText_ = std::to_string(total_);
    return log_.Reset();
  }
  long Total() const { return total_; }
  // Whether another page follows (the first always does).
  bool More() { return pages_ == 0 || !log_.Eof(); }

  LogPage Read() {
    std::string lines[kPageLines];
    for (std::string& line : lines) line = log_.Eof() ? std::string() : log_.ReadLine(kLogLineWidth);
    std::string n = std::to_string(++pages_);
    return {"Lumiroad Log-Inspector 10.2" + std::string(29, ' ') + n + "/" + totalText_,
            lines[0] + kCR + lines[1], lines[2] + kCR + lines[3]};
  }
  void Skip() {
    SkipLines();
    ++pages_;
  }
  long Shown() const { return pages_; }

 private:
  void SkipLines() {
    for (std::size_t i = 0; i < kPageLines; ++i)
      if (!log_.Eof()) log_.SkipLine();
  }

  pc::TextFile log_;
  long total_ = 0;
  long pages_ = 0;
  std::string totalText_;
};

}  // namespace

std::optional<std::vector<LogPage>> ReadLogPages(Launcher& l) {
  LogWalk walk(l);
  if (!walk.Open()) return std::nullopt;
  std::vector<LogPage> pages;
  while (walk.More()) pages.push_back(walk.Read());
  return pages;
}

void LogInspector(Launcher& l, bool lastPageOnly) {
  LogWalk walk(l);
  if (!walk.Open()) {
    ShowDialog(l, "Fehlermeldung",
               std::string("Der Lumiroad Log-Inpsector 10.2 konnte") + kCR +
                   "nicht gestartet werden, weil die Datei",
               std::string("INSPECT.LOG nicht gefunden wurde oder") + kCR + "defekt ist!", DlgOk);
    return;
  }
  while (walk.More()) {
    // Only the last page is wanted: the ones before it are passed over unread.
    if (lastPageOnly && walk.Shown() + 1 != walk.Total()) {
      walk.Skip();
      continue;
    }
    LogPage page = walk.Read();
    if (!ShowDialog(l, page.title, page.text1, page.text2, DlgOkCancel)) return;
  }
}

}  // namespace lumiroad

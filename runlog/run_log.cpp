#include "runlog/run_log.h"

#include "dialogs/dialog.h"
#include "platform/cp437.h"
#include "shell/launcher.h"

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

void LogRun(Launcher& l) {
  std::string name, start;
  {
    pc::TextFile pending(l.pc.dos, "INSPECT.TMP");
    if (!pending.Reset()) return;
    name = pending.ReadLine(255);
    start = pending.ReadLine(255);
    pending.Close();
  }
  {
    // Erased only when it can be opened for writing; a record that stays is logged at the next start.
    pc::BinaryFile pending(l.pc.dos, "INSPECT.TMP");
    if (!pending.Reset(128)) return;
    pending.Close();
    if (!pending.Erase()) return;
  }
  pc::TextFile log(l.pc.dos, "INSPECT.LOG");
  if (!log.Append()) return;
  log.WriteLine("\xAF" + name + "\xAE von " + start + " bis " + ClockText(l));
  if (!log.Close()) return;
  LogInspector(l, true);
}

std::optional<std::vector<LogPage>> ReadLogPages(Launcher& l) {
  pc::TextFile log(l.pc.dos, "INSPECT.LOG");
  if (!log.Reset()) return std::nullopt;
  // Counting pass: a page per four lines, a rest as one more, and at least one.
  long total = 0;
  do {
    for (std::size_t i = 0; i < kPageLines; ++i)
      if (!log.Eof()) log.ReadLine(kLogLineWidth);
    ++total;
  } while (!log.Eof());
  log.Close();

  std::vector<LogPage> pages;
  if (!log.Reset()) return std::nullopt;
  const std::string totalText = std::to_string(total);
  do {
    std::string lines[kPageLines];
    for (std::string& line : lines) line = log.Eof() ? std::string() : log.ReadLine(kLogLineWidth);
    std::string n = std::to_string(pages.size() + 1);
    pages.push_back({"Lumiroad Log-Inspector 10.2" + std::string(29, ' ') + n + "/" + totalText,
                     lines[0] + kCR + lines[1], lines[2] + kCR + lines[3]});
  } while (!log.Eof());
  log.Close();
  return pages;
}

void LogInspector(Launcher& l, bool lastPageOnly) {
  auto pages = ReadLogPages(l);
  if (!pages) {
    ShowDialog(l, "Fehlermeldung",
               std::string("Der Lumiroad Log-Inpsector 10.2 konnte") + kCR +
                   "nicht gestartet werden, weil die Datei",
               std::string("INSPECT.LOG nicht gefunden wurde oder") + kCR + "defekt ist!", DlgOk);
    return;
  }
  for (std::size_t i = lastPageOnly ? pages->size() - 1 : 0; i < pages->size(); ++i) {
    const LogPage& page = (*pages)[i];
    if (!ShowDialog(l, page.title, page.text1, page.text2, DlgOkCancel)) return;
  }
}

}  // namespace lumiroad

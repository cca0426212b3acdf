/*
 * Starts the selected catalogue entry by writing RUN.BAT and ending the program with that name
 * already typed for DOS. LaunchEntry asks about Windows, writes the run record INSPECT.TMP, checks
 * that the medium holds the check file and then leaves the rest to WriteRunBat and
 * HandOverToRunBat. The last lines of the batch file go back to the launcher's directory and start
 * it again. Until the handover a failure can still be undone, so the failing paths erase
 * INSPECT.TMP and show a message; HandOverToRunBat does not return.
 */
#include "launch/launch.h"

#include <algorithm>
#include <array>

#include "catalogue/changer.h"
#include "catalogue/config.h"
#include "dialogs/dialog.h"
#include "graphics/mouse_call.h"
#include "platform/cp437.h"
#include "runlog/run_log.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

constexpr std::array<std::string_view, 4> kWindows16 = {"Windows", "Win", "WINDOWS", "WIN"};
constexpr std::array<std::string_view, 15> kWindows32 = {
    "Windows 95", "Win 95", "WINDOWS 95", "WIN 95", "WIN95",      "Win95",  "Windows 98", "Win 98",
    "WINDOWS 98", "WIN 98", "WIN98",      "Win98",  "Windows NT", "Win NT", "WINDOWS NT"};

// Puts a CR between the parts, which is how the dialog text gets its line breaks. The separator
// depends on the text so far, so an empty first part leaves no blank line at the top.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    if (!out.empty()) out += kCR;
    out += p;
  }
  return out;
}

// A check file of one of these values marks an entry that cannot be started.
bool NoCheckFile(std::string_view pruefdatei) {
  return pruefdatei.empty() || pruefdatei == "<>" || pruefdatei == "[]";
}

void Fail(Launcher& l, std::string_view text1, std::string text2) {
  MouseCall(l, MouseService::ArrowPointer);
  ShowDialog(l, "Fehlermeldung", text1, text2, DlgOk);
}

}  // namespace

WindowsNeed WindowsNeedOf(std::string_view system) {
  if (std::find(kWindows16.begin(), kWindows16.end(), system) != kWindows16.end()) return WindowsNeed::Win16;
  if (std::find(kWindows32.begin(), kWindows32.end(), system) != kWindows32.end()) return WindowsNeed::Win32;
  return WindowsNeed::None;
}

std::vector<std::string> RunBatLines(RunBatBox box, const std::vector<std::string>& body,
                                     std::string_view currentDirectory) {
  std::vector<std::string> lines = {
      "@ECHO OFF",
      "@REM Lumiroad 10 Start-File",
      "@REM Copyright (C) Lumiroad 10, alle Rechte vorbehalten.",
      "@CLS",
  };
  if (box == RunBatBox::Program) {
    lines.emplace_back("@ECHO ┌──────────────────────────────────────────┐"_cp);
    lines.emplace_back("@ECHO │ Lumiroad 10 Startet jetzt das Programm.. │"_cp);
    lines.emplace_back("@ECHO └──────────────────────────────────────────┘"_cp);
  } else {
    lines.emplace_back("@ECHO ┌───────────────────────────────────────────┐"_cp);
    lines.emplace_back("@ECHO │ Lumiroad 10 Startet jetzt die DOS-Shell.. │"_cp);
    lines.emplace_back(
        "@ECHO └───────────────────────────────────────────┘ mit Eingabe von EXIT zurückkehren."_cp);
  }
  lines.emplace_back("@ECHO.");
  lines.insert(lines.end(), body.begin(), body.end());
  lines.emplace_back("@ECHO OFF");
  // The drive and the path go on separate lines because CD does not change the current drive.
  // "C:\SPIELE\START" gives "@C:" and "@CD \SPIELE\START"; with "C:" alone the path falls back to
  // the root.
  lines.push_back("@" + std::string(currentDirectory.substr(0, 2)));
  std::string_view path = currentDirectory.size() > 2 ? currentDirectory.substr(2) : std::string_view("\\");
  lines.push_back("@CD " + std::string(path));
  lines.push_back("@LUMIROAD.EXE " + kRestartSwitch);
  return lines;
}

RunBatResult WriteRunBat(Launcher& l, RunBatBox box, const std::vector<std::string>& body) {
  pc::TextFile file(l.pc.dos, "RUN.BAT");
  if (!file.Rewrite()) return RunBatResult::NotCreated;
  for (const std::string& line : RunBatLines(box, body, l.pc.dos.CurrentDirectory())) file.WriteLine(line);
  if (!file.Close()) {
    l.pc.dos.Erase("RUN.BAT");
    return RunBatResult::WriteFailed;
  }
  return RunBatResult::Written;
}

void HandOverToRunBat(Launcher& l) {
  // These steps have to come before StuffKeyboardAndHalt, which ends the program and does not come
  // back.
  SaveConfiguration(l);
  MouseCall(l, MouseService::Hide);
  l.pc.graph.CloseGraph();
  StuffKeyboardAndHalt(l, "RUN.BAT");
}

void LaunchEntry(Launcher& l) {
  Catalogue& c = l.catalogue;
  if (NoCheckFile(c.Pruefdatei)) return;
  switch (WindowsNeedOf(c.System)) {
    case WindowsNeed::Win16:
      if (!ShowDialog(l, "Hinweis", "Dieses Programm benötigt das 16-Bit Windows!"_cp,
                      "Wollen Sie es wirklich starten?", DlgYesNo))
        return;
      break;
    case WindowsNeed::Win32:
      if (!ShowDialog(l, "Hinweis", "Dieses Programm benötigt das 32-Bit Windows!"_cp,
                      Join({"Wenn Sie es starten wollen, muß das System neu"_cp,
                            "gestartet werden. Wollen Sie das wirklich?"}),
                      DlgYesNo))
        return;
      break;
    case WindowsNeed::None:
      break;
  }
  MouseCall(l, MouseService::WatchPointer);

  const std::string_view notStarted = "Das Programm konnte nicht gestartet werden.";
  {
    pc::TextFile pending(l.pc.dos, "INSPECT.TMP");
    bool written = pending.Rewrite();
    if (written) {
      pending.WriteLine(c.RowNames[c.SelectedRow]);
      pending.WriteLine(ClockText(l));
      // A failed close counts as a failed write, and the partly written record is erased before
      // the launch is given up.
      written = pending.Close();
      if (!written) l.pc.dos.Erase("INSPECT.TMP");
    }
    if (!written) {
      Fail(l, notStarted,
           Join({"Nämlich konnte der Lumiroad Log-Inspector 10.2"_cp, "nicht gestartet werden!"}));
      return;
    }
  }

  // From here on every failure takes the pending run record away again: the log keeps only runs that
  // really started.
  // With a CD changer, the disc that holds the check file goes in first.
  if (!l.pc.dos.GetAttributes(c.Pruefdatei)) InsertDiscWithFile(l, c.Pruefdatei, c.Medium);
  {
    pc::TextFile check(l.pc.dos, c.Pruefdatei);
    if (!check.Reset()) {
      l.pc.dos.Erase("INSPECT.TMP");
      Fail(l, notStarted,
           Join({"Wahrscheinlich haben Sie die Diskette oder", "CD-ROM nicht eingelegt, oder das Programm",
                 "wurde auf dem Medium nicht gefunden, oder",
                 "Sie haben eine falsche Check-Datei angegeben!"}));
      return;
    }
    check.Close();
  }

  std::vector<std::string> body;
  // Batch is counted from 1 here. Empty lines are left out, the others keep their order.
  for (int i = 1; i <= kBatchLines; ++i)
    if (!c.Batch[i].empty()) body.push_back(c.Batch[i]);
  if (WriteRunBat(l, RunBatBox::Program, body) != RunBatResult::Written) {
    l.pc.dos.Erase("INSPECT.TMP");
    Fail(l, "Das Programm konnte nicht gestartet",
         Join({"werden. Wahrscheinlich ist die", "Festplatte voll, oder auf dem",
               "Laufwerk darf nicht geschrieben", "werden!"}));
    return;
  }
  HandOverToRunBat(l);
}

void StuffKeyboardAndHalt(Launcher& l, std::string_view command) {
  auto& bios = l.pc.bios;
  std::uint8_t s = bios.Peek(pc::Bios::kKeyboardStart);
  // Head and tail both at the buffer's start make it empty, so keys typed earlier cannot get in
  // front of the command.
  bios.Poke(pc::Bios::kKeyboardHead, s);
  bios.Poke(pc::Bios::kKeyboardTail, s);
  // At most 14 keystrokes and the CR fit into the 16-slot buffer; a longer command is cut there.
  std::size_t n = std::min<std::size_t>(command.size(), 14);
  // A slot takes two bytes, and the character goes into the first. With a start of 30, the seven
  // characters of "RUN.BAT" land at 30, 32 up to 42, the CR at 44, and the tail becomes 46.
  for (std::size_t i = 0; i < n; ++i)
    bios.Poke(static_cast<std::uint16_t>(s + 2 * i), static_cast<std::uint8_t>(command[i]));
  if (n > 0) {
    bios.Poke(static_cast<std::uint16_t>(s + 2 * n), 13);
    // The tail points behind the CR and is moved last, after the characters are in place. An empty
    // command leaves the buffer empty and types no CR.
    bios.Poke(pc::Bios::kKeyboardTail, static_cast<std::uint8_t>(s + 2 * n + 2));
  }
  l.pc.EndProgram(0);
}

}  // namespace lumiroad

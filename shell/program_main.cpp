#include "shell/program_main.h"

#include <string>

#include "catalogue/config.h"
#include "dialogs/credits.h"
#include "finder/find_file.h"
#include "graphics/main_screen.h"
#include "graphics/mouse_call.h"
#include "graphics/palette.h"
#include "graphics/screen_mode.h"
#include "launch/launch.h"
#include "platform/cp437.h"
#include "runlog/run_log.h"
#include "saver/screen_saver.h"
#include "shell/cd_tray.h"
#include "shell/main_loop.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {
constexpr std::size_t kMinimumHeap = 65000;
}

void StartupChecks(Launcher& l) {
  auto& con = l.pc.console;
  {
    pc::TextFile probe(l.pc.dos, "TEMPORY\\BEFORE.TMP");
    if (!probe.Rewrite()) {
      // A probe file left write-protected on a writable drive blocks every start: it is named, so that
      // the user knows what to remove (the drive itself is not full).
      const std::string path = ScratchPath(l, "BEFORE.TMP");
      auto attributes = l.pc.dos.GetAttributes(path);
      const pc::DriveMapping* drive = l.pc.dos.Drive(l.pc.dos.CurrentDrive());
      if (attributes && (*attributes & pc::kAttrReadOnly) && drive && !drive->readOnly && !drive->cdrom) {
        con.WriteLine("Lumiroad konnte nicht gestartet werden, weil die Datei " + path);
        con.WriteLine(std::string("schreibgeschützt ist und nicht ersetzt werden kann!"_cp) + "\a");
      } else {
        con.WriteLine("Lumiroad konnte nicht gestartet werden, weil auf diesem Laufwerk");
        con.WriteLine("nicht genug Platz ist oder einfach nicht geschrieben werden darf!\a");
      }
      l.pc.EndProgram(0);
    }
    probe.Close();
  }
  // The largest single block counts, not the total free memory. With 60000 bytes the message asks
  // for 5000 more.
  std::size_t largest = l.pc.heap.LargestFreeBlock();
  if (largest < kMinimumHeap) {
    con.WriteLine(std::string("Es steht nicht genügend Speicher zur Verfügung, um Lumiroad zu starten!"_cp) +
                  "\a");
    con.WriteLine("Es werden noch " + std::to_string(kMinimumHeap - largest) +
                  std::string(" Bytes benötigt."_cp));
    l.pc.EndProgram(0);
  }
}

void DeleteIfOpenable(Launcher& l, const std::string& path) {
  pc::BinaryFile f(l.pc.dos, path);
  // A file that cannot be opened is skipped silently, so one such file does not stop the cleaning.
  if (!f.Reset(128)) return;
  f.Close();
  f.Erase();
}

void CleanTempDirectory(Launcher& l) {
  pc::SearchRec rec;
  // The path is relative, so the current directory must be the one that holds TEMPORY\.
  bool found = l.pc.dos.FindFirst("TEMPORY\\*.*", pc::kAttrArchive, rec);
  while (found) {
    DeleteIfOpenable(l, "TEMPORY\\" + rec.entry.name);
    found = l.pc.dos.FindNext(rec);
  }
}

void RemoveLeftoverWorkingFiles(Launcher& l) {
  std::string home = l.homeDirectory;
  if (home.back() != '\\') home += '\\';
  for (const std::string& directory : {home, home + "TEMPORY", home + "MAPS"})
    l.pc.dos.RemoveStaleWorkingFiles(directory);
}

void InstallLauncherHooks(Launcher& l) {
  l.hooks.screenSaver = [](Launcher& launcher) { ScreenSaver(launcher); };
  l.hooks.findFile = FindFile;
}

void ProgramMain(pc::Pc& pc) {
  Launcher l(pc);
  InstallLauncherHooks(l);
  l.homeDirectory = pc.dos.CurrentDirectory();
  pc.dos.SetScratchDirectory(ScratchPath(l, "."));
  RemoveLeftoverWorkingFiles(l);
  l.SavedCursorRow = static_cast<std::uint8_t>(pc.console.WhereY());
  SaveTextScreen(l, 1);
  StartupChecks(l);
  StartGraphics(l);
  pc.graph.SetTextStyle(0, 0, 2);
  MouseCall(l, MouseService::Reset);
  MouseCall(l, MouseService::ArrowPointer);
  SetKeyboardRate(l, 0, 0);
  MouseCall(l, MouseService::Show);
  LoadConfiguration(l);
  MouseCall(l, MouseService::Hide);
  l.colours.PaletteDimLevel = 0;
  ApplyColourScheme(l);

  // The main loop with its prologue and epilogue. Ctrl+Break never ends the program here: the PC has
  // no break check.
  PaintMainScreen(l);
  MouseCall(l, MouseService::Show);
  if (pc.ParamStr(1) != kRestartSwitch) ShowCredits(l);
  LogRun(l);
  l.QuitState = Quit::Running;
  MainLoop(l);
  SaveConfiguration(l);
  MouseCall(l, MouseService::Hide);

  pc.graph.CloseGraph();
  CleanTempDirectory(l);
  RestoreTextScreen(l, 1);
  pc.console.GotoXY(1, l.SavedCursorRow);
  pc.EndProgram(0);
}

}  // namespace lumiroad

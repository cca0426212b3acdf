#include "launch/dos_shell.h"

#include "dialogs/dialog.h"
#include "launch/launch.h"
#include "launch/user_file.h"
#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

void ShellFailed(Launcher& l) {
  ShowDialog(l, "Fehlermeldung", "Die DOS-Shell konnte nicht gestartet werden.", "", DlgOk);
}

bool HasDriveAndRoot(std::string_view name) { return name.size() >= 3 && name[1] == ':' && name[2] == '\\'; }

}  // namespace

std::vector<std::string> UserFileBody(std::string_view name) {
  // Split at the last backslash; position 3 (the root's backslash) when there is none.
  std::size_t k = name.rfind('\\');
  if (k == std::string_view::npos || k < 2) k = 2;
  std::string drive(name.substr(0, 1));
  std::string directory(k > 2 ? name.substr(2, k - 2) : std::string_view());
  std::string file(k + 1 <= name.size() ? name.substr(k + 1) : std::string_view());
  return {"@" + drive + ":", "CD " + directory, "CALL " + file};
}

void StartUserFile(Launcher& l) {
  DialogAnswer answer =
      RunDialog(l, {"Eine benutzerdef. Datei starten",
                    "Geben Sie den Namen mit dem dazugehörigen kompletten Pfad der Datei ein:"_cp,
                    "(Bsp.: »C:\\SPIELE\\LIS\\SPIEL.BAT«)"_cp,
                    {DlgOkCancel, true, true}});
  if (!answer.confirmed) return;
  StartNamedFile(l, answer.text);
}

void StartNamedFile(Launcher& l, const std::string& name) {
  {
    pc::TextFile probe(l.pc.dos, name);
    if (!probe.Reset()) {
      ShowDialog(l, "Fehlermeldung", "Die von Ihnen angegebene Datei " + name + "!", "wurde nicht gefunden.",
                 DlgOk);
      return;
    }
    probe.Close();
  }
  // A name without its drive and root (typed relative to the current directory) is made full first, so
  // that the split finds the drive, the directory and the file.
  std::string full = name;
  if (!HasDriveAndRoot(name))
    if (auto f = l.pc.dos.FullPath(name)) full = *f;
  if (WriteRunBat(l, RunBatBox::Program, UserFileBody(full)) != RunBatResult::Written) {
    ShellFailed(l);
    return;
  }
  HandOverToRunBat(l);
}

void StartDosShell(Launcher& l) {
  if (WriteRunBat(l, RunBatBox::DosShell, {"@C:\\COMMAND.COM"}) != RunBatResult::Written) {
    ShellFailed(l);
    return;
  }
  HandOverToRunBat(l);
}

}  // namespace lumiroad

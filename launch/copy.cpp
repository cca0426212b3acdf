#include "launch/copy.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

#include "dialogs/dialog.h"
#include "dialogs/window.h"
#include "graphics/mouse_call.h"
#include "graphics/palette.h"
#include "graphics/screen_mode.h"
#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

constexpr std::size_t kCopyBufferSize = 2048;
// The notice rectangle, where the progress notices appear.
constexpr int kNoticeX1 = 159, kNoticeY1 = 216, kNoticeX2 = 479, kNoticeY2 = 262;
constexpr std::size_t kNoticeChars = 39;
// How many names the closing report lists.
constexpr std::size_t kReportedNames = 4;

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A directory and a name joined by one backslash ("C:\" + "X" is "C:\X").
std::string Join(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

// Whether the full DOS path `path` is `root` or lies below it.
bool InsideDos(const std::string& path, const std::string& root) {
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || root.back() == '\\' || path[root.size()] == '\\';
}

// Whether the full DOS path `path` (existing or not) is `root` or lies below it on the host, where two
// drives may share directories. A missing path is judged by its nearest existing ancestor.
bool InsideOnHost(const pc::Dos& dos, std::string path, const std::string& root) {
  auto p = dos.HostPath(path);
  while (!p && path.size() > 3) {
    path.resize(std::max<std::size_t>(path.rfind('\\'), 3));
    p = dos.HostPath(path);
  }
  auto r = dos.HostPath(root);
  if (!p || !r) return false;
  std::error_code ec;
  std::filesystem::path hp = std::filesystem::weakly_canonical(*p, ec);
  if (ec) return false;
  std::filesystem::path hr = std::filesystem::canonical(*r, ec);
  if (ec) return false;
  auto t = hp.begin();
  for (auto it = hr.begin(); it != hr.end(); ++it, ++t)
    if (t == hp.end() || *it != *t) return false;
  return true;
}

bool InsideSource(const pc::Dos& dos, const std::string& path, const std::string& sourceRoot) {
  return InsideDos(path, sourceRoot) || InsideOnHost(dos, path, sourceRoot);
}

void Message(Launcher& l, std::string_view title, std::string_view text1, std::string_view text2) {
  ShowDialog(l, title, text1, text2, DlgOk);
}

void SourceMissing(Launcher& l, const std::string& start) {
  RestoreStartDirectory(l, start);
  Message(l, "Fehlermeldung", "Sie haben wahrscheinlich den Datenträger"_cp,
          "nicht eingelegt, von dem das Programm" + std::string(1, kCR) + "kopiert werden sollte!");
}

void TargetInsideSource(Launcher& l, const std::string& start) {
  RestoreStartDirectory(l, start);
  Message(l, "Fehlermeldung", "Das Ziel liegt im Verzeichnis des Programmes!", "");
}

// The closing note when something was not copied: up to four names and how many more.
void ReportFailures(Launcher& l, const CopyFailures& failures) {
  std::string text2 = "Nicht kopiert wurden:";
  for (std::size_t i = 0; i < failures.names.size() && i < kReportedNames; ++i)
    text2 += kCR + Cut(failures.names[i], 60);
  if (failures.names.size() > kReportedNames)
    text2 += kCR + ("und " + std::to_string(failures.names.size() - kReportedNames) + " weitere");
  Message(l, "Fehlermeldung", "Das Programm wurde nicht vollständig kopiert!"_cp, text2);
}

}  // namespace

std::string CopyNoticeText(const std::string& name, const std::string& target) {
  const std::string prefix = "Kopiere " + name + " zu ";
  std::string dir = target;
  if (prefix.size() + dir.size() > kNoticeChars) {
    const std::size_t room = kNoticeChars > prefix.size() + 3 ? kNoticeChars - prefix.size() - 3 : 0;
    dir = "..." + dir.substr(dir.size() - std::min(room, dir.size()));
  }
  return prefix + dir;
}

void RestoreStartDirectory(Launcher& l, const std::string& startDirectory) {
  auto& dos = l.pc.dos;
  dos.ChangeDirectory(startDirectory.substr(0, 2));
  dos.ChangeDirectory("\\");
  dos.ChangeDirectory(startDirectory.substr(2));
  MouseCall(l, MouseService::ArrowPointer);
}

bool CopyOneFile(Launcher& l, const std::string& source, const std::string& name, const std::string& target,
                 std::uint64_t size) {
  auto& dos = l.pc.dos;
  pc::BinaryFile from(dos, Join(source, name));
  if (!from.Reset(1, pc::BinaryFile::Mode::Read)) return false;
  // An existing file of that name is replaced; it keeps its content should the copy fail.
  pc::BinaryFile to(dos, Join(target, name));
  if (!to.Rewrite(1)) return false;
  ShowInfoBox(l, "Kopiere..", CopyNoticeText(name, target), "");

  std::array<std::uint8_t, kCopyBufferSize> buffer;
  bool whole = true;
  std::uint64_t copied = 0;
  for (;;) {
    const std::size_t got = from.BlockRead(buffer.data(), buffer.size());
    if (got == 0) break;
    copied += got;
    // A write of fewer bytes (a full disk) ends this file.
    if (to.BlockWrite(buffer.data(), got) < got) {
      whole = false;
      break;
    }
  }
  from.Close();
  // A file that read short (its data lies past the end of a damaged image) is not a copy.
  if (copied < size) {
    whole = false;
    to.Abandon();
  }
  return to.Close() && whole;
}

namespace {

using DirectoryIds = std::set<std::pair<std::uint64_t, std::uint64_t>>;

void CopyTree(Launcher& l, const std::string& source, const std::string& target,
              const std::string& sourceRoot, CopyFailures& failures, const std::string& below,
              DirectoryIds& entered) {
  auto& dos = l.pc.dos;
  pc::SearchRec rec;
  // The plain files the first search saw: any the second search no longer finds (the medium was
  // taken out or changed meanwhile) were not copied either.
  std::vector<std::string> seenFiles;
  for (bool found = dos.FindFirst(Join(source, "*.*"), pc::kAttrDirectory, rec); found;
       found = dos.FindNext(rec)) {
    const std::string name = rec.entry.name;
    if (name.empty() || name[0] == '.' || name[0] == '\\') continue;
    if ((rec.entry.attributes & pc::kAttrDirectory) == 0) seenFiles.push_back(name);
    const auto attributes = dos.GetAttributes(Join(source, name));
    if (!attributes || (*attributes & pc::kAttrDirectory) == 0) continue;
    const std::string targetSub = Join(target, name);
    // A directory entered before (a damaged image can make one its own descendant) is not copied again.
    const auto id = dos.DirectoryIdentity(Join(source, name));
    if (!id || entered.count(*id)) {
      failures.names.push_back(below + name + "\\");
      continue;
    }
    // Never into the tree being copied (a target above the source can hold it), and never anywhere
    // else than the subdirectory of that name.
    bool usable = !InsideSource(dos, targetSub, sourceRoot);
    if (usable) {
      dos.MakeDirectory(targetSub);
      const auto made = dos.GetAttributes(targetSub);
      usable = made && (*made & pc::kAttrDirectory) != 0;
    }
    if (!usable) {
      failures.names.push_back(below + name + "\\");
      continue;
    }
    entered.insert(*id);
    CopyTree(l, Join(source, name), targetSub, sourceRoot, failures, below + name + "\\", entered);
  }
  for (bool found = dos.FindFirst(Join(source, "*.*"), pc::kAttrArchive, rec); found;
       found = dos.FindNext(rec)) {
    seenFiles.erase(std::remove(seenFiles.begin(), seenFiles.end(), rec.entry.name), seenFiles.end());
    if (!CopyOneFile(l, source, rec.entry.name, target, rec.entry.size))
      failures.names.push_back(below + rec.entry.name);
  }
  for (const std::string& name : seenFiles) failures.names.push_back(below + name);
}

}  // namespace

void CopyDirectoryTree(Launcher& l, const std::string& source, const std::string& target,
                       const std::string& sourceRoot, CopyFailures& failures, const std::string& below) {
  DirectoryIds entered;
  if (auto id = l.pc.dos.DirectoryIdentity(source)) entered.insert(*id);
  CopyTree(l, source, target, sourceRoot, failures, below, entered);
}

void CopyProgram(Launcher& l) {
  auto asked = AskText(l, "Ein Programm kopieren",
                       "Geben Sie das Zielverzeichnis des Programmes ein:" + std::string(22, ' '), "");
  if (!asked) return;
  std::string target = std::move(*asked);
  auto& dos = l.pc.dos;
  MouseCall(l, MouseService::WatchPointer);
  const std::string start = dos.CurrentDirectory();

  // The program's directory: the check file's directory (a path without a backslash names none).
  const std::string& check = l.catalogue.Pruefdatei;
  const std::size_t k = check.rfind('\\');
  if (k == std::string::npos || !HasDrive(check)) return SourceMissing(l, start);
  const std::string sourceDrive = check.substr(0, 2);
  const std::string sourceDir = k > 2 ? check.substr(2, k - 2) : "\\";
  if (!dos.ChangeDirectory(sourceDrive) || !dos.ChangeDirectory(sourceDrive + sourceDir))
    return SourceMissing(l, start);
  const std::string source = dos.CurrentDirectory(sourceDrive[0]);

  if (!target.empty() && target.back() == '\\') target.pop_back();
  if (!HasDrive(target) || !dos.ChangeDirectory(target.substr(0, 2))) {
    RestoreStartDirectory(l, start);
    Message(l, "Fehlermeldung", "Sie haben ein ungültiges Laufwerk angegeben!"_cp, "");
    return;
  }
  const std::string targetDrive = target.substr(0, 2);
  const std::optional<std::string> wanted = dos.FullPath(targetDrive + "\\" + target.substr(2));

  // A target inside the program's own directory would copy the copy again and again.
  if (wanted && InsideSource(dos, *wanted, source)) return TargetInsideSource(l, start);
  // The target directory, made level by level where it is missing.
  bool reached = wanted && dos.ChangeDirectory(*wanted);
  if (wanted && !reached) {
    std::string path = targetDrive + "\\";
    std::string_view rest = std::string_view(*wanted).substr(3);
    reached = true;
    while (reached && !rest.empty()) {
      const std::size_t cut = rest.find('\\');
      path = Join(path, std::string(rest.substr(0, cut)));
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
      dos.MakeDirectory(path);
      reached = dos.ChangeDirectory(path);
    }
  }
  if (!reached) {
    RestoreStartDirectory(l, start);
    Message(l, "Fehlermeldung", "Das Zielverzeichnis konnte nicht angelegt werden!", "");
    return;
  }
  const std::string targetDir = dos.CurrentDirectory(targetDrive[0]);

  for (int level = 1; level <= 10; ++level) {
    l.colours.PaletteDimLevel = static_cast<std::uint8_t>(level);
    ApplyColourScheme(l);
    WaitMilliseconds(l, 6);
  }
  auto& g = l.pc.graph;
  MouseCall(l, MouseService::Hide);
  SavedArea notice = SavedArea::Take(l.pc.heap, g.ImageSize(kNoticeX1, kNoticeY1, kNoticeX2, kNoticeY2));
  g.GetImage(kNoticeX1, kNoticeY1, kNoticeX2, kNoticeY2, notice.data());
  MouseCall(l, MouseService::Show);

  CopyFailures failures;
  CopyDirectoryTree(l, source, targetDir, source, failures);

  MouseCall(l, MouseService::Hide);
  g.PutImage(kNoticeX1, kNoticeY1, notice.data(), 0);
  notice.Release();
  MouseCall(l, MouseService::Show);
  // The colours come back with the dimming of the next message.
  l.colours.PaletteDimLevel = 0;
  RestoreStartDirectory(l, start);
  if (failures.names.empty())
    Message(l, "Meldung", "Das Programm wurde erfolgreich", "kopiert!");
  else
    ReportFailures(l, failures);
}

}  // namespace lumiroad

// The smaller file commands: CD, TYPE, DEL, REN, MD and RD.
#include <algorithm>

#include "machine/interpreter/command_interpreter.h"
#include "machine/interpreter/command_switches.h"
#include "machine/interpreter/command_text.h"
#include "platform/cp437.h"

namespace machine {

using namespace command_text;

// Each command takes its parameters from the tail, works through host_ and reports failure as a
// printed line, since none of them returns a status. The directory commands and TYPE treat the
// whole trimmed tail as one path, while DEL and REN split it into arguments. DEL and REN first
// collect the matching file names and only then change anything.
void CommandInterpreter::ChangeDirectoryCommand(std::string_view tail) {
  std::string_view path = Trim(tail);
  if (path.empty()) {
    Line(host_.CurrentDirectory(host_.CurrentDrive()));
    return;
  }
  // A drive alone, such as "D:", only shows that drive's directory and changes nothing.
  if (IsBareDrive(path)) {
    char drive = UpperChar(path[0]);
    if (host_.HasDrive(drive))
      Line(host_.CurrentDirectory(drive));
    else
      Line(kBadDrive);
    return;
  }
  if (!host_.ChangeDirectory(path)) Line(kBadDirectory);
}

void CommandInterpreter::TypeCommand(std::string_view tail) {
  std::string_view path = Trim(tail);
  if (path.empty()) {
    Line(kParameterMissing);
    return;
  }
  // A device is read as text: CON shows what is typed (up to Ctrl-Z), the others give nothing.
  if (IsDevice(path)) {
    if (IsCon(path)) ConsoleText();
    return;
  }
  auto text = host_.ReadFile(path);
  if (!text) {
    Line(std::string(kFileNotFound) + " - " + std::string(path));
    return;
  }
  std::string_view shown = *text;
  // Ctrl-Z ends a text: of "A", Ctrl-Z, "B" only "A" is shown. The view points into text, which
  // must outlive it.
  if (std::size_t eof = shown.find('\x1A'); eof != std::string_view::npos) shown = shown.substr(0, eof);
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // A line ended by LF alone still starts at the left margin.
    if (shown[i] == '\n' && (i == 0 || shown[i - 1] != '\r')) out += '\r';
    out += shown[i];
  }
  // Ends an unfinished last line, so that what follows starts on a new one; an empty file prints
  // nothing.
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  Out(out);
}

void CommandInterpreter::DelCommand(std::string_view tail) {
  DelSwitches s = ParseDelSwitches(Arguments(tail));
  // A switch error outranks a missing path. Leaving here on an empty list is what makes paths[0]
  // valid below.
  if (!s.error.empty() || s.paths.empty()) {
    Line(s.error.empty() ? std::string(kParameterMissing) : s.error);
    return;
  }
  const std::vector<std::string>& paths = s.paths;
  bool ask = s.ask;
  // A device is no file to delete.
  if (IsDevice(paths[0])) {
    Line(kAccessDenied);
    return;
  }
  std::string pattern = paths[0];
  // A drive or directory stands for its files: C:\GAMES is deleted as C:\GAMES\*.*, which then
  // also triggers the question below.
  if (IsBareDrive(pattern) || pattern.back() == '\\' || (!HasWildcard(pattern) && host_.IsDirectory(pattern)))
    pattern = Join(pattern, "*.*");
  std::string name(LastComponent(pattern));
  // Split at the first dot: "A.B.C" gives base "A" and extension "B.C"; without a dot the
  // extension is empty.
  std::string base = name.substr(0, name.find('.'));
  std::string ext = name.find('.') == std::string::npos ? std::string() : name.substr(name.find('.') + 1);
  // Every file of the directory: DOS asks first.
  bool all = (base == "*" || base == "????????") && (ext == "*" || ext == "???");
  // When each file is asked about anyway, this question is left out.
  if (all && !ask && !AskYesNo(kDeleteAllQuestion)) return;
  std::vector<std::string> files;
  // Directories are passed over, and listed names get the pattern's directory part back. The list
  // is complete before the first file is erased.
  if (HasWildcard(name)) {
    if (auto entries = host_.List(pattern))
      for (const pc::DirEntry& e : *entries)
        if (!(e.attributes & pc::kAttrDirectory))
          files.push_back(std::string(DirectoryPart(pattern)) + e.name);
  } else if (host_.IsFile(pattern)) {
    files.push_back(pattern);
  }
  if (files.empty()) {
    Line(kFileNotFound);
    return;
  }
  for (const std::string& f : files) {
    // A "no" spares only this file; the loop goes on with the next.
    if (ask && !AskYesNo(host_.FullPath(f).value_or(f) + std::string(",    Löschen (J/N)?"_cp))) continue;
    if (!host_.Erase(f)) Line(kAccessDenied);
  }
}

void CommandInterpreter::RenCommand(std::string_view tail) {
  std::vector<std::string> a = Arguments(tail);
  if (a.size() < 2) {
    Line(kParameterMissing);
    return;
  }
  // The new name may hold no drive or path, so a file stays in its directory.
  if (a.size() > 2 || a[1].find_first_of("\\:") != std::string::npos) {
    Line(a.size() > 2 ? "Zu viele Parameter - " + a[2] : std::string("Ungültiger Parameter - "_cp) + a[1]);
    return;
  }
  std::vector<std::string> names;
  if (HasWildcard(LastComponent(a[0]))) {
    if (auto entries = host_.List(a[0]))
      for (const pc::DirEntry& e : *entries)
        if (!(e.attributes & pc::kAttrDirectory)) names.push_back(e.name);
  } else if (!IsDevice(a[0]) && host_.IsFile(a[0])) {
    names.push_back(Upper(LastComponent(a[0])));
  }
  // The names collected above carry no directory, so it is put before both the old and the new
  // name.
  std::string dir(DirectoryPart(a[0]));
  // No match counts as a failure too. A failed rename does not stop the others, and one message at
  // the end covers them all.
  bool failed = names.empty();
  // A device's name is no name for a file.
  for (const std::string& n : names) {
    std::string to = MapName(Upper(a[1]), n);
    if (IsDevice(to) || !host_.Rename(dir + n, dir + to)) failed = true;
  }
  if (failed) Line("Doppelter Dateiname oder Datei nicht gefunden");
}

void CommandInterpreter::MdCommand(std::string_view tail) {
  std::string_view path = Trim(tail);
  if (path.empty()) {
    Line(kParameterMissing);
    return;
  }
  // A device name is refused before the host is asked to create anything.
  if (IsDevice(path) || !host_.MakeDirectory(path)) Line("Verzeichnis kann nicht erstellt werden");
}

void CommandInterpreter::RdCommand(std::string_view tail) {
  std::string_view path = Trim(tail);
  if (path.empty()) {
    Line(kParameterMissing);
    return;
  }
  // One message covers every cause, because the host's answer is only yes or no.
  if (IsDevice(path) || !host_.RemoveDirectory(path)) {
    Line("Ungültiger Pfad, kein Verzeichnis"_cp);
    Line("oder Verzeichnis nicht leer");
  }
}

}  // namespace machine

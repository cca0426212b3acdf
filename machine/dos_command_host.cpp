#include "machine/dos_command_host.h"

namespace machine {

char DosCommandHost::CurrentDrive() { return dos_.CurrentDrive(); }

std::string DosCommandHost::CurrentDirectory(char drive) { return dos_.CurrentDirectory(drive); }

bool DosCommandHost::HasDrive(char drive) { return dos_.HasDrive(drive); }

bool DosCommandHost::ChangeDirectory(std::string_view path) { return dos_.ChangeDirectory(path); }

bool DosCommandHost::IsFile(std::string_view path) {
  auto a = dos_.GetAttributes(path);
  return a && !(*a & (pc::kAttrDirectory | pc::kAttrVolume));
}

bool DosCommandHost::IsDirectory(std::string_view path) {
  auto a = dos_.GetAttributes(path);
  return a && (*a & pc::kAttrDirectory);
}

std::optional<std::string> DosCommandHost::ReadFile(std::string_view path) {
  pc::BinaryFile f(dos_, std::string(path));
  if (!f.Reset(1, pc::BinaryFile::Mode::Read)) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (std::size_t n = f.BlockRead(buffer, sizeof buffer)) text.append(buffer, n);
  f.Close();
  return text;
}

std::optional<std::vector<pc::DirEntry>> DosCommandHost::List(std::string_view pattern) {
  std::vector<pc::DirEntry> entries;
  pc::SearchRec rec;
  for (bool found = dos_.FindFirst(pattern, pc::kAttrDirectory, rec); found; found = dos_.FindNext(rec))
    entries.push_back(rec.entry);
  return entries;
}

}  // namespace machine

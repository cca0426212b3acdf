#include "machine/dos_command_host.h"

#include <filesystem>

namespace machine {

char DosCommandHost::CurrentDrive() { return dos_.CurrentDrive(); }

std::string DosCommandHost::CurrentDirectory(char drive) { return dos_.CurrentDirectory(drive); }

bool DosCommandHost::HasDrive(char drive) { return dos_.HasDrive(drive); }

bool DosCommandHost::ChangeDirectory(std::string_view path) { return dos_.ChangeDirectory(path); }

bool DosCommandHost::IsFile(std::string_view path) {
  auto a = dos_.GetAttributes(path);
  // A volume label counts as no file, so IsFile and IsDirectory can both be false for a name that
  // exists.
  return a && !(*a & (pc::kAttrDirectory | pc::kAttrVolume));
}

bool DosCommandHost::IsDirectory(std::string_view path) {
  auto a = dos_.GetAttributes(path);
  return a && (*a & pc::kAttrDirectory);
}

std::optional<std::string> DosCommandHost::ReadFile(std::string_view path) {
  pc::BinaryFile f(dos_, std::string(path));
  if (!f.Reset(1, pc::BinaryFile::Mode::Read)) return std::nullopt;
  // An empty file gives an empty string; nullopt means that the file could not be opened.
  std::string text;
  char buffer[4096];
  while (std::size_t n = f.BlockRead(buffer, sizeof buffer)) text.append(buffer, n);
  f.Close();
  return text;
}

std::unique_ptr<BatchLines> DosCommandHost::OpenBatch(std::string_view path) {
  std::shared_ptr<pc::Dos::OpenFile> file = dos_.Open(path, pc::Dos::Access::Read);
  if (!file) return nullptr;
  return ReadBatchLines([file](char* buffer, std::size_t size) { return file->Read(buffer, size); });
}

std::optional<std::vector<pc::DirEntry>> DosCommandHost::List(std::string_view pattern) {
  std::vector<pc::DirEntry> entries;
  pc::SearchRec rec;
  // No match gives an empty list, not nullopt.
  for (bool found = dos_.FindFirst(pattern, pc::kAttrDirectory, rec); found; found = dos_.FindNext(rec))
    entries.push_back(rec.entry);
  return entries;
}

bool DosCommandHost::WriteFile(std::string_view path, std::string_view bytes, bool append) {
  // Appending to a file that is not there yet makes it.
  auto file = append && IsFile(path) ? dos_.Open(path, pc::Dos::Access::Append)
                                     : dos_.Open(path, pc::Dos::Access::Create);
  if (!file) return false;
  bool written = file->Write(bytes.data(), bytes.size());
  // Close comes first in the expression so that it also runs after a failed write.
  return file->Close() && written;
}

bool DosCommandHost::MakeDirectory(std::string_view path) { return dos_.MakeDirectory(path); }

bool DosCommandHost::RemoveDirectory(std::string_view path) { return dos_.RemoveDirectory(path); }

bool DosCommandHost::Erase(std::string_view path) { return dos_.Erase(path); }

bool DosCommandHost::Rename(std::string_view from, std::string_view to) { return dos_.Rename(from, to); }

std::optional<std::string> DosCommandHost::FullPath(std::string_view path) { return dos_.FullPath(path); }

VolumeInfo DosCommandHost::Volume(char drive) {
  VolumeInfo v;
  const pc::DriveMapping* d = dos_.Drive(drive);
  if (!d) return v;
  // A serial number of the drive's own: the same mapping gives the same number.
  std::string key = std::string(1, drive) + d->hostRoot.string();
  // 32-bit FNV-1a, wrapping modulo 2^32. The drive letter is part of the key, so two letters
  // mapped to one directory get different numbers.
  std::uint32_t hash = 2166136261u;
  for (char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  v.serial = hash;
  std::error_code ec;
  // For other drives, or when the host cannot tell, freeBytes keeps its default.
  if (!dos_.IsImageDrive(drive) && !d->cdrom && !d->readOnly) {
    auto space = std::filesystem::space(d->hostRoot, ec);
    if (!ec) v.freeBytes = space.available;
  }
  return v;
}

}  // namespace machine

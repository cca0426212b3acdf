// The interpreter's file and drive access over the PC's DOS: what every host of the interpreter shares.
// Every write goes through the DOS layer, so it stays inside the mapped drives and read-only drives
// refuse it. The console, the keyboard, the clock and running programs are left to the host that derives
// from it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/interpreter/command_interpreter.h"
#include "platform/dos.h"

namespace machine {

class DosCommandHost : public CommandHost {
 public:
  explicit DosCommandHost(pc::Dos& dos) : dos_(dos) {}

  char CurrentDrive() override;
  std::string CurrentDirectory(char drive) override;
  bool HasDrive(char drive) override;
  bool ChangeDirectory(std::string_view path) override;
  bool IsFile(std::string_view path) override;
  bool IsDirectory(std::string_view path) override;
  std::optional<std::string> ReadFile(std::string_view path) override;
  // Reads the batch file block by block through one open file, which stays open while the batch runs.
  std::unique_ptr<BatchLines> OpenBatch(std::string_view path) override;
  std::optional<std::vector<pc::DirEntry>> List(std::string_view pattern) override;
  bool WriteFile(std::string_view path, std::string_view bytes, bool append) override;
  bool MakeDirectory(std::string_view path) override;
  bool RemoveDirectory(std::string_view path) override;
  bool Erase(std::string_view path) override;
  bool Rename(std::string_view from, std::string_view to) override;
  std::optional<std::string> FullPath(std::string_view path) override;
  VolumeInfo Volume(char drive) override;

 private:
  pc::Dos& dos_;
};

}  // namespace machine

// lumiroad scan: walks a medium and writes a map file of its programs in the launcher's format, entry by
// entry as the new-map wizard writes them.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct ScanOptions {
  std::string source;                 // a host directory (a medium's mount point) or an ISO image
  std::string map;                    // the map name, up to 8 characters
  std::optional<std::string> title;   // the map's title line (UTF-8)
  std::optional<std::string> medium;  // the Medium field (UTF-8); else the volume label
  char driveLetter = 'D';             // the drive the medium is in when the launcher runs
  std::string launcher;               // the launcher installation (its C: drive); empty: the user's
  bool append = false;
  bool force = false;
  bool dryRun = false;
};

extern const char* const kScanUsage;
bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options, std::string& error);
int RunScan(const ScanOptions& options, std::ostream& out, std::ostream& err);

// The pure choices, exposed for tests.
struct ProgramFile {
  std::string name;  // DOS name
  std::uint32_t size = 0;
};
struct MainProgram {
  std::string name;    // empty when there is none
  bool guess = false;  // more than one plausible program and no rule decided
};
// .EXE before .COM before .BAT; installers and setup tools only when nothing else is there; a program
// named like its directory first; otherwise the largest, as a guess.
MainProgram ChooseMainProgram(const std::string& directoryName, const std::vector<ProgramFile>& files);
// "Linux" for a Linux executable (an ELF file or a "#!" script), "Windows" for a 16-bit Windows
// executable, "Windows 95" for a 32-bit one, else "DOS".
std::string SystemOfExecutable(const std::string& header);
// Text from a medium made safe for a map line: control characters (Ctrl-Z included) become blanks,
// trailing blanks go, and a line that would read as a header or separator is changed.
std::string SafeMapLine(const std::string& cp437, std::size_t width);

}  // namespace app

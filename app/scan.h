// lumiroad scan: walks a medium and writes a map file of its programs in the launcher's format, entry by
// entry as the new-map wizard writes them; with --all, every disc image of a folder into a map of its
// own. A map made from an image is recorded with its disc in the disc index beside the maps.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace app {

struct ScanOptions {
  std::string source;                 // a host directory (a medium's mount point) or a disc image; with
                                      // --all a folder of disc images
  std::string map;                    // the map name, up to 8 characters
  std::optional<std::string> title;   // the map's title line (UTF-8)
  std::optional<std::string> medium;  // the Medium field (UTF-8); else the volume label
  char driveLetter = 'D';             // the drive the medium is in when the launcher runs
  std::string launcher;               // the launcher installation (its C: drive); empty: the user's
  bool append = false;
  bool force = false;
  bool dryRun = false;
  bool all = false;  // every image of the folder, each into a map named after its volume label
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
// executable, "Windows 95" for a 32-bit (or 64-bit) one, else "DOS" (machine/executable.h reads the header).
std::string SystemOfExecutable(const std::string& header);
// Text from a medium made safe for a map line: control characters (Ctrl-Z included) become blanks,
// trailing blanks go, and a line that would read as a header or separator is changed.
std::string SafeMapLine(const std::string& cp437, std::size_t width);
// A readme's lines (after its name line) as description lines: paragraphs (runs of lines; a blank line,
// or a line that starts with a blank or a list mark, begins a new one) wrapped at word boundaries into
// lines of `width`, at most `lines` of them, the last one ending in "..." when text was left out.
std::vector<std::string> WrapDescription(const std::vector<std::string>& text, std::size_t width,
                                         std::size_t lines);
// A map name made from a volume label: its letters, digits, '_' and '-' in upper case, 8 at most
// ("DISC" when none is left), with a number at its end when the name is `taken`.
std::string MapNameFromLabel(const std::string& label, const std::set<std::string>& taken);

}  // namespace app

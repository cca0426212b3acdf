// The steps that `lumiroad scan` of one medium and `scan --all` of a folder of disc images share: the
// disc's identity, the walk of a medium into entries, and the map and the disc index written into the
// launcher installation.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/entry_lines.h"
#include "platform/disc_images.h"
#include "platform/dos.h"

namespace app {

struct ScannedEntry {
  lumiroad::NewEntry entry;
  std::string directory;
};

// What one medium held beside its entries.
struct Summary {
  std::vector<std::string> noProgram;
  std::vector<std::string> guesses;
  std::vector<std::string> loops;  // directories met again, not entered twice
  std::vector<std::string> linux;  // main programs that are Linux executables
};

struct MediumScan {
  std::vector<ScannedEntry> entries;
  Summary summary;
};

// Identifies a disc image (nothing for a host directory). False, with the message, when the image
// cannot be read (`disc` then empty) or was cut short.
bool IdentifySource(const std::string& source, std::optional<pc::disc::DiscIdentity>& disc,
                    std::string& error);

// Walks the medium as the launcher sees it on drive `letter`; each entry's Medium is `mediumName`.
bool WalkMedium(const std::string& source, char letter, const std::string& mediumName, MediumScan& scan,
                std::string& error);

// The launcher installation the maps go into.
struct Installation {
  pc::Dos dos;
  std::filesystem::path maps;  // host path of MAPS\ (empty when it has none)
};
// The installation at `launcher`, else the user's, which is made first on a fresh account as the
// launcher's first start makes it. False with the reason when there is none (no MAPS folder).
bool OpenInstallation(const std::string& launcher, Installation& inst, std::string& error);
// Makes `map` the one the launcher opens at its start, unless it opens a map of the user's own there
// (one that is no demo map); says so on `out`.
void ShowMapFirst(Installation& inst, const std::string& map, std::ostream& out);
// "1 entry", "2 entries".
std::string Counted(std::size_t count, const char* one, const char* many);

// "C:\MAPS\NAME.MAP" in the installation.
std::string MapDosPath(const std::string& map);
// The map's lines: the title and the separator (unless appended), then the entries.
std::vector<std::string> MapLines(const std::string& title, const std::vector<ScannedEntry>& entries,
                                  bool append);
bool WriteMap(Installation& inst, const std::string& path, const std::vector<std::string>& lines, bool append,
              std::string& error);
// Records the map's disc in the index beside the maps (appended entries add their check files).
bool RecordDisc(Installation& inst, const std::string& map, char letter, const std::string& image,
                const pc::disc::DiscIdentity& disc, const std::string& label,
                const std::vector<ScannedEntry>& entries, bool append, std::string& error);

struct ScanOptions;
// RunScan with --all (scan_shelf.cpp).
int RunScanAll(const ScanOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app

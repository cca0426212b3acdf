// The lines of a new map entry as the new-map wizard writes them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lumiroad {

// The three batch lines worked out from a check file path: its drive ("D:"), "CD " and its directory,
// "CALL " and its file name. The path is split at its last backslash (none: as if at position 3).
std::array<std::string, 3> WizardBatchLines(std::string_view checkFile);

struct NewEntry {
  std::string name, medium, art, system, bewertung, pruefdatei;
  std::vector<std::string> description;  // empty for the wizard
};
// The entry's lines, from its name to its separator.
std::vector<std::string> EntryLines(const NewEntry& entry);

}  // namespace lumiroad

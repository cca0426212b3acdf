/*
 * Builds the lines of a new entry, deriving its three batch lines from the check file path.
 */
#include "catalogue/entry_lines.h"

#include "catalogue/map_block.h"

namespace lumiroad {

std::array<std::string, 3> WizardBatchLines(std::string_view path) {
  // Positions counted from 1: k is the last backslash, 3 when there is none.
  std::size_t k = 3;
  if (auto p = path.rfind('\\'); p != std::string_view::npos) k = p + 1;
  std::string drive = path.empty() ? std::string() : std::string(1, path[0]);
  // For "D:\GAMES\DOOM.EXE" k is 9: the directory is the 6 characters from offset 2, "\GAMES", and
  // the file name starts at offset 9.
  std::string directory = k >= 4 && path.size() >= 3 ? std::string(path.substr(2, k - 3)) : std::string();
  std::string file = k < path.size() ? std::string(path.substr(k)) : std::string();
  return {drive + ":", "CD " + directory, "CALL " + file};
}

std::vector<std::string> EntryLines(const NewEntry& e) {
  return BlockLines({e.name, e.medium, e.art, e.system, e.bewertung, e.pruefdatei}, e.description,
                    WizardBatchLines(e.pruefdatei));
}

}  // namespace lumiroad

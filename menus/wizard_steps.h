// The pieces of the new map file wizard: the lines it writes, and the reopen that keeps the list
// position.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lumiroad {

struct Launcher;

// The three batch lines that start the check file: its drive ("D:"), "CD " and its directory,
// "CALL " and its name. The path is split at its last backslash (position 3 when it has none).
std::array<std::string, 3> CheckFileBatchLines(std::string_view pruefdatei);

struct NewEntry {
  std::string Name, Medium, Art, System, Bewertung, Pruefdatei;
};
// The twelve lines appended for a new entry: the six fields, the two headers with an empty
// description between them, the three batch lines and the separator.
std::vector<std::string> NewEntryLines(const NewEntry& entry);

// OpenMap without resetting TopEntry and SelectedRow: loads `name` (its first 8 characters) and
// repaints the main screen.
void ReopenMapKeepingPosition(Launcher& l, std::string_view name);

}  // namespace lumiroad

// The reopen that the new map file wizard uses: the map shown again without moving the list.
#pragma once

#include <string_view>

namespace lumiroad {

struct Launcher;

// LoadMap without resetting TopEntry and SelectedRow: loads `name` (its first 8 characters) and
// repaints the main screen.
void ReopenMapKeepingPosition(Launcher& l, std::string_view name);

}  // namespace lumiroad

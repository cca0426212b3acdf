// The entry menu: five buttons that open where the user clicks the selected list row.
#pragma once

namespace lumiroad {

struct Launcher;

void EntryMenu(Launcher& l);

}  // namespace lumiroad

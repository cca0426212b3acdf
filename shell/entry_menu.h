// The pop-up menu of the selected list row.
#pragma once

namespace lumiroad {

struct Launcher;

void EntryMenu(Launcher& l);

}  // namespace lumiroad

// The new map file wizard behind the "Neu" button.
#pragma once

namespace lumiroad {

struct Launcher;

void NewMapWizard(Launcher& l);

}  // namespace lumiroad

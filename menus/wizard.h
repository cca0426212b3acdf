// The new map file wizard: a new map file, or new entries appended to the open one.
#pragma once

namespace lumiroad {

struct Launcher;

void NewMapWizard(Launcher& l);

}  // namespace lumiroad

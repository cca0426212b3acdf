// The main screen painter: every box of the 640×480 main screen, from the catalogue.
#pragma once

namespace lumiroad {

struct Launcher;

void PaintMainScreen(Launcher& l);
void PaintEntryList(Launcher& l);
void PaintDetailPane(Launcher& l);
void PaintFieldBoxes(Launcher& l);

}  // namespace lumiroad

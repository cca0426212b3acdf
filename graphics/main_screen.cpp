#include "graphics/main_screen.h"

#include "shell/launcher.h"

namespace lumiroad {

// Not built yet: only the clock box, so that the clock has its background.
void PaintMainScreen(Launcher& l) {
  l.pc.graph.SetFillStyle(1, 40);
  l.pc.graph.Bar(566, 460, 639, 479);
  l.clock = {100, 100, 100};
}
void PaintEntryList(Launcher&) {}
void PaintDetailPane(Launcher&) {}
void PaintFieldBoxes(Launcher&) {}

}  // namespace lumiroad

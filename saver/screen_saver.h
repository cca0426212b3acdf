// The screen saver: saves the screen in five bands, runs a star field or a palette picture until the
// mouse or a key wakes it, and puts screen and palette back exactly.
#pragma once

namespace lumiroad {

struct Launcher;

void ScreenSaver(Launcher& l);

}  // namespace lumiroad

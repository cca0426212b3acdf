// The main screen's polling loop.
#pragma once

namespace lumiroad {

struct Launcher;

// One pass: poll the mouse, hand a waiting key to the key handler, test the screen regions in order.
void MainLoopPass(Launcher& l);
// Passes until QuitState is Requested.
void MainLoop(Launcher& l);
// The DOS text screen until a key or a mouse button, then the graphics screen again.
void ScreenPause(Launcher& l);

}  // namespace lumiroad

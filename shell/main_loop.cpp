#include "shell/main_loop.h"

#include "graphics/mouse_call.h"
#include "shell/keys.h"
#include "shell/launcher.h"

namespace lumiroad {

void MainLoopPass(Launcher& l) {
  MouseCall(l, 3);
  if (l.pc.keyboard.KeyPressed()) HandleKey(l);
}

void MainLoop(Launcher& l) {
  do {
    MainLoopPass(l);
  } while (l.QuitState != 5);
}

void ScreenPause(Launcher&) {}

}  // namespace lumiroad

#include "saver/screen_saver.h"

#include "shell/launcher.h"

namespace lumiroad {

// Not built yet: only what keeps the idle watch sound (the count restarts, so it is never re-entered).
void ScreenSaver(Launcher& l) { l.idleCount = 0; }

}  // namespace lumiroad

#include "dialogs/credits.h"

#include "shell/launcher.h"

namespace lumiroad {

// Not built yet.
void ShowCredits(Launcher&) {}

}  // namespace lumiroad

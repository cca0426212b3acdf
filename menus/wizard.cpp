#include "menus/wizard.h"

#include "shell/launcher.h"

namespace lumiroad {

// Not built yet.
void NewMapWizard(Launcher&) {}

}  // namespace lumiroad

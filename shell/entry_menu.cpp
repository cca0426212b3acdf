#include "shell/entry_menu.h"

#include "shell/launcher.h"

namespace lumiroad {

// Not built yet.
void EntryMenu(Launcher&) {}

}  // namespace lumiroad

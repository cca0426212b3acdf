#include "menus/menu_bar.h"

#include "shell/launcher.h"

namespace lumiroad {

// Not built yet.
void FileMenu(Launcher&) {}
void GamesMenu(Launcher&) {}
void ProgramsMenu(Launcher&) {}
void CollectionMenu(Launcher&) {}

}  // namespace lumiroad

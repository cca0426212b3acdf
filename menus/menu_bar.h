// The four menus of the menu bar, each opened by the main loop while the pointer is on its title.
#pragma once

namespace lumiroad {

struct Launcher;

void FileMenu(Launcher& l);
void GamesMenu(Launcher& l);
void ProgramsMenu(Launcher& l);
void CollectionMenu(Launcher& l);

}  // namespace lumiroad

// The menu bar's four top-level menus. The main loop calls each while the pointer rests on its title;
// each runs its pull-down menu, then the command chosen, and sets MenuChoice back to 0.
#pragma once

namespace lumiroad {

struct Launcher;

void FileMenu(Launcher& l);        // the glyph "-"
void GamesMenu(Launcher& l);       // "Spiele"
void ProgramsMenu(Launcher& l);    // "Programme"
void CollectionMenu(Launcher& l);  // "Menüs"

}  // namespace lumiroad

// The shelf window "Regal" (Ctrl+F): every map of MAPS\ with its title, the label of the disc it was
// made from and whether that disc is on the shelf, filtered as the user types; the chosen map is opened
// as F3 opens one.
#pragma once

namespace lumiroad {

struct Launcher;

// Opens the window and runs it until a map is opened (Enter, "Öffnen", a click on the selected row) or
// the window is closed (Esc, "x", "Schließen"), which leaves the screen as it was. Too little room: the
// bell, nothing else.
void ShelfWindow(Launcher& l);

}  // namespace lumiroad

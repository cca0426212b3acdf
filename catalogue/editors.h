// The entry field editors: each asks for the new text in an input dialog, rewrites the map file and
// repaints the main screen.
#pragma once

namespace lumiroad {

struct Launcher;

void EditName(Launcher&);
void EditMedium(Launcher&);
void EditArt(Launcher&);
void EditSystem(Launcher&);
void EditBewertung(Launcher&);
void EditPruefdatei(Launcher&);
void EditDescriptionLine(Launcher&);
void EditBatchLine(Launcher&);

}  // namespace lumiroad

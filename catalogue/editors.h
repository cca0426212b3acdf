// The in-place editors of the selected entry's fields; each rewrites the map file.
#pragma once

namespace lumiroad {

struct Launcher;

void EditName(Launcher& l);
void EditMedium(Launcher& l);
void EditArt(Launcher& l);
void EditSystem(Launcher& l);
void EditBewertung(Launcher& l);
void EditPruefdatei(Launcher& l);
void EditDescriptionLine(Launcher& l);
void EditBatchLine(Launcher& l);

}  // namespace lumiroad

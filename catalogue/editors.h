// The entry field editors: each asks for a field's new text in an input dialog preset with the current
// value and, on confirmation, rewrites the map file, reloads the catalogue and repaints the main screen.
#pragma once

#include <string_view>

namespace lumiroad {

struct Launcher;

// The six single-line fields of the selected entry.
void EditName(Launcher& l);
void EditMedium(Launcher& l);
void EditArt(Launcher& l);
void EditSystem(Launcher& l);
void EditBewertung(Launcher& l);
void EditPruefdatei(Launcher& l);
// The description or batch line under the pointer (Launcher::mouse at the moment of the call).
void EditDescriptionLine(Launcher& l);
void EditBatchLine(Launcher& l);

// The file work after a confirmed edit, without drawing; each ends with LoadCatalogue and returns true
// when the new map is in place.
// The field `linesAhead` lines into the selected entry (0 name ... 5 check file) becomes `value`.
bool RewriteField(Launcher& l, int linesAhead, std::string_view value);
// The description section from the catalogue's lines: 1..`line` as they are, the non-empty ones after.
bool RewriteDescription(Launcher& l, int line);
// The batch section from the catalogue's non-empty batch lines.
bool RewriteBatch(Launcher& l);

}  // namespace lumiroad

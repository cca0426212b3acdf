#include "catalogue/editors.h"

#include "shell/launcher.h"

namespace lumiroad {

// Not built yet.
void EditName(Launcher&) {}
void EditMedium(Launcher&) {}
void EditArt(Launcher&) {}
void EditSystem(Launcher&) {}
void EditBewertung(Launcher&) {}
void EditPruefdatei(Launcher&) {}
void EditDescriptionLine(Launcher&) {}
void EditBatchLine(Launcher&) {}

}  // namespace lumiroad

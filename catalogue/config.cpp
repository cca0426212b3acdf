#include "catalogue/config.h"

#include "shell/launcher.h"

namespace lumiroad {

void ResetConfiguration(Launcher& l) {
  l.catalogue = Catalogue{};
  l.colours.BaseColour = "rGb";
  l.colours.ButtonColour = "RGB";
}

// Not built yet: the defaults only, and nothing is written.
void LoadConfiguration(Launcher& l) { ResetConfiguration(l); }
bool SaveConfiguration(Launcher&) { return true; }

}  // namespace lumiroad

#include "dialogs/dialog.h"

#include "shell/launcher.h"

namespace lumiroad {

// Not built yet: answers like a dialog without room (nothing shown, false).
bool ShowDialog(Launcher& l, std::string, std::string, std::string, std::uint8_t) {
  l.pc.console.Write("\a");
  return false;
}

}  // namespace lumiroad

#include "shell/keys.h"

#include "shell/launcher.h"

namespace lumiroad {

// Only Alt+X for now, so that the normal end can be used.
void HandleKey(Launcher& l) {
  std::uint8_t c = l.pc.keyboard.ReadKey();
  if (c != 0) return;
  std::uint8_t scan = l.pc.keyboard.ReadKey();
  if (scan == 45) l.QuitState = 5;
}

}  // namespace lumiroad

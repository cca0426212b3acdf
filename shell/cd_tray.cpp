#include "shell/cd_tray.h"

#include "shell/launcher.h"

namespace lumiroad {

// Not built yet.
void CdTray(Launcher&, std::uint8_t) {}

void SetKeyboardRate(Launcher& l, std::uint8_t delay, std::uint8_t rate) {
  pc::Registers r;
  r.ax = 0x0305;
  r.bx = static_cast<std::uint16_t>((delay << 8) | rate);
  l.pc.Intr(0x16, r);
}

}  // namespace lumiroad

// The CD-ROM tray command and the keyboard rate.
#pragma once

#include <cstdint>

namespace lumiroad {

struct Launcher;

// 0 toggle, 1 eject only, 2 close only.
void CdTray(Launcher& l, std::uint8_t mode);
// BIOS typematic delay and rate (INT 16h AH=03h AL=05h).
void SetKeyboardRate(Launcher& l, std::uint8_t delay, std::uint8_t rate);

}  // namespace lumiroad

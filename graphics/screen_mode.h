// Graphics start-up and the DOS text screen kept while graphics is on, and the millisecond wait.
#pragma once

#include <cstdint>

namespace lumiroad {

struct Launcher;

// Installs the driver "VGAVESA" and enters 640×480×256 from directory GRAPH; returns only with graphics
// on, otherwise writes its message in text mode and ends the program.
void StartGraphics(Launcher& l);

// Copy the 80×25 text screen into slot 1 of the store, or back. Any other slot: text mode 3 and the
// message "Kein Screen <n> ansprechbar!".
void SaveTextScreen(Launcher& l, std::uint8_t slot);
void RestoreTextScreen(Launcher& l, std::uint8_t slot);

// BIOS wait (INT 15h AH=86h) for ms × 1000 microseconds.
void WaitMilliseconds(Launcher& l, std::uint16_t ms);

}  // namespace lumiroad

// MouseCall: the one routine through which the program talks to the mouse driver, and its heartbeat:
// every call also redraws the clock when the second changes, counts idle seconds and starts the screen
// saver after more than 30 of them.
#pragma once

#include <cstdint>

namespace lumiroad {

struct Launcher;

// 0 reset, 1 show, 2 hide, 3 poll into MouseState, 101 arrow pointer, 103 watch pointer.
void MouseCall(Launcher& l, std::uint8_t code);

// Starts the screen saver through the hook the shell installed, and returns when the user wakes it.
void StartScreenSaver(Launcher& l);
// The screen saver's "O" button at the top left: its click test, starting the saver when clicked. Call
// after MouseCall(3).
void ScreenSaverButtonStep(Launcher& l);

// Reads and throws away keys until none is pending.
void FlushKeyboard(Launcher& l);

}  // namespace lumiroad

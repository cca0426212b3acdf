// MouseCall: the one routine through which the program talks to the mouse driver, and its heartbeat:
// every call also redraws the clock when the second changes, counts idle seconds and starts the screen
// saver after more than 30 of them.
#pragma once

#include <cstdint>
#include <exception>

namespace lumiroad {

struct Launcher;

// 0 reset, 1 show, 2 hide, 3 poll into MouseState, 101 arrow pointer, 103 watch pointer.
void MouseCall(Launcher& l, std::uint8_t code);

// Hides the pointer (MouseCall 2) for the drawing in its scope and shows it again (MouseCall 1) at the
// scope's end. While an exception unwinds through the scope (the program's end, the machine's off) the
// show is skipped: it would draw the clock and poll a machine that is going away. The count of uncaught
// exceptions taken at construction tells the two ends apart.
class PointerHidden {
 public:
  explicit PointerHidden(Launcher& l) : l_(l), exceptions_(std::uncaught_exceptions()) { MouseCall(l_, 2); }
  ~PointerHidden() {
    if (std::uncaught_exceptions() <= exceptions_) MouseCall(l_, 1);
  }
  PointerHidden(const PointerHidden&) = delete;
  PointerHidden& operator=(const PointerHidden&) = delete;

 private:
  Launcher& l_;
  int exceptions_;
};

// Starts the screen saver through the hook the shell installed, and returns when the user wakes it.
void StartScreenSaver(Launcher& l);
// The screen saver's "O" button at the top left: its click test, starting the saver when clicked. Call
// after MouseCall(3).
void ScreenSaverButtonStep(Launcher& l);

// Reads and throws away keys until none is pending.
void FlushKeyboard(Launcher& l);

}  // namespace lumiroad

// MouseCall: the one routine through which the program talks to the mouse driver, and its heartbeat:
// every call also redraws the clock when the second changes, counts idle seconds and starts the screen
// saver after more than 30 of them.
#pragma once

#include <cstdint>
#include <exception>

namespace lumiroad {

struct Launcher;

// What MouseCall asks of the driver; the numbers are the program's own.
enum class MouseService : std::uint8_t {
  Reset = 0,
  Show = 1,
  Hide = 2,
  Poll = 3,  // position and buttons into Launcher::mouse
  ArrowPointer = 101,
  WatchPointer = 103,
};

void MouseCall(Launcher& l, MouseService service);

// Hides the pointer (MouseCall Hide) for the drawing in its scope and shows it again (MouseCall Show) at the
// scope's end. While an exception unwinds through the scope (the program's end, the machine's off) the
// show is skipped: it would draw the clock and poll a machine that is going away. The count of uncaught
// exceptions taken at construction tells the two ends apart.
class PointerHidden {
 public:
  explicit PointerHidden(Launcher& l) : l_(l), exceptions_(std::uncaught_exceptions()) {
    MouseCall(l_, MouseService::Hide);
  }
  ~PointerHidden() {
    if (std::uncaught_exceptions() <= exceptions_) MouseCall(l_, MouseService::Show);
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
// after MouseCall(Poll).
void ScreenSaverButtonStep(Launcher& l);

// Reads and throws away keys until none is pending.
void FlushKeyboard(Launcher& l);

}  // namespace lumiroad

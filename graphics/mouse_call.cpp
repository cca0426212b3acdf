/*
 * Passes requests to the mouse driver and uses each one as a tick for the clock, the idle count
 * and the screen saver. MouseCall first runs the driver function, then compares the time with
 * l.clock, and only when it differs redraws the digits and judges whether the user was active.
 * Wait loops therefore have to go through MouseCall, or the clock stands still.
 */
#include "graphics/mouse_call.h"

#include <string>

#include "graphics/box.h"
#include "graphics/main_screen_buttons.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

constexpr std::uint16_t kArrow[32] = {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
                                      0x003F, 0x001F, 0x000F, 0x000F, 0xF07F, 0xF87F, 0xF83F, 0xFC7F,
                                      0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
                                      0x7F80, 0x7FC0, 0x7FE0, 0x0600, 0x0700, 0x0300, 0x0380, 0x0000};

constexpr std::uint16_t kWatch[32] = {0xEFDF, 0xE01F, 0xE31F, 0xC20F, 0x8007, 0x0003, 0x0003, 0x601B,
                                      0x0003, 0x0003, 0x0003, 0x8007, 0xC10F, 0xE11F, 0xE01F, 0xEFDF,
                                      0x0FC0, 0x0000, 0x0FC0, 0x1FE0, 0x2EF0, 0x76F8, 0x7AF8, 0x7AFA,
                                      0x7CFB, 0x7EFA, 0x7FF8, 0x3FF0, 0x1FE0, 0x0FC0, 0x0000, 0x0FC0};

// The mouse driver's functions (INT 33h, AX) that MouseCall uses.
enum class DriverFunction : std::uint16_t { Reset = 0, Show = 1, Hide = 2, Poll = 3 };

void Driver(Launcher& l, DriverFunction function) {
  pc::Registers r;
  r.ax = static_cast<std::uint16_t>(function);
  l.pc.Intr(0x33, r);
  // Function 3 returns the buttons in BX and the position in CX and DX; the other functions leave
  // l.mouse alone.
  if (function == DriverFunction::Poll) l.mouse = {r.bx, r.cx, r.dx};
}

// Two digits and an optional colon at the current position.
void OutTwoDigits(Launcher& l, int value, bool colon) {
  auto& g = l.pc.graph;
  if (value < 10) g.OutText("0");
  g.OutText(std::to_string(value) + (colon ? ":" : ""));
}

}  // namespace

void MouseCall(Launcher& l, MouseService service) {
  // Services up to Poll share the driver's numbers, so the cast holds; the two pointer shapes are
  // handled at the end.
  if (service <= MouseService::Poll) Driver(l, static_cast<DriverFunction>(service));

  pc::TimeOfDay t = l.pc.GetTime();
  auto h = static_cast<std::uint16_t>(t.hours);
  auto m = static_cast<std::uint16_t>(t.minutes);
  auto s = static_cast<std::uint16_t>(t.seconds);
  if (h != l.clock.hours || m != l.clock.minutes || s != l.clock.seconds) {
    auto& g = l.pc.graph;
    // The driver counts hides, so this Hide and the Show below cancel out, and a pointer the
    // caller has hidden stays hidden.
    Driver(l, DriverFunction::Hide);
    g.SetFillStyle(1, 40);
    g.SetColor(25);
    // Only the fields that changed are wiped and redrawn: 12:59:59 to 13:00:00 touches all three,
    // 12:00:09 to 12:00:10 just the seconds.
    if (h != l.clock.hours) {
      g.Bar(571, 465, 594, 474);
      g.MoveTo(572, 463);
      OutTwoDigits(l, h, true);
    }
    if (m != l.clock.minutes) {
      g.Bar(595, 465, 618, 474);
      g.MoveTo(595, 463);
      OutTwoDigits(l, m, true);
    }
    if (s != l.clock.seconds) {
      g.Bar(619, 465, 633, 474);
      g.MoveTo(619, 463);
      OutTwoDigits(l, s, false);
    }
    l.clock = {h, m, s};
    // A keystroke is activity as a mouse change is: the screen saver never starts under a typing user
    // (it would swallow the next key).
    const std::uint32_t keys = l.pc.bios.KeystrokesArrived();
    // Compares with the last poll's state, at most once per change of the clock, so idleCount
    // counts quiet seconds and not calls.
    if (l.mouse.buttons == l.idle.buttons && l.mouse.x == l.idle.x && l.mouse.y == l.idle.y &&
        keys == l.idle.keystrokes) {
      ++l.idleCount;
    } else {
      l.idle = {l.mouse.buttons, l.mouse.x, l.mouse.y, keys};
      l.idleCount = 0;
    }
    Driver(l, DriverFunction::Show);
  }

  // The saver runs inside the MouseCall that found the limit passed, and the caller's loop waits
  // until it returns.
  if (l.idleCount > 30) StartScreenSaver(l);

  if (service == MouseService::ArrowPointer || service == MouseService::WatchPointer) {
    Driver(l, DriverFunction::Hide);
    const bool arrow = service == MouseService::ArrowPointer;
    const std::uint16_t* shape = arrow ? kArrow : kWatch;
    int hot = arrow ? 0 : 7;
    l.pc.mouse.SetGraphicsCursor(hot, hot, shape);
    Driver(l, DriverFunction::Show);
    // Brings l.mouse up to date after the change of shape.
    Driver(l, DriverFunction::Poll);
  }
}

void FlushKeyboard(Launcher& l) {
  while (l.pc.keyboard.KeyPressed()) l.pc.keyboard.ReadKey();
}

// Without an installed hook this does nothing.
void StartScreenSaver(Launcher& l) {
  if (l.hooks.screenSaver) l.hooks.screenSaver(l);
}

void ScreenSaverButtonStep(Launcher& l) {
  if (ButtonClicked(l, kSaverButton)) StartScreenSaver(l);
}

}  // namespace lumiroad

// What a backend gives the PC: the clock, input, presentation of the screen, console text and sound.
// Two backends fill these slots: headless/ (virtual clock, scripted input, PNG shots) and sdl/ (the real
// window). Nothing above platform/ sees a backend except app/, which picks one.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

class Display;

// A keystroke as the keyboard controller hands it to the BIOS: character code and scan code.
struct Keystroke {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
};

// Where a backend delivers host input. The PC implements it.
class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void MouseMoved(int x, int y) = 0;             // screen pixels, clamped by the PC
  virtual void MouseButtons(std::uint16_t buttons) = 0;  // bit 0 left, 1 right, 2 middle
  virtual void KeyTyped(Keystroke key) = 0;              // into the BIOS keyboard buffer
  // Whether the BIOS keyboard buffer can take another keystroke (a script's keys wait for room).
  virtual bool KeyboardHasRoom() const { return true; }
};

// Where a program's own window opens to take the display's place on the host's screen: the outer corner
// of a top-level window framed as the display's window is (so that its inside lies where the display's
// does) and the size of that inside, in screen pixels.
struct ChildPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Thrown by a backend when the machine is switched off (the script has ended, the window was closed).
// Only the machine catches it; the launcher never does.
struct MachineOff {
  int exitStatus = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Called once, before anything else, with the PC's display and input sink.
  virtual void Attach(const Display& display, InputSink& input) = 0;

  // Milliseconds since midnight of the machine's first day: the time of day is this modulo 86,400,000.
  // Never goes backwards.
  virtual std::int64_t NowMs() = 0;

  // A poll of the mouse or the keyboard by the program. `changed` is true when anything visible changed
  // since the previous poll. The backend presents a frame when needed, delivers pending host input to the
  // sink, and when nothing changed and no input arrived it may block until the next input or the next
  // change of the second. May throw MachineOff.
  virtual void Poll(bool changed) = 0;

  // The program's own wait: `micros` microseconds pass before it returns (BIOS wait, delays).
  // Input that arrives meanwhile is delivered. May throw MachineOff.
  virtual void Wait(std::int64_t micros) = 0;

  // Blocks until NowMs() >= `ms` (used for the retrace). Presents a changed frame first.
  virtual void WaitUntil(std::int64_t ms) = 0;

  // Whether what the program draws or sounds now can reach the user before the clock reaches `ms`. A
  // window that refreshes less often than the retraces come shows no frame that the next one replaces
  // first, so a wait for that next retrace need not be slept.
  virtual bool ShowsFrameBefore(std::int64_t ms) {
    (void)ms;
    return true;
  }

  // A moment for the host's own events while the machine is busy without polling (batch lines): a closed
  // window switches the machine off, a pending frame is presented. Input stays queued for the next
  // poll and no virtual time passes. May throw MachineOff.
  virtual void Service() {}

  // Console text, UTF-8, as the program or the machine writes it (BEL included).
  virtual void ConsoleWrite(std::string_view utf8) = 0;

  // The PC speaker: a square wave of `hertz`, or silence.
  virtual void Tone(int hertz) = 0;
  virtual void Silence() = 0;

  // Whether the display fills the host's screen now (programs started beside it follow).
  virtual bool FullScreen() const { return false; }
  // A program of the machine's runs beside the display (true, while it runs) or has ended (false). The
  // window lets go of the keyboard meanwhile, so that the program's own window can take it, and takes it
  // back afterwards.
  virtual void ChildRuns(bool running) { (void)running; }
  // Whether keys may still be typed: false once a scripted run has no key left to type.
  virtual bool KeysToCome() const { return true; }
  // Where a program that takes the display's place opens its window (ChildPlace); none where the display
  // is no window on a screen of the host's (headless) or fills the screen.
  virtual std::optional<ChildPlace> PlaceForChild() { return std::nullopt; }
  // As ChildRuns, for a program whose window takes the display's place (a DOS session): the display's
  // window is hidden while it runs and comes back where it was, at its size, afterwards, and the
  // program's window gets the keyboard.
  virtual void ChildRunsInPlace(bool running) { ChildRuns(running); }
};

}  // namespace pc

// The PC that the launcher and the machine run on: one object that owns every service of the platform
// (VGA, graphics library, BIOS, keyboard, mouse driver, DOS, heap, console, speaker) over one backend.
// A run of the launcher gets it by reference; nothing here knows the launcher.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/bios.h"
#include "platform/cdrom.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/low_memory.h"
#include "platform/mouse.h"
#include "platform/registers.h"
#include "platform/speaker.h"
#include "platform/vga.h"

namespace pc {

// "End the program at once": unwinds to the machine. Only the machine catches it.
struct ProgramEnd {
  int exitCode = 0;
};

struct PcConfig {
  std::size_t heapBytes = 400000;  // the largest free heap block when a program starts
  std::string fontPath = kDefaultFontPath;
  // The date of the backend's first day (its clock's midnight), in days since 1 January 1970; by default
  // a fixed day, so that headless runs give the same dates.
  std::int64_t bootDay = 9678;  // Monday, 1 July 1996
};

struct TimeOfDay {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

struct Date {
  int year = 1996, month = 7, day = 1;
  int weekday = 1;  // 0 Sunday .. 6 Saturday
};

class Pc final : public Display, public InputSink {
 public:
  Pc(Backend& backend, const PcConfig& config);
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Backend& backend;
  Vga vga;
  Bios bios;
  Dos dos;
  Graph graph;
  Mouse mouse;
  Keyboard keyboard;
  Console console;
  Speaker speaker;
  Heap heap;
  CdRom cdrom;

  // One poll of the input: the backend learns whether anything visible changed, delivers input, and may
  // block while nothing happens. Every mouse poll and keyboard test goes through here.
  void Poll();

  // DOS: time of day and date from the backend's clock and the PC's own offset to it. Setting them (DOS's
  // DATE and TIME) moves only that offset, never the host's clock; false for a date or time DOS refuses
  // (years 1980 to 2099).
  TimeOfDay GetTime();
  Date GetDate();
  bool SetTime(const TimeOfDay& time);
  bool SetDate(int year, int month, int day);
  // The command line as raw bytes after the program name, and its blank-separated parameters.
  void SetCommandLine(std::string raw) { commandLine_ = std::move(raw); }
  const std::string& CommandLine() const { return commandLine_; }
  std::string ParamStr(int index) const;
  // Ends the running program at once with an exit code (throws ProgramEnd).
  [[noreturn]] void EndProgram(int exitCode);
  // A fresh heap of the configured size, for the next program.
  void ResetHeap() { heap = Heap(heapBytes_); }

  // Software interrupts the program issues: 10h (AX=0003h text mode), 15h (AH=86h wait), 16h (AH=03h
  // typematic), 2Fh (the CD-ROM extension, AX=1500h and 1510h), 33h (mouse functions 0-3).
  void Intr(std::uint8_t number, Registers& regs);

  // Set by the machine when it starts the launcher again after a launch of which nothing ran because
  // the machine refused it or could not start it (no Wine, no DOSBox, a program it does not run); the
  // launcher's run log reads and clears it, and drops the launch's pending record instead of logging it.
  bool launchStartedNothing = false;

  // Conventional memory for buffers handed to drivers by far address (segment LowMemory::kSegment).
  pc::LowMemory& LowMemory() { return lowMemory_; }

  // The text screen memory that the adapter shows (B000h on a monochrome adapter, else B800h).
  std::uint8_t* TextScreenMemory();
  std::uint16_t TextScreenSegment() const;

  // Display
  bool GraphicsMode() const override { return vga.GraphicsMode(); }
  const std::uint8_t* Pixels() const override { return vga.Pixels(); }
  const std::array<std::uint8_t, 768>& Dac() const override { return vga.Dac(); }
  const DrawnRects& Drawn() const override { return vga.Drawn(); }
  const std::uint8_t* TextScreen() const override;
  int CursorRow() const override { return bios.CursorRow(); }
  int CursorColumn() const override { return bios.CursorColumn(); }
  const Font* TextFont() const override { return graph.LoadedFont(); }
  bool PointerVisible() const override { return mouse.Visible(); }
  int PointerX() const override { return mouse.X(); }
  int PointerY() const override { return mouse.Y(); }
  const PointerShape& Pointer() const override { return mouse.Shape(); }

  // InputSink
  void MouseMoved(int x, int y) override { mouse.HostMoved(x, y); }
  void MouseButtons(std::uint16_t buttons) override { mouse.HostButtons(buttons); }
  void KeyTyped(Keystroke key) override;
  bool KeyboardHasRoom() const override { return bios.KeyBufferHasRoom(); }

 private:
  pc::LowMemory lowMemory_;
  std::size_t heapBytes_;
  std::string commandLine_;
  std::int64_t bootDay_;
  std::int64_t clockOffsetMs_ = 0;  // what DATE and TIME set, added to the backend's clock
  std::int64_t NowMs();             // milliseconds since midnight of the boot day, as the PC shows it
};

}  // namespace pc

/*
 * Builds the machine's services over one backend, keeps its date and time, and routes software
 * interrupts to the services. The clock is the backend's time plus an offset; setting the date or
 * time changes the offset alone, and both getters derive their answer from the sum. The backend in
 * turn reaches the PC through the display and input interfaces it is given at construction.
 */
#include "platform/pc.h"

#include <chrono>

namespace pc {

Pc::Pc(Backend& backend_, const PcConfig& config)
    : backend(backend_),
      vga(backend_),
      bios(backend_),
      dos(),
      graph(vga, dos, config.fontPath),
      mouse(vga, InputPoll(backend_, vga)),
      keyboard(bios, InputPoll(backend_, vga)),
      console(vga, bios, backend_),
      speaker(backend_),
      heap(config.heapBytes),
      cdrom(dos, lowMemory_),
      heapBytes_(config.heapBytes),
      bootDay_(config.bootDay) {
  vga.SetTextMode();
  graph.LoadFont();  // for the text screen; InitGraph reports a font that cannot be loaded
  // Comes last, so that the backend gets a display and an input sink whose services are already
  // built.
  backend.Attach(*this, *this);
}

void Pc::Poll() { InputPoll(backend, vga)(); }

namespace {
constexpr std::int64_t kDayMs = 86'400'000;
// Rounds down where C++ division rounds towards zero. A date set before the boot day makes the
// clock negative: -1 ms must belong to day -1, not day 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
}  // namespace

std::int64_t Pc::NowMs() { return backend.NowMs() + clockOffsetMs_; }

Date Pc::GetDate() {
  using namespace std::chrono;
  sys_days day{days{bootDay_ + FloorDiv(NowMs(), kDayMs)}};
  year_month_day ymd{day};
  Date d;
  d.year = static_cast<int>(ymd.year());
  d.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  d.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  d.weekday = static_cast<int>(weekday{day}.c_encoding());
  return d;
}

// Moves the offset by whole days, so the time of day stays. The calendar check refuses days such
// as 30 February.
bool Pc::SetDate(int year, int month, int day) {
  using namespace std::chrono;
  year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                     std::chrono::day{static_cast<unsigned>(day)}};
  if (year < 1980 || year > 2099 || !ymd.ok()) return false;
  std::int64_t target = sys_days{ymd}.time_since_epoch().count();
  std::int64_t current = bootDay_ + FloorDiv(NowMs(), kDayMs);
  clockOffsetMs_ += (target - current) * kDayMs;
  return true;
}

bool Pc::SetTime(const TimeOfDay& t) {
  if (t.hours < 0 || t.hours > 23 || t.minutes < 0 || t.minutes > 59 || t.seconds < 0 || t.seconds > 59 ||
      t.hundredths < 0 || t.hundredths > 99)
    return false;
  // Counts from midnight of the day now shown, so the date stays: setting 10:00 at 14:00 takes
  // four hours off the offset.
  std::int64_t now = NowMs();
  std::int64_t midnight = FloorDiv(now, kDayMs) * kDayMs;
  std::int64_t target = midnight + ((t.hours * 60LL + t.minutes) * 60 + t.seconds) * 1000 + t.hundredths * 10;
  clockOffsetMs_ += target - now;
  return true;
}

// The remainder since midnight is never negative, thanks to the floor. 3723450 ms gives
// 1:02:03.45.
TimeOfDay Pc::GetTime() {
  std::int64_t ms = NowMs() - FloorDiv(NowMs(), kDayMs) * kDayMs;
  TimeOfDay t;
  t.hours = static_cast<int>(ms / 3'600'000);
  t.minutes = static_cast<int>(ms / 60'000 % 60);
  t.seconds = static_cast<int>(ms / 1000 % 60);
  t.hundredths = static_cast<int>(ms / 10 % 100);
  return t;
}

// Parameters count from 1. Index 0, or one past the last, gives an empty string.
std::string Pc::ParamStr(int index) const {
  int n = 0;
  std::size_t i = 0;
  while (i < commandLine_.size()) {
    while (i < commandLine_.size() && (commandLine_[i] == ' ' || commandLine_[i] == '\t')) ++i;
    if (i >= commandLine_.size()) break;
    std::size_t start = i;
    while (i < commandLine_.size() && commandLine_[i] != ' ' && commandLine_[i] != '\t') ++i;
    if (++n == index) return commandLine_.substr(start, i - start);
  }
  return {};
}

void Pc::EndProgram(int exitCode) { throw ProgramEnd{exitCode}; }

// Interrupts and functions not handled here leave the registers as they were.
void Pc::Intr(std::uint8_t number, Registers& regs) {
  switch (number) {
    case 0x10:
      if (regs.ax == 0x0003) {
        vga.SetTextMode();
        bios.SetCursor(0, 0);
      }
      break;
    case 0x15:
      // CX holds the high word of the wait: CX=1, DX=0 is 65536 microseconds.
      if ((regs.ax >> 8) == 0x86) bios.Wait((static_cast<std::uint32_t>(regs.cx) << 16) | regs.dx);
      break;
    case 0x16:
      if (regs.ax == 0x0305) bios.SetTypematic(static_cast<std::uint8_t>(regs.bx >> 8), regs.bx & 0xFF);
      break;
    case 0x2F:
      cdrom.Interrupt(regs);
      break;
    case 0x33:
      switch (regs.ax) {
        case 0:
          regs.bx = static_cast<std::uint16_t>(mouse.Reset());
          // AX=FFFFh tells the program that a mouse driver is installed.
          regs.ax = 0xFFFF;
          break;
        case 1:
          mouse.Show();
          break;
        case 2:
          mouse.Hide();
          break;
        case 3:
          mouse.Poll(regs.bx, regs.cx, regs.dx);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

std::uint16_t Pc::TextScreenSegment() const { return Vga::TextSegment(bios.MonochromeAdapter()); }

std::uint8_t* Pc::TextScreenMemory() { return vga.TextMemory(TextScreenSegment()); }

const std::uint8_t* Pc::TextScreen() const { return vga.TextMemory(TextScreenSegment()); }

void Pc::KeyTyped(Keystroke key) { bios.PushKey(key); }

}  // namespace pc

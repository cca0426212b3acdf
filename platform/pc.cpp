#include "platform/pc.h"

namespace pc {

Pc::Pc(Backend& backend_, const PcConfig& config)
    : backend(backend_),
      vga(backend_),
      bios(backend_),
      dos(),
      graph(vga, dos, config.fontPath),
      mouse(*this),
      keyboard(*this),
      console(*this),
      speaker(backend_),
      heap(config.heapBytes),
      cdrom(dos, lowMemory_),
      heapBytes_(config.heapBytes) {
  vga.SetTextMode();
  graph.LoadFont();  // for the text screen; InitGraph reports a font that cannot be loaded
  backend.Attach(*this, *this);
}

void Pc::Poll() { backend.Poll(vga.TakeChanged()); }

TimeOfDay Pc::GetTime() {
  std::int64_t ms = backend.NowMs() % 86'400'000;
  TimeOfDay t;
  t.hours = static_cast<int>(ms / 3'600'000);
  t.minutes = static_cast<int>(ms / 60'000 % 60);
  t.seconds = static_cast<int>(ms / 1000 % 60);
  t.hundredths = static_cast<int>(ms / 10 % 100);
  return t;
}

int Pc::ParamCount() const {
  int n = 0;
  std::size_t i = 0;
  while (i < commandLine_.size()) {
    while (i < commandLine_.size() && (commandLine_[i] == ' ' || commandLine_[i] == '\t')) ++i;
    if (i >= commandLine_.size()) break;
    ++n;
    while (i < commandLine_.size() && commandLine_[i] != ' ' && commandLine_[i] != '\t') ++i;
  }
  return n;
}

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

void Pc::Intr(std::uint8_t number, Registers& regs) {
  switch (number) {
    case 0x10:
      if (regs.ax == 0x0003) {
        vga.SetTextMode();
        bios.SetCursor(0, 0);
      }
      break;
    case 0x15:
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

std::uint16_t Pc::TextScreenSegment() const {
  return bios.MonochromeAdapter() ? Vga::kMonoSegment : Vga::kColourSegment;
}

std::uint8_t* Pc::TextScreenMemory() { return vga.TextMemory(TextScreenSegment()); }

const std::uint8_t* Pc::TextScreen() const { return vga.TextMemory(TextScreenSegment()); }

void Pc::KeyTyped(Keystroke key) { bios.PushKey(key); }

}  // namespace pc

/*
 * Switches between the DOS text screen and graphics through the BIOS and the video memory. The
 * text screen is copied to and from l.textScreenStore, whose size sets how many bytes move, so a
 * restore gives back what the last save of slot 1 put there.
 */
#include "graphics/screen_mode.h"

#include <algorithm>
#include <string>

#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

void StartGraphics(Launcher& l) {
  auto& g = l.pc.graph;
  int driver = g.InstallUserDriver("VGAVESA");
  g.InitGraph(driver, 2, "GRAPH");
  if (g.GraphResult() == pc::Graph::grOk) return;
  auto& con = l.pc.console;
  con.WriteLine("");
  con.SetTextColour(10);
  con.WriteLine("Procedure INITGR Fehlermeldung: \a");
  con.WriteLine("Der Grafikmodus konnte nicht eingeschaltet werden. Beende..");
  con.SetTextColour(7);
  WaitMilliseconds(l, 1000);
  con.WriteLine("");
  l.pc.EndProgram(0);
}

// The segment of the text screen, from the equipment byte's initial video mode.
static std::uint16_t ScreenSegment(Launcher& l) {
  // Both bits set mean a monochrome adapter, whose text memory lies in a different segment.
  return (l.pc.bios.Peek(pc::Bios::kEquipment) & 0x30) == 0x30 ? pc::Vga::kMonoSegment
                                                               : pc::Vga::kColourSegment;
}

static void NoSuchSlot(Launcher& l, std::uint8_t slot) {
  pc::Registers r;
  r.ax = 0x0003;
  l.pc.Intr(0x10, r);
  l.pc.console.WriteLine("Kein Screen " + std::to_string(slot) + " ansprechbar!");
}

void SaveTextScreen(Launcher& l, std::uint8_t slot) {
  if (slot != 1) return NoSuchSlot(l, slot);
  const std::uint8_t* mem = l.pc.vga.TextMemory(ScreenSegment(l));
  std::copy(mem, mem + l.textScreenStore.size(), l.textScreenStore.begin());
}

void RestoreTextScreen(Launcher& l, std::uint8_t slot) {
  if (slot != 1) return NoSuchSlot(l, slot);
  std::uint8_t* mem = l.pc.vga.TextMemory(ScreenSegment(l));
  std::copy(l.textScreenStore.begin(), l.textScreenStore.end(), mem);
  // The copy wrote straight into video memory, so the change has to be reported separately.
  l.pc.vga.MarkChanged();
}

void WaitMilliseconds(Launcher& l, std::uint16_t ms) {
  // Even 65535 ms gives 65,535,000, which fits 32 bits. The BIOS takes it split: 1000 ms is
  // 0xF4240, so CX = 0x000F and DX = 0x4240.
  std::uint32_t micros = static_cast<std::uint32_t>(ms) * 1000u;
  pc::Registers r;
  r.ax = 0x8600;
  r.cx = static_cast<std::uint16_t>(micros >> 16);
  r.dx = static_cast<std::uint16_t>(micros & 0xFFFF);
  l.pc.Intr(0x15, r);
}

}  // namespace lumiroad

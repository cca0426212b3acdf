#include "launch/launch.h"

#include <algorithm>

#include "shell/launcher.h"

namespace lumiroad {

// Not built yet.
void LaunchEntry(Launcher&) {}

void StuffKeyboardAndHalt(Launcher& l, std::string_view command) {
  auto& bios = l.pc.bios;
  std::uint8_t s = bios.Peek(pc::Bios::kKeyboardStart);
  bios.Poke(pc::Bios::kKeyboardHead, s);
  bios.Poke(pc::Bios::kKeyboardTail, s);
  // At most 14 keystrokes and the CR fit into the 16-slot buffer; a longer command is cut there.
  std::size_t n = std::min<std::size_t>(command.size(), 14);
  for (std::size_t i = 0; i < n; ++i) bios.Poke(static_cast<std::uint16_t>(s + 2 * i), static_cast<std::uint8_t>(command[i]));
  if (n > 0) {
    bios.Poke(static_cast<std::uint16_t>(s + 2 * n), 13);
    bios.Poke(pc::Bios::kKeyboardTail, static_cast<std::uint8_t>(s + 2 * n + 2));
  }
  l.pc.EndProgram(0);
}

}  // namespace lumiroad

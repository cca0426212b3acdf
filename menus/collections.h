// The CD collection menus under "Menüs" and their tables: captions, choice codes and the map file
// that each choice opens.
#pragma once

#include <cstdint>
#include <string>

#include "menus/pull_down.h"

namespace lumiroad {

// "MMENU" with its submenus "MM01", "MM02" and "MM0201" to "MM0205".
const PullDownMenu& CollectionMenuData();

// The choice code of a PC Player plus issue: 200 + 20 × (year − 1994) + month.
constexpr std::uint16_t IssueCode(int year, int month) {
  return static_cast<std::uint16_t>(200 + 20 * (year - 1994) + month);
}
// "Ausgabe MM/YY".
std::string IssueCaption(int year, int month);

// The map name of a choice made in these menus ("TS_RPG", "PCPL9607", "GAMESTAR", ...); empty for a
// code without a map.
std::string CollectionMapName(std::uint16_t code);

}  // namespace lumiroad

// The descriptors of the menu bar's own menus: the file menu, "Spiele", "Programme" and its
// "Optionen" submenu.
#pragma once

#include "menus/pull_down.h"

namespace lumiroad {

// The menu bar titles (all y 20-39).
inline constexpr Rect kFileTitle{0, 20, 19, 39};
inline constexpr Rect kGamesTitle{20, 20, 76, 39};
inline constexpr Rect kProgramsTitle{77, 20, 157, 39};
inline constexpr Rect kCollectionTitle{158, 20, 206, 39};
inline constexpr Rect kBarRest{207, 20, 639, 39};

const PullDownMenu& FileMenuData();      // "MDATEI"
const PullDownMenu& GamesMenuData();     // "MSPIELE"
const PullDownMenu& ProgramsMenuData();  // "MPROG"
const PullDownMenu& OptionsMenuData();   // "MOPT"

// The map opened by a command of the "Spiele" menu or of "Tools"/"Utilities"; empty for other codes.
std::string_view GamesMapName(std::uint16_t code);
std::string_view ProgramsMapName(std::uint16_t code);

}  // namespace lumiroad

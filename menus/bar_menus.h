// The descriptors of the menu bar's own menus: the file menu, "Spiele", "Programme" and its
// "Optionen" submenu.
#pragma once

#include "graphics/main_screen_buttons.h"
#include "menus/pull_down.h"

namespace lumiroad {

// The menu bar titles (all y 20-39), as the main screen shows them, and the rest of the bar.
inline constexpr Rect kFileTitle = kFileMenuTitle.box;
inline constexpr Rect kGamesTitle = kGamesMenuTitle.box;
inline constexpr Rect kProgramsTitle = kProgramsMenuTitle.box;
inline constexpr Rect kCollectionTitle = kCollectionMenuTitle.box;
inline constexpr Rect kBarRest = kNameField.box;

const PullDownMenu& FileMenuData();      // "MDATEI"
const PullDownMenu& GamesMenuData();     // "MSPIELE"
const PullDownMenu& ProgramsMenuData();  // "MPROG"
const PullDownMenu& OptionsMenuData();   // "MOPT"

// The map opened by a command of the "Spiele" menu or of "Tools"/"Utilities"; empty for other codes.
std::string_view GamesMapName(std::uint16_t code);
std::string_view ProgramsMapName(std::uint16_t code);

}  // namespace lumiroad

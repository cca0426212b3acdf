// Pull-down menus: a column of buttons that opens while the pointer rests on its anchor, tracks the
// pointer until a command is chosen or the pointer leaves, and puts the screen under it back from a
// stash file in TEMPORY\.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/screen_rect.h"

namespace lumiroad {

struct Launcher;

struct PullDownMenu;

// A command item stores `code` (above 100) in MenuChoice when clicked; a submenu item opens `submenu`
// as soon as the pointer rests on it.
struct MenuItem {
  std::string caption;
  std::uint16_t code = 0;
  const PullDownMenu* submenu = nullptr;
};

struct PullDownMenu {
  std::string identifier;  // names the stash file TEMPORY\<identifier>.TMP
  Rect anchor;             // the title or parent item, drawn pressed while the menu is open
  std::string anchorCaption;
  std::int16_t x1 = 0, x2 = 0, y0 = 0;  // the item column; every item is 20 pixels high
  std::vector<MenuItem> items;
  std::vector<Rect> stay;     // the pointer keeps the menu open while inside one of these
  std::vector<Rect> closing;  // the pointer closes the menu when inside one of these
  std::optional<Rect> hold;   // while the pointer is here, the menu only polls

  // Row k (from 0) of the column.
  Rect Item(std::size_t k) const {
    auto top = static_cast<std::int16_t>(y0 + 20 * k);
    return {x1, top, x2, static_cast<std::int16_t>(top + 19)};
  }
  // The whole column, which is also the stashed area.
  Rect Column() const {
    return {x1, y0, x2, static_cast<std::int16_t>(y0 + 20 * static_cast<int>(items.size()) - 1)};
  }
};

// The usual hot area of a column: widened by 10 pixels on every side, clipped at x 0.
Rect HotArea(const Rect& column);

// Opens, tracks and closes the menu; on return MenuChoice holds the choice (0 if none). Submenus run
// recursively from here.
void RunPullDownMenu(Launcher& l, const PullDownMenu& menu);

// Saves the rectangle's pixels to TEMPORY\<name>.TMP; a file that cannot be written saves nothing.
void StashArea(Launcher& l, const Rect& area, std::string_view name);
// Puts the rectangle saved under `name` back at its top left; without a readable stash the screen stays.
void UnstashArea(Launcher& l, const Rect& area, std::string_view name);

}  // namespace lumiroad

// The main screen's buttons: where each lies, its shade and its caption, spelled once for the painter
// (graphics/main_screen.cpp) and the click tests of the main loop, the entry list and the menu bar.
#pragma once

#include <string_view>

#include "graphics/box.h"
#include "graphics/screen_rect.h"
#include "platform/cp437.h"

namespace lumiroad {

struct ScreenButton {
  Rect box;
  int shade = 0;
  std::string_view caption;

  // The same place showing other text (the fields that show a value of the entry).
  constexpr ScreenButton Showing(std::string_view text) const { return {box, shade, text}; }
};

// A label's value box: from beside the label to the right screen edge, shade 63.
constexpr ScreenButton ValueBox(const ScreenButton& label) {
  return {{label.box.x2 + 1, label.box.y1, 639, label.box.y2}, 63, {}};
}

// The title bar.
inline constexpr ScreenButton kPauseButton{{0, 0, 19, 19}, 0, "o"};
inline constexpr ScreenButton kSaverButton{{20, 0, 39, 19}, 0, "O"};
inline constexpr ScreenButton kQuitButton{{620, 0, 639, 19}, 0, "x"};

// The menu bar: the titles, and the name of the selected entry.
inline constexpr ScreenButton kFileMenuTitle{{0, 20, 19, 39}, 0, "-"};
inline constexpr ScreenButton kGamesMenuTitle{{20, 20, 76, 39}, 0, "Spiele"};
inline constexpr ScreenButton kProgramsMenuTitle{{77, 20, 157, 39}, 0, "Programme"};
inline constexpr ScreenButton kCollectionMenuTitle{{158, 20, 206, 39}, 0, "Menüs"_cp};
inline constexpr ScreenButton kNameField{{207, 20, 639, 39}, 70, {}};

// The bottom bar.
inline constexpr ScreenButton kStartButton{{0, 460, 55, 479}, 10, "Start!"};
inline constexpr ScreenButton kCdRomButton{{56, 460, 112, 479}, 10, "CD-ROM"};
inline constexpr ScreenButton kLogInspectorButton{{123, 460, 347, 479}, 10, "Lumiroad Log-Inspector 10.2"};
inline constexpr ScreenButton kCommanderButton{{362, 460, 554, 479}, 10, "Lumiroad Commander 10.2"};

// The list's arrows and the batch pane's.
inline constexpr ScreenButton kListUp{{0, 40, 19, 59}, 0, kArrowUp};
inline constexpr ScreenButton kListDown{{0, 440, 19, 459}, 0, kArrowDown};
inline constexpr ScreenButton kBatchUp{{620, 80, 639, 99}, 0, kArrowUp};
inline constexpr ScreenButton kBatchDown{{620, 380, 639, 399}, 0, kArrowDown};

// The tabs (DetailTab 1 to 3), "Neu", and the labels shown under every tab (each with its value box).
inline constexpr ScreenButton kTabs[3] = {{{320, 40, 424, 59}, 0, "Beschreibung"},
                                          {{425, 40, 529, 59}, 0, "Bat-Einträge"_cp},
                                          {{530, 40, 586, 59}, 0, "Ändern"_cp}};
inline constexpr ScreenButton kNewMapButton{{607, 40, 639, 59}, 0, "Neu"};
inline constexpr ScreenButton kRatingLabel{{320, 60, 400, 79}, 0, "Bewertung"};
inline constexpr ScreenButton kMediumLabel{{320, 400, 377, 419}, 0, "Medium"};
inline constexpr ScreenButton kKindLabel{{320, 420, 377, 439}, 0, "   Art"};
inline constexpr ScreenButton kSystemLabel{{320, 440, 377, 459}, 0, "System"};

// Tab 3 ("Ändern").
inline constexpr ScreenButton kCheckFileLabel{{320, 80, 384, 99}, 0, "Prüfung"_cp};
inline constexpr ScreenButton kEntryNameLabel{{320, 100, 360, 119}, 0, "Name"};
inline constexpr ScreenButton kCopyProgramButton{{495, 120, 639, 139}, 0, "Programm kopieren"};

// The box of the button, raised or pressed (the caller hides the pointer).
void DrawBox(Launcher& l, const ScreenButton& b, bool pressed = false);
// ButtonClicked on the button.
bool ButtonClicked(Launcher& l, const ScreenButton& b);

}  // namespace lumiroad

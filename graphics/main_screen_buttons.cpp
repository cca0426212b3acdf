/*
 * Unpacks a ScreenButton into the plain DrawBox and ButtonClicked calls on rectangle, shade and
 * caption.
 */
#include "graphics/main_screen_buttons.h"

namespace lumiroad {

void DrawBox(Launcher& l, const ScreenButton& b, bool pressed) {
  DrawBox(l, b.box, b.shade, b.caption, pressed);
}

bool ButtonClicked(Launcher& l, const ScreenButton& b) { return ButtonClicked(l, b.box, b.shade, b.caption); }

}  // namespace lumiroad

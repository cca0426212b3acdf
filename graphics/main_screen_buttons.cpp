/*
 * Hands a ScreenButton's coordinates, packed bottom and caption to the box functions, so callers
 * need not take it apart.
 */
#include "graphics/main_screen_buttons.h"

namespace lumiroad {

void DrawBox(Launcher& l, const ScreenButton& b, bool pressed) {
  DrawBox(l, S16(b.box.x1), S16(b.box.y1), S16(b.box.x2), b.Bottom(), b.caption, pressed);
}

bool ButtonClicked(Launcher& l, const ScreenButton& b) {
  return ButtonClicked(l, S16(b.box.x1), S16(b.box.y1), S16(b.box.x2), b.Bottom(), b.caption);
}

}  // namespace lumiroad

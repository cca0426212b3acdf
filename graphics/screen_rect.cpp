/*
 * Answers from shared Launcher state: the last polled pointer position and the dim level.
 */
#include "graphics/screen_rect.h"

#include "state/launcher.h"

namespace lumiroad {

bool PointerIn(const Launcher& l, const Rect& r) { return r.Contains(l.mouse.x, l.mouse.y); }

int Dim(const Launcher& l) { return l.colours.PaletteDimLevel; }

}  // namespace lumiroad

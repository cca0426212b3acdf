// The bevelled boxes every element of the screen is made of, and the buttons' click test. A box is a
// rectangle and a shade; the shade is added to the fixed palette entries of each colour role.
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/screen_rect.h"

namespace lumiroad {

struct Launcher;

// The captions that draw an arrow up and down (the CP437 triangles).
inline constexpr std::string_view kArrowUp = "\x1E";
inline constexpr std::string_view kArrowDown = "\x1F";

// The caller hides the pointer around these drawing calls.
void DrawBox(Launcher& l, const Rect& box, int shade, std::string_view caption, bool pressed);
void DrawButtonFrame(Launcher& l, const Rect& box, int shade, bool lit);

// True when a mouse button was pressed on the box and the pointer was still on it when the button came
// up (or a key arrived). Gives the hover and press feedback itself. Call after MouseCall(Poll).
bool ButtonClicked(Launcher& l, const Rect& box, int shade, std::string_view caption);

// The hover feedback: the box's frame lit while the pointer rests on it with no button down and no key
// arrives, then drawn plain again.
void LightWhileHovered(Launcher& l, const Rect& box, int shade);

// Text from (x, y) one character at a time, stopping at the right screen edge.
void DrawClippedText(Launcher& l, int x, int y, std::string_view text);

}  // namespace lumiroad

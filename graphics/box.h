// The bevelled boxes every element of the screen is made of, and the buttons' click test. A box's lower
// y is passed packed together with its shade as y2 + 1000 × shade; the shade is added to the fixed
// palette entries of each colour role.
#pragma once

#include <cstdint>
#include <string_view>

namespace lumiroad {

struct Launcher;

// The packed bottom undone: y2 and the shade.
struct Unpacked {
  std::int32_t y2;
  std::int32_t shade;
};
Unpacked UnpackBottom(std::int32_t packed);
// Packs y2 and a shade.
constexpr std::int32_t Packed(std::int32_t y2, std::int32_t shade) { return y2 + 1000 * shade; }

// The caller hides the pointer around these drawing calls.
void DrawBox(Launcher& l, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int32_t bottom,
             std::string_view caption, bool pressed);
void DrawButtonFrame(Launcher& l, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int32_t bottom,
                     bool lit);
// Text from (x, y) one character at a time, stopping at the right screen edge.
void DrawClippedText(Launcher& l, std::int16_t x, std::int16_t y, std::string_view text);

// True when a mouse button was pressed on the box and the pointer was still on it when the button came
// up (or a key arrived). Gives the hover and press feedback itself. Call after MouseCall(Poll).
bool ButtonClicked(Launcher& l, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int32_t bottom,
                   std::string_view caption);

}  // namespace lumiroad

// The colour scheme: two three-letter colour codes and a dim level turned into the 256 DAC entries on
// which every drawing colour rests. 0-15 fixed colours; 16-80 the button ramp (dark to bright in
// ButtonColour); 81-145 the lower base ramp (black to the full base colour); 146-209 the upper base ramp
// (towards white); 210-255 black.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace lumiroad {

struct Launcher;

// The 256 entries as the DAC holds them after ApplyColourScheme (6-bit red, green, blue each).
std::array<std::uint8_t, 768> ComputePalette(std::string_view baseColour, std::string_view buttonColour,
                                             std::uint8_t dimLevel);

// Writes one entry through ports 3C8h/3C9h; each component taken as a signed byte and clamped to 0..63.
void SetDacEntry(Launcher& l, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Writes all 256 entries from BaseColour, ButtonColour and PaletteDimLevel.
void ApplyColourScheme(Launcher& l);

}  // namespace lumiroad

// The colour scheme of the launcher: the base and button colours as LUMIROAD.INI names them, and how far
// the palette is dimmed.
#pragma once

#include <cstdint>
#include <string>

namespace lumiroad {

struct ColourScheme {
  std::string BaseColour = "rGb";
  std::string ButtonColour = "RGB";
  std::uint8_t PaletteDimLevel = 0;
};

}  // namespace lumiroad

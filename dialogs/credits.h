// The credits window.
#pragma once

namespace lumiroad {

struct Launcher;

void ShowCredits(Launcher& l);

}  // namespace lumiroad

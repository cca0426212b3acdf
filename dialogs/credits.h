// The credits window.
#pragma once

#include <string>

namespace lumiroad {

struct Launcher;

// Shows the credits as a message dialog and returns when the user has closed it.
void ShowCredits(Launcher& l);

// The credits' title and texts as ShowCredits passes them.
struct CreditsTexts {
  std::string title, text1, text2;
};
CreditsTexts Credits();

}  // namespace lumiroad

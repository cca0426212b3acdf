#include "dialogs/credits.h"

#include <string>

#include "dialogs/dialog.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

std::string Line(int blanks, std::string_view text) { return std::string(blanks, ' ') + std::string(text); }

}  // namespace

// The copyright line is the longest (40 characters with its blanks) and so sets the width of the window:
// 156,150 to 484,330 with "OK" at 270..370 × 305..325.
CreditsTexts Credits() {
  const std::string cr(1, kCR);
  const std::string text1 = cr + Line(10, "Lumiroad Version 10.2") + cr + cr + Line(13, "programmiert von") +
                            cr + Line(13, "Till Ostermeyer-Fahl");
  const std::string text2 = cr + Line(4, "(C) 1998 Quendelhof Software-Team") + "   " + cr +
                            Line(12, "Alle Rechte vorbehalten.") + cr;
  return {"Credits", text1, text2};
}

void ShowCredits(Launcher& l) {
  CreditsTexts c = Credits();
  ShowDialog(l, c.title, c.text1, c.text2, DlgOk);
}

}  // namespace lumiroad

#include "shell/keys.h"

#include "catalogue/config.h"
#include "catalogue/map_file.h"
#include "dialogs/credits.h"
#include "dialogs/dialog.h"
#include "graphics/main_screen.h"
#include "launch/launch.h"
#include "platform/cp437.h"
#include "saver/screen_saver.h"
#include "shell/entry_list.h"
#include "shell/main_loop.h"
#include "shell/shelf_window.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

void KeyTest(Launcher& l, std::uint8_t code, bool extended) {
  l.pc.console.Write("\a");
  auto [line1, line2] = KeyTestLines(code, extended);
  ShowDialog(l, "Tastenmeldung", line1, line2, DlgOk);
}

void ExtendedKey(Launcher& l, std::uint8_t scan) {
  Catalogue& c = l.catalogue;
  switch (scan) {
    case 45:  // Alt+X
      l.QuitState = Quit::Requested;
      break;
    case 59:  // F1
      ShowCredits(l);
      break;
    case 60:  // F2
      if (SaveConfiguration(l)) ShowDialog(l, "Hinweis", "Die Konfiguration wurde gespeichert.", "", DlgOk);
      break;
    case 61:  // F3
      if (auto name = AskText(l, "Eine benutzerdef. MAP-Datei Öffnen  "_cp,
                              "Geben Sie den Namen der MAP-Datei", "(max. 8 Zeichen) ein:")) {
        LoadMap(l, *name);
        RepaintMainScreen(l);
      }
      break;
    case 72:  // cursor up
      if (c.TopEntry > 1) ListPageUp(l);
      break;
    case 80:  // cursor down
      if (c.TopEntry < c.BlockCount - 1) ListPageDown(l);
      break;
    case 108:  // Alt+F5
      ScreenPause(l);
      break;
    default:
      KeyTest(l, scan, true);
      break;
  }
}

}  // namespace

std::pair<std::string, std::string> KeyTestLines(std::uint8_t code, bool extended) {
  // Apart from the declaration: clang 14 crashes on one that initialises a std::string from a _cp literal.
  const std::string_view pressed = "Du drücktest "_cp;
  // Code 65 gives "Du drücktest A." and "ASCII-Value of ch=#65."; the cast makes it a character
  // here, while to_string writes it as a decimal number.
  std::string line1 = std::string(pressed) + static_cast<char>(code) + ".";
  std::string line2 = (extended ? "ASCII-Value of th=" : "ASCII-Value of ch=#") + std::to_string(code) + ".";
  return {line1, line2};
}

void HandleKey(Launcher& l) {
  std::uint8_t c = l.pc.keyboard.ReadKey();
  switch (c) {
    case 6:  // Ctrl+F
      ShelfWindow(l);
      break;
    case 9:
      ScreenSaver(l);
      break;
    case 13:
      LaunchEntry(l);
      break;
    case 27:
      ScreenPause(l);
      break;
    case 0:
      ExtendedKey(l, l.pc.keyboard.ReadKey());
      break;
    default:
      KeyTest(l, c, false);
      break;
  }
}

}  // namespace lumiroad

#include "shell/entry_menu.h"

#include <algorithm>
#include <array>

#include "catalogue/editors.h"
#include "catalogue/map_file.h"
#include "dialogs/dialog.h"
#include "graphics/box.h"
#include "graphics/main_screen.h"
#include "graphics/mouse_call.h"
#include "launch/launch.h"
#include "platform/cp437.h"
#include "shell/cd_tray.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

// The codes a button leaves in MenuChoice (the program's own numbers).
enum EntryCommand : std::uint16_t {
  kStartCode = 101,
  kTrayCode = 102,
  kRenameCode = 103,
  kInsertCode = 104,
  kDeleteCode = 105,
};

struct Button {
  std::string_view caption;
  int top;  // offset from the pointer's y
  int shade;
  EntryCommand code;
};

constexpr std::array<Button, 5> kButtons = {{{"Start!", -10, 10, kStartCode},
                                             {"CD-ROM", 10, 0, kTrayCode},
                                             {"Name ändern"_cp, 30, 0, kRenameCode},
                                             {"Einfügen"_cp, 50, 0, kInsertCode},
                                             {"Löschen"_cp, 70, 0, kDeleteCode}}};

}  // namespace

void EntryMenu(Launcher& l) {
  do {
    MouseCall(l, MouseService::Poll);
  } while (l.mouse.buttons != 0);
  MouseCall(l, MouseService::Hide);

  const int x = std::clamp<int>(l.mouse.x, 50, 589);
  // The menu reaches from y - 10 to y + 89: its top is kept low enough that "Löschen" stays on the screen.
  const int y = std::clamp<int>(l.mouse.y, 10, 479 - 89);
  auto& g = l.pc.graph;
  const auto left = static_cast<std::int16_t>(x - 5), right = static_cast<std::int16_t>(x + 95);
  auto under = l.pc.heap.Allocate(g.ImageSize(left, y - 10, right, y + 89));
  if (under) g.GetImage(left, y - 10, right, y + 89, under->data());

  for (const Button& b : kButtons)
    DrawBox(l, {left, y + b.top, right, y + b.top + 19}, b.shade, b.caption, false);
  MouseCall(l, MouseService::Show);

  do {
    MouseCall(l, MouseService::Poll);
    for (const Button& b : kButtons)
      if (ButtonClicked(l, {left, y + b.top, right, y + b.top + 19}, b.shade, b.caption))
        l.MenuChoice = b.code;
  } while (l.MenuChoice <= 100 && l.mouse.x >= x - 15 && l.mouse.x <= x + 105 && l.mouse.y >= y - 20 &&
           l.mouse.y <= y + 99);

  MouseCall(l, MouseService::Hide);
  if (under) {
    g.PutImage(left, y - 10, under->data(), 0);
    under->Release();
  } else {
    // Without room on the heap the area could not be kept; the main screen is painted anew instead.
    PaintMainScreen(l);
  }
  MouseCall(l, MouseService::Show);

  switch (l.MenuChoice) {
    case kStartCode:
      LaunchEntry(l);
      break;
    case kTrayCode:
      CdTray(l, 0);
      break;
    case kRenameCode:
      EditName(l);
      break;
    case kInsertCode:
      if (ShowDialog(l, "Einen Eintrag einfügen"_cp, "Wollen Sie wirklich vor diesem Eintrag einen",
                     "neuen Eintrag einfügen?"_cp, DlgYesNo))
        if (InsertTemplateEntry(l)) RepaintMainScreen(l);
      break;
    case kDeleteCode:
      if (ShowDialog(l, "Einen Eintrag löschen"_cp, "Wollen Sie wirklich diesen Eintrag löschen?"_cp,
                     "Er ist dann für Immer verloren!"_cp, DlgYesNo))
        if (RemoveSelectedEntry(l)) RepaintMainScreen(l);
      break;
    default:
      break;
  }
  l.MenuChoice = 0;
}

}  // namespace lumiroad

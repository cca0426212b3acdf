#include "shell/main_loop.h"

#include "catalogue/config.h"
#include "catalogue/editors.h"
#include "graphics/box.h"
#include "graphics/main_screen.h"
#include "graphics/mouse_call.h"
#include "graphics/palette.h"
#include "graphics/screen_mode.h"
#include "graphics/screen_rect.h"
#include "launch/copy.h"
#include "launch/launch.h"
#include "menus/bar_menus.h"
#include "menus/menu_bar.h"
#include "menus/wizard.h"
#include "platform/cp437.h"
#include "runlog/run_log.h"
#include "saver/screen_saver.h"
#include "shell/cd_tray.h"
#include "shell/entry_list.h"
#include "shell/keys.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

// A label button and the value box beside it call the same editor; the box is tested only when the
// label reports no click.
bool LabelOrValue(Launcher& l, std::int16_t labelX1, std::int16_t y1, std::int16_t labelX2, std::int16_t y2,
                  std::string_view label, std::string_view value) {
  if (ButtonClicked(l, labelX1, y1, labelX2, y2, label)) return true;
  return ButtonClicked(l, static_cast<std::int16_t>(labelX2 + 1), y1, 639, Packed(y2, 63), value);
}

void DriverCall(Launcher& l, std::uint16_t function, pc::Registers& r) {
  r = {};
  r.ax = function;
  l.pc.Intr(0x33, r);
}

// Back to the DOS text screen as it was before the start, the cursor at column 1 of its row.
void ToTextScreen(Launcher& l) {
  MouseCall(l, 2);
  l.pc.graph.CloseGraph();
  RestoreTextScreen(l, 1);
  l.pc.console.GotoXY(1, l.SavedCursorRow);
}

// The companion file manager gets the keyboard: DOS runs LC.EXE from the directory LC once the
// launcher has ended. TEMPORY\ is not cleaned on this way out.
[[noreturn]] void HandOverToCommander(Launcher& l) {
  SaveConfiguration(l);
  ToTextScreen(l);
  l.pc.dos.ChangeDirectory("LC");  // on failure DOS looks for LC.EXE in the current directory
  StuffKeyboardAndHalt(l, "LC.EXE");
}

}  // namespace

void MainLoopPass(Launcher& l) {
  Catalogue& c = l.catalogue;
  MouseCall(l, 3);
  if (l.pc.keyboard.KeyPressed()) HandleKey(l);

  // Title bar.
  if (ButtonClicked(l, 0, 0, 19, 19, "o")) ScreenPause(l);
  ScreenSaverButtonStep(l);
  if (ButtonClicked(l, 620, 0, 639, 19, "x")) l.QuitState = 5;

  // Menu bar: the titles open on hovering.
  if (PointerIn(l, kFileTitle)) FileMenu(l);
  if (PointerIn(l, kGamesTitle)) GamesMenu(l);
  if (PointerIn(l, kProgramsTitle)) ProgramsMenu(l);
  if (PointerIn(l, kCollectionTitle)) CollectionMenu(l);
  if (ButtonClicked(l, 207, 20, 639, Packed(39, 70), c.RowNames[c.SelectedRow])) EditName(l);

  // Bottom bar.
  if (ButtonClicked(l, 0, 460, 55, Packed(479, 10), "Start!")) LaunchEntry(l);
  if (ButtonClicked(l, 56, 460, 112, Packed(479, 10), "CD-ROM")) CdTray(l, 0);
  if (ButtonClicked(l, 123, 460, 347, Packed(479, 10), "Lumiroad Log-Inspector 10.2")) LogInspector(l, false);
  if (ButtonClicked(l, 362, 460, 554, Packed(479, 10), "Lumiroad Commander 10.2")) HandOverToCommander(l);

  // The list.
  ListUpArrow(l);
  ListThumb(l);
  ListDownArrow(l);
  ListRows(l);

  // Tabs and the fields shown under every tab.
  TabButtons(l);
  if (ButtonClicked(l, 607, 40, 639, 59, "Neu")) NewMapWizard(l);
  if (LabelOrValue(l, 320, 60, 400, 79, "Bewertung", c.Bewertung)) EditBewertung(l);
  if (LabelOrValue(l, 320, 400, 377, 419, "Medium", c.Medium)) EditMedium(l);
  if (LabelOrValue(l, 320, 420, 377, 439, "   Art", c.Art)) EditArt(l);
  if (LabelOrValue(l, 320, 440, 377, 459, "System", c.System)) EditSystem(l);

  // Tab 1 and tab 2.
  DescriptionPane(l);
  BatchUpArrow(l);
  BatchDownArrow(l);
  BatchThumb(l);
  BatchPane(l);

  // Tab 3.
  if (c.DetailTab == 3) {
    if (LabelOrValue(l, 320, 80, 384, 99, "Prüfung"_cp, c.Pruefdatei)) EditPruefdatei(l);
  }
  if (c.DetailTab == 3) {
    if (LabelOrValue(l, 320, 100, 360, 119, "Name", c.RowNames[c.SelectedRow])) EditName(l);
  }
  if (c.DetailTab == 3 && ButtonClicked(l, 495, 120, 639, 139, "Programm kopieren")) CopyProgram(l);
}

void MainLoop(Launcher& l) {
  do {
    MainLoopPass(l);
  } while (l.QuitState != 5);
}

void ScreenPause(Launcher& l) {
  ToTextScreen(l);

  // The mouse driver directly, so that neither the clock nor the screen saver runs on the text screen.
  pc::Registers r;
  DriverCall(l, 0, r);
  DriverCall(l, 1, r);
  for (;;) {
    DriverCall(l, 3, r);
    if (r.bx != 0 || l.pc.keyboard.KeyPressed()) break;
  }
  FlushKeyboard(l);
  DriverCall(l, 2, r);

  StartGraphics(l);
  ApplyColourScheme(l);
  l.pc.graph.SetTextStyle(0, 0, 2);
  PaintMainScreen(l);
  MouseCall(l, 101);
  MouseCall(l, 1);
}

}  // namespace lumiroad

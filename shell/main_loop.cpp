#include "shell/main_loop.h"

#include "catalogue/config.h"
#include "catalogue/editors.h"
#include "graphics/box.h"
#include "graphics/main_screen.h"
#include "graphics/main_screen_buttons.h"
#include "graphics/mouse_call.h"
#include "graphics/palette.h"
#include "graphics/screen_mode.h"
#include "graphics/screen_rect.h"
#include "launch/copy.h"
#include "launch/launch.h"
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
bool LabelOrValue(Launcher& l, const ScreenButton& label, std::string_view value) {
  if (ButtonClicked(l, label)) return true;
  return ButtonClicked(l, ValueBox(label).Showing(value));
}

void DriverCall(Launcher& l, std::uint16_t function, pc::Registers& r) {
  r = {};
  r.ax = function;
  l.pc.Intr(0x33, r);
}

// Back to the DOS text screen as it was before the start, the cursor at column 1 of its row.
void ToTextScreen(Launcher& l) {
  MouseCall(l, MouseService::Hide);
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
  MouseCall(l, MouseService::Poll);
  if (l.pc.keyboard.KeyPressed()) HandleKey(l);

  // Title bar.
  if (ButtonClicked(l, kPauseButton)) ScreenPause(l);
  ScreenSaverButtonStep(l);
  if (ButtonClicked(l, kQuitButton)) l.QuitState = Quit::Requested;

  // Menu bar: the titles open on hovering.
  if (PointerIn(l, kFileMenuTitle.box)) FileMenu(l);
  if (PointerIn(l, kGamesMenuTitle.box)) GamesMenu(l);
  if (PointerIn(l, kProgramsMenuTitle.box)) ProgramsMenu(l);
  if (PointerIn(l, kCollectionMenuTitle.box)) CollectionMenu(l);
  if (ButtonClicked(l, kNameField.Showing(c.RowNames[c.SelectedRow]))) EditName(l);

  // Bottom bar.
  if (ButtonClicked(l, kStartButton)) LaunchEntry(l);
  if (ButtonClicked(l, kCdRomButton)) CdTray(l, 0);
  if (ButtonClicked(l, kLogInspectorButton)) LogInspector(l, false);
  if (ButtonClicked(l, kCommanderButton)) HandOverToCommander(l);

  // The list.
  ListUpArrow(l);
  ListThumb(l);
  ListDownArrow(l);
  ListRows(l);

  // Tabs and the fields shown under every tab.
  TabButtons(l);
  if (ButtonClicked(l, kNewMapButton)) NewMapWizard(l);
  if (LabelOrValue(l, kRatingLabel, c.Bewertung)) EditBewertung(l);
  if (LabelOrValue(l, kMediumLabel, c.Medium)) EditMedium(l);
  if (LabelOrValue(l, kKindLabel, c.Art)) EditArt(l);
  if (LabelOrValue(l, kSystemLabel, c.System)) EditSystem(l);

  // Tab 1 and tab 2.
  DescriptionPane(l);
  BatchUpArrow(l);
  BatchDownArrow(l);
  BatchThumb(l);
  BatchPane(l);

  // Tab 3.
  if (c.DetailTab == 3) {
    if (LabelOrValue(l, kCheckFileLabel, c.Pruefdatei)) EditPruefdatei(l);
  }
  if (c.DetailTab == 3) {
    if (LabelOrValue(l, kEntryNameLabel, c.RowNames[c.SelectedRow])) EditName(l);
  }
  if (c.DetailTab == 3 && ButtonClicked(l, kCopyProgramButton)) CopyProgram(l);
}

void MainLoop(Launcher& l) {
  do {
    MainLoopPass(l);
  } while (!Ending(l));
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
  MouseCall(l, MouseService::ArrowPointer);
  MouseCall(l, MouseService::Show);
}

}  // namespace lumiroad

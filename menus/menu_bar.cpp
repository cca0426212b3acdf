/*
 * Describes three of the bar's pull-down menus and runs the commands of all four; the fourth, the
 * collection menu, is described in menus/collections.cpp. Each top-level function runs its menu to
 * the end, and only then looks at the code left in MenuChoice, so a command starts after the
 * column has been closed and the screen under it put back. A code has a meaning only together with
 * the menu that was run. Each function therefore has to clear MenuChoice before it returns.
 */
#include "menus/menu_bar.h"

#include "catalogue/config.h"
#include "catalogue/map_file.h"
#include "dialogs/credits.h"
#include "dialogs/dialog.h"
#include "graphics/main_screen.h"
#include "graphics/palette.h"
#include "launch/copy.h"
#include "launch/dos_shell.h"
#include "launch/launch.h"
#include "menus/bar_menus.h"
#include "menus/collections.h"
#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

// The codes the commands leave in MenuChoice (the program's own numbers).
enum MenuCode : std::uint16_t {
  // The same numbers recur between menus: 101 opens a map by name in the file menu, but means
  // "Rollenspiele" under "Spiele" and "Tools" under "Programme". Within one menu and its submenus
  // they must differ, and each must be above 100, because RunPullDownMenu takes only such a value
  // as a choice that closes the menu.
  kOpenMapCode = 101,  // the file menu
  kStartFileCode = 102,
  kStartEntryCode = 103,
  kCopyEntryCode = 104,
  kDosShellCode = 105,
  kQuitCode = 106,
  kFirstGamesMapCode = 101,  // "Spiele": one map per item, in the order of kGamesMaps
  kToolsCode = 101,          // "Programme"
  kUtilitiesCode = 102,
  kCreditsCode = 103,
  kColoursCode = 201,  // its "Optionen"
  kSaveConfigurationCode = 202,
  kLoadConfigurationCode = 203,
};

struct Command {
  std::string_view caption;
  std::uint16_t code;
};

// A column of command items.
std::vector<MenuItem> Commands(std::initializer_list<Command> commands) {
  std::vector<MenuItem> items;
  for (const Command& c : commands) items.push_back({std::string(c.caption), c.code, nullptr});
  return items;
}

// A column of command items with codes from `first` on.
std::vector<MenuItem> Commands(std::initializer_list<std::string_view> captions, std::uint16_t first) {
  std::vector<MenuItem> items;
  for (std::string_view c : captions) items.push_back({std::string(c), first++, nullptr});
  return items;
}

// The column is asked for only after its x range, top and items are set. `anchorStay` is the area
// at the title that keeps the menu open, which may be wider than the anchor drawn as a button.
PullDownMenu MakeMenu(std::string identifier, Rect anchor, std::string_view anchorCaption, std::int16_t x1,
                      std::int16_t x2, std::int16_t y0, std::vector<MenuItem> items, Rect anchorStay,
                      std::vector<Rect> closing) {
  PullDownMenu m;
  m.identifier = std::move(identifier);
  m.anchor = anchor;
  m.anchorCaption = std::string(anchorCaption);
  m.x1 = x1;
  m.x2 = x2;
  m.y0 = y0;
  m.items = std::move(items);
  m.stay = {anchorStay, HotArea(m.Column())};
  m.closing = std::move(closing);
  return m;
}

// Indexed by code - 101, so the order must follow the captions in GamesMenuData: "Sportspiele" is
// the eighth item, has code 108 and gives "SPO". The Topshots lists put "Jump'n'Run" before it, so
// the two orders are not interchangeable.
constexpr std::string_view kGamesMaps[] = {"RPG", "ADV", "STR", "ACT", "GES",
                                           "DEN", "SIM", "SPO", "JNR", "CAR"};

// The colour dialogs: each code preset in the input field, the palette set back to full brightness
// whether or not the user confirmed.
void ChangeColours(Launcher& l) {
  // Cancelling a dialog keeps that colour but does not end the sequence: the second question
  // follows even when the first was cancelled. The base colour is applied before the button colour
  // is asked for.
  auto& c = l.colours;
  const std::string_view example = "(Bsp.: RgB für Lila, rgB für Blau ..)"_cp;
  if (auto base = AskText(l, "Die Farben ändern 1/2"_cp, "Geben Sie die Grundfarbe nach dem RGB-Modell ein:",
                          example, DlgOkCancel, c.BaseColour))
    c.BaseColour = Cut(*base, 3);
  c.PaletteDimLevel = 0;
  ApplyColourScheme(l);
  if (auto buttons = AskText(l, "Die Farben ändern 2/2"_cp,
                             "Geben Sie die Farbe für die Knöpfe nach dem RGB-Modell ein:"_cp, example,
                             DlgOkCancel, c.ButtonColour))
    c.ButtonColour = Cut(*buttons, 3);
  c.PaletteDimLevel = 0;
  ApplyColourScheme(l);
}

}  // namespace

const PullDownMenu& FileMenuData() {
  static const PullDownMenu menu = MakeMenu("MDATEI", kFileTitle, kFileMenuTitle.caption, 0, 140, 40,
                                            Commands({{"MAP-Datei öffnen"_cp, kOpenMapCode},
                                                      {"Datei starten", kStartFileCode},
                                                      {"Eintrag starten", kStartEntryCode},
                                                      {"Eintrag kopieren", kCopyEntryCode},
                                                      {"DOS-Shell", kDosShellCode},
                                                      {"Beenden", kQuitCode}}),
                                            kFileTitle, {kGamesTitle, kProgramsTitle, kCollectionTitle});
  return menu;
}

const PullDownMenu& GamesMenuData() {
  static const PullDownMenu menu =
      MakeMenu("MSPIELE", kGamesTitle, kGamesMenuTitle.caption, 20, 160, 40,
               Commands({"Rollenspiele", "Adventures", "Strategie", "Action", "Geschicklichkeit",
                         "Denkspiele", "Simulationen", "Sportspiele", "Jump'n'Run", "Kartenspiele"},
                        kFirstGamesMapCode),
               kGamesTitle, {kFileTitle, kProgramsTitle, kCollectionTitle});
  return menu;
}

const PullDownMenu& OptionsMenuData() {
  static const PullDownMenu menu = [] {
    // The place of "Optionen", the third item of the "Programme" column, and to be kept in step
    // with it. It is written out because ProgramsMenuData calls this function while building its
    // own static menu, so asking it for the item here would re-enter that unfinished
    // initialisation.
    constexpr Rect parent{77, 80, 167, 99};
    PullDownMenu m = MakeMenu("MOPT", parent, "Optionen", 168, 249, 80,
                              Commands({{"Farben", kColoursCode},
                                        {"Speichern", kSaveConfigurationCode},
                                        {"Laden", kLoadConfigurationCode}}),
                              parent, {});
    // While the pointer rests on "Optionen" and no key is pressed, RunPullDownMenu only polls the
    // mouse and does not go through the items.
    m.hold = parent;
    return m;
  }();
  return menu;
}

const PullDownMenu& ProgramsMenuData() {
  static const PullDownMenu menu = [] {
    // The title widened to the column's right edge keeps the menu open and holds it.
    constexpr Rect widened{77, 20, 167, 39};
    // "Optionen" has code 0 because an item with a submenu never stores its code; pointing at it
    // opens the submenu. The pointer stays valid since that menu is a static.
    std::vector<MenuItem> items = {{"Tools", kToolsCode, nullptr},
                                   {"Utilities", kUtilitiesCode, nullptr},
                                   {"Optionen", 0, &OptionsMenuData()},
                                   {"Credits", kCreditsCode, nullptr}};
    PullDownMenu m = MakeMenu("MPROG", kProgramsTitle, kProgramsMenuTitle.caption, 77, 167, 40,
                              std::move(items), widened, {kGamesTitle, kFileTitle, kCollectionTitle});
    m.hold = widened;
    return m;
  }();
  return menu;
}

std::string_view GamesMapName(std::uint16_t code) {
  // A code below 101 wraps to a huge index, so the test on the next line must come before the
  // table is read. Code 0, left when the menu closes without a choice, gives an empty name; 110
  // gives "CAR" and 111 is past the end.
  const std::size_t k = static_cast<std::size_t>(code - kFirstGamesMapCode);
  if (code < kFirstGamesMapCode || k >= std::size(kGamesMaps)) return {};
  return kGamesMaps[k];
}

std::string_view ProgramsMapName(std::uint16_t code) {
  if (code == kToolsCode) return "TOO";
  if (code == kUtilitiesCode) return "UTI";
  return {};
}

void FileMenu(Launcher& l) {
  RunPullDownMenu(l, FileMenuData());
  switch (l.MenuChoice) {
    case kOpenMapCode:
      if (auto name = AskText(l, "Eine benutzerdef. MAP-Datei Öffnen  "_cp,
                              "Geben Sie den Namen der MAP-Datei", "(max. 8 Zeichen) ein:")) {
        LoadMap(l, *name);
        RepaintMainScreen(l);
      }
      break;
    case kStartFileCode:
      StartUserFile(l);
      break;
    case kStartEntryCode:
      LaunchEntry(l);
      break;
    case kCopyEntryCode:
      CopyProgram(l);
      break;
    case kDosShellCode:
      StartDosShell(l);
      break;
    case kQuitCode:
      // Only the wish to quit is recorded here; the function still runs on and clears MenuChoice.
      if (ShowDialog(l, "Lumiroad Beenden", "Wollen Sie Lumiroad wirklich", "schon verlassen?", DlgYesNo))
        l.QuitState = Quit::Requested;
      break;
    default:
      break;
  }
  // A code left standing would make the next menu close after its first pass and be taken as a
  // choice there, with that menu's meaning.
  l.MenuChoice = 0;
}

void GamesMenu(Launcher& l) {
  RunPullDownMenu(l, GamesMenuData());
  std::string_view name = GamesMapName(l.MenuChoice);
  if (!name.empty()) {
    LoadMap(l, name);
    RepaintMainScreen(l);
  }
  l.MenuChoice = 0;
}

// Handles the "Optionen" codes from 201 on as well: the submenu runs inside this menu's loop and
// leaves its choice in the same MenuChoice, which then closes both columns.
void ProgramsMenu(Launcher& l) {
  RunPullDownMenu(l, ProgramsMenuData());
  switch (l.MenuChoice) {
    case kToolsCode:
    case kUtilitiesCode:
      // Both codes that lead here have a map, so the name needs no test for empty as in GamesMenu.
      LoadMap(l, ProgramsMapName(l.MenuChoice));
      RepaintMainScreen(l);
      break;
    case kCreditsCode:
      ShowCredits(l);
      break;
    case kColoursCode:
      ChangeColours(l);
      break;
    case kSaveConfigurationCode:
      if (SaveConfiguration(l)) ShowDialog(l, "Hinweis", "Die Konfiguration wurde gespeichert.", "", DlgOk);
      break;
    case kLoadConfigurationCode:
      LoadConfiguration(l);
      RepaintMainScreen(l);
      ShowDialog(l, "Hinweis", "Die alte Konfiguration wurde geladen.", "", DlgOk);
      break;
    default:
      break;
  }
  l.MenuChoice = 0;
}

void CollectionMenu(Launcher& l) {
  RunPullDownMenu(l, CollectionMenuData());
  // The name is empty when the menu was left without a choice, and the current map then stays
  // loaded.
  std::string name = CollectionMapName(l.MenuChoice);
  if (!name.empty()) {
    LoadMap(l, name);
    RepaintMainScreen(l);
  }
  l.MenuChoice = 0;
}

}  // namespace lumiroad

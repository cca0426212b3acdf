// The menu bar's commands on a headless PC: a choice opens its map only after every menu has closed,
// the quit question, the colour dialogs and the reload of the configuration.
#include <gtest/gtest.h>

#include "catalogue/map_file.h"
#include "graphics/mouse_call.h"
#include "graphics/palette.h"
#include "menus/menu_bar.h"
#include "platform/cp437.h"
#include "tests/pointer_script.h"
#include "tests/support/harness.h"

namespace {

using support::kClick;
using support::LauncherFixture;
using support::MapText;
using support::Moves;
using support::RunFromPointer;

// The smallest map with something to open: a title block and one entry whose description is empty,
// since the batch header follows the description header directly. Both headers are kept although
// there is no text between them.
std::string OneEntryMap(const std::string& title, const std::string& name) {
  return MapText({title, lumiroad::kSeparator, name, "CD", "Demo", "DOS", "***", "D:\\X\\X.EXE",
                  std::string(lumiroad::kDescriptionHeader), std::string(lumiroad::kBatchHeader),
                  "D:", lumiroad::kSeparator});
}

// The pointer path opens three nested menus and the click falls in the innermost. The map must be
// loaded and MenuChoice back at 0 by the time the outermost call returns; a choice left standing
// would mean that it had not been used up.
TEST(MenuCommands, PcPlayerJuly96OpensItsMapAfterAllThreeMenusHaveClosed) {
  // "PC Player plus CD-ROM", "Jahrgang 1996", then a click on "Ausgabe 07/96".
  LauncherFixture f(Moves({{180, 30}, {200, 70}, {400, 110}, {500, 230}}) + kClick + support::kTail);
  f.drive.Write("MAPS/PCPL9607.MAP", OneEntryMap("Juli 96", "Wellenreiter"));
  auto& g = f.pc->graph;
  g.SetFillStyle(1, 7);
  g.Bar(0, 0, 639, 479);
  ASSERT_TRUE(RunFromPointer(f, lumiroad::CollectionMenu));
  EXPECT_EQ(f.l().MenuChoice, 0);
  EXPECT_EQ(f.l().catalogue.MapName, "PCPL9607");
  EXPECT_EQ(f.l().catalogue.MapTitle, "Juli 96");
  EXPECT_EQ(f.l().catalogue.RowNames[1], "Wellenreiter");
  // The whole directory is compared, so a scratch file too many fails the test as well as a
  // missing one.
  EXPECT_EQ(f.drive.Files("TEMPORY"), (std::vector<std::string>{"MM02.TMP", "MM0203.TMP", "MMENU.TMP"}));
}

// Each case points at a title in the bar, then clicks an item below it. The map's title is written
// equal to its file name, so checking both shows that the file was really read and not just its
// name set.
TEST(MenuCommands, GamesAndProgramsOpenTheirCategoryMaps) {
  struct Case {
    void (*operation)(lumiroad::Launcher&);
    int titleX, itemX, itemY;
    const char* map;
  };
  const Case cases[] = {
      {lumiroad::GamesMenu, 40, 90, 110, "ACT"},  // "Action", row 3
      {lumiroad::GamesMenu, 40, 90, 230, "CAR"},  // "Kartenspiele", the last row
      {lumiroad::GamesMenu, 40, 90, 190, "SPO"},  // "Sportspiele" before "Jump'n'Run"
      {lumiroad::ProgramsMenu, 100, 120, 70, "UTI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    LauncherFixture f(Moves({{c.titleX, 30}, {c.itemX, c.itemY}}) + kClick + support::kTail);
    f.drive.Write(std::string("MAPS/") + c.map + ".MAP", OneEntryMap(c.map, "Eins"));
    ASSERT_TRUE(RunFromPointer(f, c.operation));
    EXPECT_EQ(f.l().catalogue.MapName, c.map);
    EXPECT_EQ(f.l().catalogue.MapTitle, c.map);
    EXPECT_EQ(f.l().MenuChoice, 0);
  }
}

// Both answers go through the same click; the wait lets the question come up before the key is
// sent. Enter asks for the end and Esc leaves the launcher running, and in both cases the menu
// choice must be cleared.
TEST(MenuCommands, BeendenAsksFirst) {
  for (auto [key, quits] : {std::pair{"Enter", true}, {"Esc", false}}) {
    SCOPED_TRACE(key);
    LauncherFixture f(Moves({{10, 30}, {70, 150}}) + kClick + "wait 100\nkey " + key + "\n" + support::kTail);
    ASSERT_TRUE(RunFromPointer(f, lumiroad::FileMenu));
    EXPECT_EQ(f.l().QuitState, quits ? lumiroad::Quit::Requested : lumiroad::Quit::Running);
    EXPECT_EQ(f.l().MenuChoice, 0);
  }
}

// Three Backspaces empty the field before five letters are typed, of which "RgB" is kept. Esc then
// leaves the button colour at "RGB" without undoing the first dialog. The last check compares the
// hardware palette itself, because a dim level of 0 alone would not show that the colours were set
// again.
TEST(MenuCommands, ColourCodesAreCutToThreeAndCancelStillUndimsThePalette) {
  // "Optionen", "Farben"; the first dialog gets a five-letter code, the second is cancelled.
  const std::string edit =
      "key Backspace\nkey Backspace\nkey Backspace\ntype RgBxy\nwait 20\nkey Enter\nwait 100\n";
  LauncherFixture f(Moves({{100, 30}, {100, 90}, {200, 90}}) + kClick + "wait 100\n" + edit + "key Esc\n" +
                    support::kTail);
  ASSERT_TRUE(RunFromPointer(f, lumiroad::ProgramsMenu));
  EXPECT_EQ(f.l().colours.BaseColour, "RgB");
  EXPECT_EQ(f.l().colours.ButtonColour, "RGB");
  EXPECT_EQ(f.l().colours.PaletteDimLevel, 0);
  EXPECT_EQ(f.pc->vga.Dac(), lumiroad::ComputePalette("RgB", "RGB", 0));
}

TEST(MenuCommands, LadenClosesBothMenusAndReloadsTheConfiguration) {
  LauncherFixture f(Moves({{100, 30}, {100, 90}, {200, 130}}) + kClick + "wait 100\nkey Enter\n" +
                    support::kTail);
  std::string ini;
  for (int i = 0; i < 10; ++i) ini += "\r\n";
  ini += "Rgb\r\nrgB\r\n\r\n@Map\r\nRPG\r\n1\r\n1\r\n1\r\n\r\n@End";
  f.drive.Write("LUMIROAD.INI", ini);
  f.drive.Write("MAPS/RPG.MAP", OneEntryMap("Rollen", "Eins"));
  // A value that is not in the file, so "Rgb" afterwards can only come from the reload.
  f.l().colours.BaseColour = "xyz";
  ASSERT_TRUE(RunFromPointer(f, lumiroad::ProgramsMenu));
  EXPECT_EQ(f.l().colours.BaseColour, "Rgb");
  EXPECT_EQ(f.l().catalogue.MapName, "RPG");
  EXPECT_EQ(f.l().MenuChoice, 0);
  EXPECT_TRUE(f.drive.Exists("TEMPORY/MOPT.TMP"));
}

}  // namespace

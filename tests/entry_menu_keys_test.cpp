// The entry menu of the selected row and the keyboard commands of the main screen.
#include <gtest/gtest.h>

#include "catalogue/map_file.h"
#include "graphics/mouse_call.h"
#include "platform/cp437.h"
#include "shell/entry_menu.h"
#include "shell/keys.h"
#include "tests/pointer_script.h"
#include "tests/support/harness.h"

namespace {

using support::kClick;
using support::LauncherFixture;
using support::MapText;
using support::Moves;
using support::RunFromPointer;

TEST(KeyTest, MessageNamesTheCharacterAndItsCode) {
  struct Case {
    std::uint8_t code;
    bool extended;
    std::string line1, line2;
  };
  const Case cases[] = {
      {97, false, std::string("Du drücktest a."_cp), "ASCII-Value of ch=#97."},
      {68, true, std::string("Du drücktest D."_cp), "ASCII-Value of th=68."},  // F10
      {0x84, false, std::string("Du drücktest ä."_cp), "ASCII-Value of ch=#132."},
      {134, true, std::string("Du drücktest å."_cp), "ASCII-Value of th=134."},  // F12
  };
  for (const Case& c : cases) {
    auto [line1, line2] = lumiroad::KeyTestLines(c.code, c.extended);
    EXPECT_EQ(line1, c.line1) << int(c.code);
    EXPECT_EQ(line2, c.line2) << int(c.code);
  }
}

TEST(Keys, AKeyWithoutACommandRingsTheBellFirstThenAsks) {
  for (const char* key : {"a", "F10"}) {
    SCOPED_TRACE(key);
    LauncherFixture f(std::string("wait 10\nkey ") + key + "\nwait 50\nkey Enter\nwait 50\n");
    ASSERT_TRUE(RunFromPointer(f, lumiroad::HandleKey));
    EXPECT_EQ(f.console.str(), "\a");
    EXPECT_EQ(f.backend->EventsLeft(), 0u) << "the message took the Enter";
  }
}

TEST(Keys, AltXEndsTheLoopAndTheCursorKeysStayInsideTheList) {
  LauncherFixture f("wait 10\nkey Alt+X\n");
  ASSERT_TRUE(RunFromPointer(f, lumiroad::HandleKey));
  EXPECT_EQ(f.l().QuitState, lumiroad::Quit::Requested);
  // An empty list: neither page key moves it.
  for (const char* key : {"Up", "Down"}) {
    LauncherFixture g(std::string("wait 10\nkey ") + key + "\n");
    ASSERT_TRUE(RunFromPointer(g, lumiroad::HandleKey));
    EXPECT_EQ(g.l().catalogue.TopEntry, 1) << key;
    EXPECT_EQ(g.console.str(), "") << key << " is no key test";
  }
}

TEST(Keys, F3OpensTheMapTypedByItsFirstEightCharacters) {
  LauncherFixture f("wait 10\nkey F3\n" + support::kRest + support::Type("SPIELE123") + "key Enter\n" +
                    support::kTail);
  f.drive.Write("MAPS/SPIELE12.MAP", MapText({"Zwoelf", lumiroad::kSeparator}));
  ASSERT_TRUE(RunFromPointer(f, lumiroad::HandleKey));
  EXPECT_EQ(f.l().catalogue.MapName, "SPIELE12");
  EXPECT_EQ(f.l().catalogue.MapTitle, "Zwoelf");
}

TEST(EntryMenu, NearTheRightEdgeItOpensAtX584) {
  LauncherFixture f(Moves({{630, 200}}));
  ASSERT_FALSE(RunFromPointer(f, lumiroad::EntryMenu)) << "the menu is still open when the script ends";
  // "Start!" from x 584, y 190, shade 10 (face entry 50 + 10), under the pointer; "CD-ROM" below it in
  // shade 0 with its outer top edge in entry 68.
  EXPECT_EQ(f.Pixel(586, 192), 60);
  EXPECT_EQ(f.Pixel(583, 192), 0);
  EXPECT_EQ(f.Pixel(584, 210), 68);
  EXPECT_EQ(f.Pixel(583, 210), 0);
  EXPECT_EQ(f.Pixel(584, 189), 0);
}

// Opened on the last list rows (y up to 459), the menu ends on the bottom line of the screen, so that its
// last item "Löschen" can still be clicked.
TEST(EntryMenu, OnTheLastRowsEveryItemIsOnTheScreen) {
  for (int y : {420, 459}) {
    SCOPED_TRACE(y);
    LauncherFixture f(Moves({{100, y}}));
    ASSERT_FALSE(RunFromPointer(f, lumiroad::EntryMenu));
    // Buttons y 380-479; "Löschen" from 460, its outer top edge in entry 68.
    EXPECT_EQ(f.Pixel(95, 460), 68);
    EXPECT_EQ(f.Pixel(95, 379), 0);
  }
  LauncherFixture f(Moves({{100, 459}, {150, 470}}) + kClick + "wait 50\nkey Esc\nwait 50\n");
  ASSERT_TRUE(RunFromPointer(f, lumiroad::EntryMenu));
  EXPECT_EQ(f.backend->EventsLeft(), 0u) << "the delete question took the Esc";
}

TEST(EntryMenu, StraysTenPixelsAroundTheButtonsAndClosesOneFurther) {
  struct Case {
    int x, y;
    bool staysOpen;
  };
  // Opened at (100, 100): buttons x 95-195, y 90-189.
  const Case cases[] = {{205, 150, true}, {206, 150, false}, {85, 150, true},  {84, 150, false},
                        {150, 80, true},  {150, 79, false},  {150, 199, true}, {150, 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    LauncherFixture f(Moves({{100, 100}, {c.x, c.y}}));
    auto& g = f.pc->graph;
    g.SetFillStyle(1, 7);
    g.Bar(0, 0, 639, 479);
    EXPECT_EQ(RunFromPointer(f, lumiroad::EntryMenu), !c.staysOpen);
    if (!c.staysOpen) {
      EXPECT_EQ(f.Pixel(95, 90), 7) << "the area is put back";
      EXPECT_EQ(f.Pixel(195, 189), 7);
      EXPECT_EQ(f.l().MenuChoice, 0);
    }
  }
}

TEST(EntryMenu, NeinToTheDeleteQuestionLeavesTheMapFileUntouched) {
  const std::string map = MapText({"Titel", lumiroad::kSeparator, "Eins", "CD", "A", "DOS", "*", "D:\\A.EXE",
                                   std::string(lumiroad::kDescriptionHeader),
                                   std::string(lumiroad::kBatchHeader), lumiroad::kSeparator});
  // "Löschen" is the fifth button, y + 70 to y + 89.
  LauncherFixture f(Moves({{100, 100}, {150, 180}}) + kClick + "wait 50\nkey Esc\nwait 50\n");
  f.drive.Write("MAPS/EINS.MAP", map);
  f.l().catalogue.MapName = "EINS";
  lumiroad::LoadCatalogue(f.l());
  ASSERT_TRUE(RunFromPointer(f, lumiroad::EntryMenu));
  EXPECT_EQ(f.drive.Read("MAPS/EINS.MAP"), map);
  EXPECT_EQ(f.l().MenuChoice, 0);
  EXPECT_EQ(f.backend->EventsLeft(), 0u) << "the question took the Esc";
}

}  // namespace

// The pull-down menus driven by scripted pointer moves on a headless PC: when they stay open and when
// they close, what a click chooses, the screen under them, and keys typed while they are open.
#include <gtest/gtest.h>

#include "menus/bar_menus.h"
#include "menus/collections.h"
#include "menus/menu_bar.h"
#include "tests/pointer_script.h"
#include "tests/support/harness.h"

namespace {

using lumiroad::PullDownMenu;
using support::kClick;
using support::LauncherFixture;
using support::RunFromPointer;

std::function<void(lumiroad::Launcher&)> Open(const PullDownMenu& menu) {
  return [&menu](lumiroad::Launcher& l) { lumiroad::RunPullDownMenu(l, menu); };
}
using support::Moves;

TEST(PullDownMenu, StraysTenPixelsBesideTheColumnButNotEleven) {
  struct Case {
    const PullDownMenu& menu;
    int fromX, fromY, x, y;
    bool staysOpen;
  };
  const Case cases[] = {
      {lumiroad::FileMenuData(), 10, 30, 150, 100, true},
      {lumiroad::FileMenuData(), 10, 30, 151, 100, false},
      {lumiroad::FileMenuData(), 10, 30, 70, 169, true},
      {lumiroad::FileMenuData(), 10, 30, 70, 170, false},
      // Up off the title, and down to the far corner of the hot area.
      {lumiroad::FileMenuData(), 10, 30, 10, 19, false},
      {lumiroad::GamesMenuData(), 40, 30, 170, 249, true},
      // "Programme" holds over the first ten pixels of "Menüs" and closes on the eleventh.
      {lumiroad::ProgramsMenuData(), 100, 30, 167, 30, true},
      {lumiroad::ProgramsMenuData(), 100, 30, 168, 30, false},
      // Onto another title: a closing rectangle, although inside the hot area.
      {lumiroad::GamesMenuData(), 40, 30, 100, 30, false},
      {lumiroad::CollectionMenuData(), 180, 30, 220, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu.identifier + " to " + std::to_string(c.x) + "," + std::to_string(c.y));
    LauncherFixture f(Moves({{c.fromX, c.fromY}, {c.x, c.y}}));
    EXPECT_EQ(RunFromPointer(f, Open(c.menu)), !c.staysOpen);
    EXPECT_EQ(f.l().MenuChoice, 0);
  }
}

TEST(PullDownMenu, TheScreenUnderTheMenuComesBackFromItsStashFile) {
  LauncherFixture f(Moves({{40, 30}, {300, 300}}));
  auto& g = f.pc->graph;
  g.SetFillStyle(1, 7);
  g.Bar(0, 0, 639, 479);
  ASSERT_TRUE(RunFromPointer(f, Open(lumiroad::GamesMenuData())));
  for (auto [x, y] : {std::pair{20, 40}, {90, 140}, {160, 239}}) EXPECT_EQ(f.Pixel(x, y), 7) << x << "," << y;
  EXPECT_EQ(f.drive.Read("TEMPORY/MSPIELE.TMP").size(), g.ImageSize(20, 40, 160, 239));
  EXPECT_NE(f.Pixel(22, 22), 7) << "the title is drawn raised again";
}

TEST(PullDownMenu, WithoutAScratchDirectoryTheMenuStillWorksButLeavesItsPixels) {
  LauncherFixture f(Moves({{40, 30}, {90, 110}}) + kClick);
  std::filesystem::remove_all(f.drive.path() / "TEMPORY");
  auto& g = f.pc->graph;
  g.SetFillStyle(1, 7);
  g.Bar(0, 0, 639, 479);
  ASSERT_TRUE(RunFromPointer(f, Open(lumiroad::GamesMenuData())));
  EXPECT_EQ(f.l().MenuChoice, 104) << "Action";
  EXPECT_NE(f.Pixel(90, 140), 7) << "nothing to put back";
}

TEST(PullDownMenu, ReleasingOffTheItemChoosesNothingAndTheMenuStaysOpen) {
  LauncherFixture f(Moves({{40, 30}, {90, 110}}) + "down\nwait 30\n" + Moves({{165, 110}}) + "up\nwait 20\n");
  EXPECT_FALSE(RunFromPointer(f, Open(lumiroad::GamesMenuData())));
  EXPECT_EQ(f.l().MenuChoice, 0);
}

TEST(PullDownMenu, KeysTypedWhileOpenAreThrownAway) {
  // F10 is an extended key: both of its halves go, so none reaches the main screen afterwards.
  LauncherFixture f(Moves({{40, 30}}) + "key a\nkey F10\nkey Enter\nwait 20\n" + Moves({{300, 300}}) +
                    "wait 100\n");
  ASSERT_TRUE(RunFromPointer(f, Open(lumiroad::GamesMenuData())));
  bool pending = true;
  f.Run([&] { pending = f.pc->keyboard.KeyPressed(); });
  EXPECT_FALSE(pending);
}

TEST(PullDownMenu, OptionsSubmenuOpensOnHoverAndClosesTowardsTools) {
  // Rest on "Optionen", go into its column, then up to "Tools": the submenu's area comes back, and
  // "Programme" stays open.
  LauncherFixture f(Moves({{100, 30}, {100, 90}, {200, 90}, {100, 50}}));
  auto& g = f.pc->graph;
  g.SetFillStyle(1, 7);
  g.Bar(0, 0, 639, 479);
  EXPECT_FALSE(RunFromPointer(f, Open(lumiroad::ProgramsMenuData())));
  EXPECT_TRUE(f.drive.Exists("TEMPORY/MOPT.TMP"));
  EXPECT_EQ(f.Pixel(210, 130), 7);
  EXPECT_NE(f.Pixel(120, 110), 7) << "the Programme column is still drawn";
}

TEST(CollectionMenus, IssueSubmenusOpenAndCloseAsThePointerMoves) {
  struct Case {
    const char* what;
    std::string script;
    bool closesAll;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"back into the year column onto 1997",
       Moves({{180, 30}, {200, 70}, {400, 110}, {500, 230}, {400, 130}}),
       false,
       {"MMENU", "MM02", "MM0203", "MM0204"}},
      {"right of x 565",
       Moves({{180, 30}, {200, 70}, {400, 110}, {500, 230}, {566, 230}}),
       true,
       {"MMENU", "MM02", "MM0203"}},
      {"from Topshots down to PC Player",
       Moves({{180, 30}, {200, 50}, {200, 70}}),
       false,
       {"MMENU", "MM01", "MM02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherFixture f(c.script);
    EXPECT_EQ(RunFromPointer(f, Open(lumiroad::CollectionMenuData())), c.closesAll);
    EXPECT_EQ(f.l().MenuChoice, 0);
    EXPECT_EQ(f.drive.Files("TEMPORY"), [&] {
      std::vector<std::string> files;
      for (const auto& id : c.opened) files.push_back(id + ".TMP");
      std::sort(files.begin(), files.end());
      return files;
    }());
  }
}

}  // namespace

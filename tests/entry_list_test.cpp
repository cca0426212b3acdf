// The entry list and the detail panes under the mouse: paging, row selection, tabs, thumb drags and
// the press on a pane, driven through the main loop with small map files.
#include "shell/entry_list.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue/map_file.h"
#include "graphics/main_screen.h"
#include "graphics/mouse_call.h"
#include "shell/main_loop.h"
#include "state/launcher.h"
#include "tests/pointer_script.h"
#include "tests/support/harness.h"

namespace {

using support::Click;
using support::LauncherFixture;
using support::MoveTo;

// A resting place that belongs to no region: the loop just polls there.
const std::string kPark = MoveTo(118, 470);

// MAPS\TEST.MAP with `entries` entries named "Entry 1" and so on, opened in the catalogue.
void MakeMap(LauncherFixture& f, int entries) {
  std::vector<std::string> lines = {"Test map", lumiroad::kSeparator};
  for (int i = 1; i <= entries; ++i) {
    std::string n = std::to_string(i);
    for (const std::string& line :
         std::vector<std::string>{"Entry " + n, "CD " + n, "Spiel", "DOS", "***", "D:\\GAME" + n + ".EXE",
                                  std::string(lumiroad::kDescriptionHeader), "Text " + n,
                                  std::string(lumiroad::kBatchHeader), "CD GAME" + n, lumiroad::kSeparator})
      lines.push_back(line);
  }
  f.drive.Write("MAPS/TEST.MAP", support::MapText(lines));
  auto& c = f.l().catalogue;
  c.MapName = "TEST";
  c.BlockCount = static_cast<std::int16_t>(entries + 1);
}

TEST(EntryList, PagingMovesTwentyEntriesWithinTheList) {
  struct Case {
    int entries;
    std::int16_t top;
    bool down;
    std::int16_t expected;
  };
  const Case cases[] = {
      {29, 15, false, 1},                                         // not -5
      {49, 25, false, 5}, {29, 1, true, 21}, {29, 21, true, 29},  // at most BlockCount - 1
      {29, 28, true, 29},
  };
  for (const Case& c : cases) {
    LauncherFixture f("wait 100\n");
    MakeMap(f, c.entries);
    f.l().catalogue.TopEntry = c.top;
    f.l().catalogue.SelectedRow = 4;
    ASSERT_TRUE(f.Run([&] { c.down ? lumiroad::ListPageDown(f.l()) : lumiroad::ListPageUp(f.l()); }));
    EXPECT_EQ(f.l().catalogue.TopEntry, c.expected) << c.top << (c.down ? " down" : " up");
    EXPECT_EQ(f.l().catalogue.SelectedRow, 4) << "the same row stays selected";
  }
}

TEST(EntryList, ClickOnAnotherRowSelectsIt) {
  LauncherFixture f;
  MakeMap(f, 30);
  lumiroad::PaintMainScreen(f.l());
  f.SetScript(Click(200, 85) + kPark);
  EXPECT_FALSE(f.Run([&] { lumiroad::MainLoop(f.l()); }));
  EXPECT_EQ(f.l().catalogue.SelectedRow, 3);
  EXPECT_EQ(f.Pixel(310, 50), 50 + 52) << "row 1 back to its own shade";
  EXPECT_EQ(f.Pixel(310, 90), 50 + 75) << "row 3 selected";
}

TEST(EntryList, TabsSwitchAndTheCurrentTabIsNotLive) {
  LauncherFixture f;
  lumiroad::PaintMainScreen(f.l());
  // Click "Ändern", then rest on it (now current) and leave: a live button would leave its frame raised.
  f.SetScript(Click(550, 50) + MoveTo(560, 45) + kPark);
  EXPECT_FALSE(f.Run([&] { lumiroad::MainLoop(f.l()); }));
  EXPECT_EQ(f.l().catalogue.DetailTab, 3);
  EXPECT_EQ(f.Pixel(584, 43), 44) << "tab 3 face pressed";
  EXPECT_EQ(f.Pixel(540, 40), 32) << "tab 3 top edge still pressed";
  EXPECT_EQ(f.Pixel(422, 43), 50) << "tab 1 raised";
  EXPECT_EQ(f.Pixel(630, 95), 50 + 63) << "the check file box of tab 3";
}

TEST(EntryList, ReleaseOutsideTheTextLinesRepaintsThePaneAndOpensNoEditor) {
  struct Case {
    std::uint8_t tab;
    int x, y;
    bool edits;
  };
  const Case cases[] = {
      {1, 321, 200, false}, {1, 638, 200, false}, {1, 400, 81, false},
      {1, 400, 397, false}, {1, 322, 82, true},   {1, 637, 396, true},
      {2, 618, 200, false}, {2, 400, 397, false}, {2, 617, 396, true},
  };
  for (const Case& c : cases) {
    LauncherFixture f;
    MakeMap(f, 3);
    f.l().catalogue.DetailTab = c.tab;
    lumiroad::PaintMainScreen(f.l());
    f.SetScript(MoveTo(400, 200) + "down\nwait 3000\n" + MoveTo(c.x, c.y) + "up\nwait 3000\n" + kPark);
    f.Run([&] { lumiroad::MainLoop(f.l()); });
    // The editor's dialog is open (the screen behind it dimmed); otherwise the pane is painted raised again.
    EXPECT_EQ(f.l().colours.PaletteDimLevel, c.edits ? 7 : 0)
        << "tab " << int(c.tab) << " at " << c.x << "," << c.y;
    if (!c.edits) {
      EXPECT_EQ(f.Pixel(610, 390), 50 + 54) << "tab " << int(c.tab) << " at " << c.x << "," << c.y;
    }
  }
}

TEST(EntryList, FastBatchThumbDragStaysWithinLines1To84) {
  LauncherFixture f;
  f.l().catalogue.DetailTab = 2;
  lumiroad::PaintMainScreen(f.l());
  // Thumb at 100..296: grab it at 200, pull far up, then far down, then further down.
  f.SetScript(MoveTo(630, 200) + "down\nwait 3000\n" + MoveTo(630, 110) + MoveTo(630, 290) +
              MoveTo(630, 379) + "up\nwait 3000\n" + kPark);
  EXPECT_FALSE(f.Run([&] { lumiroad::MainLoop(f.l()); }));
  EXPECT_EQ(f.l().catalogue.BatchTop, 84);
  EXPECT_EQ(f.Pixel(630, 183), 68) << "thumb raised at its last place";
  EXPECT_EQ(f.Pixel(630, 379), 30);
}

TEST(EntryList, BatchArrowsPageBy21Lines) {
  LauncherFixture f;
  f.l().catalogue.DetailTab = 2;
  lumiroad::PaintMainScreen(f.l());
  f.SetScript(Click(630, 390) + Click(630, 390) + Click(630, 390) + Click(630, 390) + Click(630, 390) +
              kPark);
  EXPECT_FALSE(f.Run([&] { lumiroad::MainLoop(f.l()); }));
  EXPECT_EQ(f.l().catalogue.BatchTop, 84) << "1, 22, 43, 64, 84, and the arrow is dead at 84";
  f.SetScript(Click(630, 90) + kPark);
  EXPECT_FALSE(f.Run([&] { lumiroad::MainLoop(f.l()); }));
  EXPECT_EQ(f.l().catalogue.BatchTop, 63);
}

TEST(EntryList, ListThumbDragMovesOneEntryPerPixel) {
  LauncherFixture f;
  MakeMap(f, 30);  // thumb 60..411
  lumiroad::PaintMainScreen(f.l());
  f.SetScript(MoveTo(10, 100) + "down\nwait 3000\n" + MoveTo(10, 103) + MoveTo(10, 105) + "up\nwait 3000\n" +
              kPark);
  EXPECT_FALSE(f.Run([&] { lumiroad::MainLoop(f.l()); }));
  EXPECT_EQ(f.l().catalogue.TopEntry, 6);
  EXPECT_EQ(f.Pixel(10, 65), 68) << "thumb raised from 65";
}

}  // namespace

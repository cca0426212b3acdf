// The main screen painter: the boxes at the coordinates and shades of the main screen, checked by the
// palette index of their pixels (raised box: outer top 68 + shade, inner bottom 40 + shade, outer bottom
// 30 + shade, face 50 + shade; pressed: outer top 32 + shade, face 44 + shade).
#include "graphics/main_screen.h"

#include <gtest/gtest.h>

#include "graphics/mouse_call.h"
#include "tests/support/harness.h"

namespace {

using lumiroad::Catalogue;
using support::LauncherFixture;

constexpr int kTrackFace = 44 + 55;

TEST(MainScreenThumb, SpanFollowsTheEntryCount) {
  struct Case {
    std::int16_t blocks, top, thumbTop, thumbBottom;
  };
  const Case cases[] = {
      {1, 1, 60, 440},      // empty map: one pixel past the track
      {2, 1, 60, 439},      // one entry: exactly the track
      {30, 29, 88, 439},    // last position ends at the bottom of the track
      {381, 1, 60, 60},     // 380 entries: one pixel
      {382, 1, 60, 59},     // more: the bottom lies above the top
      {1000, 1, 60, -559},  // a negative bottom stays negative
  };
  for (const Case& c : cases) {
    Catalogue cat;
    cat.BlockCount = c.blocks;
    cat.TopEntry = c.top;
    auto span = lumiroad::ListThumbSpan(cat);
    EXPECT_EQ(span.top, c.thumbTop) << c.blocks;
    EXPECT_EQ(span.bottom, c.thumbBottom) << c.blocks;
  }
}

TEST(MainScreenThumb, PaintedAtItsPlace) {
  LauncherFixture f;
  auto& c = f.l().catalogue;

  c.BlockCount = 1;  // empty map: the thumb's last line lies under the down arrow's top edge
  lumiroad::PaintMainScreen(f.l());
  EXPECT_EQ(f.Pixel(10, 60), 68);
  EXPECT_EQ(f.Pixel(10, 439), 40);
  EXPECT_EQ(f.Pixel(10, 440), 68);

  c.BlockCount = 2;  // one entry
  lumiroad::PaintMainScreen(f.l());
  EXPECT_EQ(f.Pixel(10, 438), 40);
  EXPECT_EQ(f.Pixel(10, 439), 30);

  c.BlockCount = 30;
  c.TopEntry = 29;
  lumiroad::PaintMainScreen(f.l());
  EXPECT_EQ(f.Pixel(10, 87), kTrackFace);
  EXPECT_EQ(f.Pixel(10, 88), 68);
  EXPECT_EQ(f.Pixel(10, 439), 30);
}

TEST(MainScreenThumb, MoreThan380EntriesLeaveTheTrackEmptyAndTheNeighboursIntact) {
  for (std::int16_t blocks : {std::int16_t{400}, std::int16_t{500}}) {
    LauncherFixture f;
    f.l().catalogue.BlockCount = blocks;
    lumiroad::PaintMainScreen(f.l());
    EXPECT_EQ(f.Pixel(10, 59), 30) << "up arrow's bottom edge, " << blocks;
    EXPECT_EQ(f.Pixel(10, 60), 32 + 55) << "track's top edge, " << blocks;
    EXPECT_EQ(f.Pixel(10, 250), kTrackFace) << blocks;
    EXPECT_EQ(f.Pixel(10, 30), 50) << "menu glyph face, " << blocks;
    EXPECT_EQ(f.Pixel(3, 470), 50 + 10) << "start button face, " << blocks;
  }
}

TEST(MainScreenRows, ShadeBySelectionAndMark) {
  LauncherFixture f;
  auto& c = f.l().catalogue;
  c.SelectedRow = 5;
  c.RowNames[5] = "Selected";
  c.RowNames[6] = "Plain";
  c.RowNames[3] = std::string("Marked") + '\xFF';
  c.RowNames[7] = std::string("\xFF");
  lumiroad::PaintMainScreen(f.l());
  auto face = [&](int row) { return f.Pixel(310, 20 * row + 30); };
  EXPECT_EQ(face(5), 50 + 77);
  EXPECT_EQ(face(6), 50 + 57);
  EXPECT_EQ(face(3), 50 + 54 + 10);
  EXPECT_EQ(face(7), 50 + 58 + 10);
  EXPECT_EQ(face(1), 50 + 52);
  EXPECT_EQ(face(21), 50 + 72);

  c.SelectedRow = 3;  // a marked row that is selected: both additions
  lumiroad::PaintEntryList(f.l());
  EXPECT_EQ(face(3), 50 + 54 + 21 + 10);
  EXPECT_EQ(face(5), 50 + 56);
}

TEST(MainScreenTitle, PressedInShade323WithItsShadowAndALongTitleEndsUnderTheCloseButton) {
  LauncherFixture f;
  f.l().catalogue.MapTitle = std::string(57, 'W');
  lumiroad::PaintMainScreen(f.l());
  EXPECT_EQ(f.Pixel(600, 2), (44 + 323) % 256) << "title face";
  int seen[256] = {};
  for (int y = 0; y < 20; ++y)
    for (int x = 40; x < 640; ++x) ++seen[f.Pixel(x, y)];
  for (int shadow : {100, 110, 120, 130}) EXPECT_GT(seen[shadow], 0) << shadow;
  for (int y = 0; y < 20; ++y)
    for (int x = 620; x < 640; ++x) ASSERT_NE(f.Pixel(x, y), 130) << x << "," << y;
}

TEST(MainScreenPanes, BatchTab84ShowsLines84To104AndTheThumbAt183To379) {
  LauncherFixture f;
  auto& c = f.l().catalogue;
  c.DetailTab = 2;
  c.BatchTop = 84;
  c.Batch[84] = "A";
  c.Batch[104] = "B";
  c.Batch[105] = "C";
  c.Batch[83] = "D";
  lumiroad::PaintMainScreen(f.l());
  EXPECT_EQ(f.Pixel(630, 182), kTrackFace);
  EXPECT_EQ(f.Pixel(630, 183), 68);
  EXPECT_EQ(f.Pixel(630, 379), 30);
  // Text colour 91 only in the first and the last line.
  auto textIn = [&](int y1, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = 320; x < 620; ++x) n += f.Pixel(x, y) == 91;
    return n;
  };
  EXPECT_GT(textIn(83, 97), 0);
  EXPECT_GT(textIn(383, 397), 0);
  EXPECT_EQ(textIn(98, 382), 0);
  EXPECT_EQ(textIn(398, 399), 0);
}

TEST(MainScreenPanes, BatchLinesAreCutAt37Characters) {
  LauncherFixture f;
  auto& c = f.l().catalogue;
  c.DetailTab = 2;
  c.Batch[1] = std::string(77, '#');
  lumiroad::PaintMainScreen(f.l());
  int rightmost = 0;
  for (int y = 83; y < 98; ++y)
    for (int x = 320; x < 640; ++x)
      if (f.Pixel(x, y) == 91) rightmost = std::max(rightmost, x);
  EXPECT_GT(rightmost, 610);
  EXPECT_LE(rightmost, 618);
}

TEST(MainScreenPanes, EachTabPaintsItsOwnPane) {
  LauncherFixture f;
  auto& c = f.l().catalogue;
  c.DetailTab = 3;
  lumiroad::PaintMainScreen(f.l());
  EXPECT_EQ(f.Pixel(630, 95), 50 + 63) << "check file box";
  EXPECT_EQ(f.Pixel(630, 115), 50 + 63) << "name box";
  EXPECT_EQ(f.Pixel(630, 122), 50) << "copy button";
  EXPECT_EQ(f.Pixel(630, 300), 50 + 54) << "empty box below";
  EXPECT_EQ(f.Pixel(584, 43), 44) << "tab 3 pressed";
  EXPECT_EQ(f.Pixel(422, 43), 50) << "tab 1 raised";

  c.DetailTab = 1;
  lumiroad::PaintDetailPane(f.l());
  EXPECT_EQ(f.Pixel(630, 95), 50 + 54) << "description pane reaches x 637";
}

TEST(MainScreenClock, RedrawnWholeAtTheNextMouseCall) {
  LauncherFixture f;
  auto t = f.pc->GetTime();
  f.l().clock = {static_cast<std::uint16_t>(t.hours), static_cast<std::uint16_t>(t.minutes),
                 static_cast<std::uint16_t>(t.seconds)};
  lumiroad::PaintMainScreen(f.l());  // the same second: only the reset memory makes the clock appear
  ASSERT_TRUE(f.Run([&] { lumiroad::MouseCall(f.l(), lumiroad::MouseService::Hide); }));
  int digits = 0;
  for (int y = 465; y <= 474; ++y)
    for (int x = 571; x <= 633; ++x) digits += f.Pixel(x, y) == 25;
  EXPECT_GT(digits, 50);
}

}  // namespace

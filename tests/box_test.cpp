// Boxes and buttons: the colours and caption places of DrawBox in a headless
// framebuffer, and ButtonClicked driven by scripted mouse and keyboard input.
#include "graphics/box.h"

#include <gtest/gtest.h>

#include "graphics/mouse_call.h"
#include "tests/support/harness.h"

namespace {

using lumiroad::ButtonClicked;
using lumiroad::DrawBox;
using support::LauncherFixture;

// The pixels of a rectangle, row by row.
std::vector<std::uint8_t> Area(LauncherFixture& f, int x1, int y1, int x2, int y2) {
  std::vector<std::uint8_t> out;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) out.push_back(f.Pixel(x, y));
  return out;
}

TEST(DrawBox, RaisedStartButtonInShade10) {
  LauncherFixture f;
  auto& l = f.l();
  DrawBox(l, {0, 460, 55, 479}, 10, "Start!", false);
  EXPECT_EQ(f.Pixel(0, 460), 78);  // outer top and left: 68 + 10
  EXPECT_EQ(f.Pixel(0, 478), 78);
  EXPECT_EQ(f.Pixel(1, 461), 68);   // inner top and left: 58 + 10
  EXPECT_EQ(f.Pixel(0, 479), 40);   // outer bottom: 30 + 10
  EXPECT_EQ(f.Pixel(55, 460), 40);  // outer right reaches the top row
  EXPECT_EQ(f.Pixel(54, 461), 50);  // inner right: 40 + 10
  EXPECT_EQ(f.Pixel(2, 462), 60);   // face: 50 + 10
  auto box = Area(f, 2, 462, 53, 477);

  // The same caption drawn by hand at (5, 463) in entry 45 on the same face.
  LauncherFixture g;
  g.pc->graph.SetFillStyle(1, 60);
  g.pc->graph.Bar(2, 462, 53, 477);
  g.pc->graph.SetColor(45);
  g.pc->graph.OutTextXY(5, 463, "Start!");
  EXPECT_EQ(box, Area(g, 2, 462, 53, 477));
}

TEST(DrawBox, PressedTitleBarOfShade323) {
  LauncherFixture f;
  auto& l = f.l();
  DrawBox(l, {40, 0, 619, 19}, 323, "Lumiroad 10.2 - Spiele", true);
  EXPECT_EQ(f.Pixel(40, 0), 99);     // outer top and left: 32 + 323
  EXPECT_EQ(f.Pixel(41, 1), 104);    // inner top and left: 37 + 323
  EXPECT_EQ(f.Pixel(40, 19), 121);   // outer bottom and right: 54 + 323
  EXPECT_EQ(f.Pixel(41, 18), 116);   // inner bottom and right: 49 + 323
  EXPECT_EQ(f.Pixel(600, 10), 111);  // face: 44 + 323
  auto box = Area(f, 42, 2, 617, 17);

  LauncherFixture g;
  g.pc->graph.SetFillStyle(1, 111);
  g.pc->graph.Bar(42, 2, 617, 17);
  g.pc->graph.SetColor(130);
  g.pc->graph.OutTextXY(46, 4, "Lumiroad 10.2 - Spiele");
  EXPECT_EQ(box, Area(g, 42, 2, 617, 17));
}

TEST(DrawBox, ShadesOf14And21LightTheOuterEdgeWithEntry80) {
  for (int shade : {14, 21}) {
    LauncherFixture f;
    DrawBox(f.l(), {100, 100, 199, 119}, shade, "", false);
    EXPECT_EQ(f.Pixel(100, 100), 80) << shade;
    EXPECT_EQ(f.Pixel(101, 101), 58 + shade) << shade;
    EXPECT_EQ(f.Pixel(199, 119), 30 + shade) << shade;
    EXPECT_EQ(f.Pixel(150, 110), 50 + shade) << shade;
  }
  LauncherFixture f;
  DrawBox(f.l(), {100, 100, 199, 119}, 15, "", false);
  EXPECT_EQ(f.Pixel(100, 100), 68 + 15);
}

TEST(DrawBox, LongCaptionRunsPastARaisedBoxButUnderThePressedFrame) {
  const std::string caption(30, 'W');
  LauncherFixture raised;
  DrawBox(raised.l(), {0, 0, 60, 19}, 0, caption, false);
  int beyond = 0;
  for (int x = 61; x < 640; ++x)
    for (int y = 0; y < 20; ++y) beyond += raised.Pixel(x, y) == 35;
  EXPECT_GT(beyond, 0);

  LauncherFixture pressed;
  DrawBox(pressed.l(), {0, 0, 60, 19}, 0, caption, true);
  for (int y = 1; y < 19; ++y) {
    EXPECT_EQ(pressed.Pixel(60, y), 54) << y;
    EXPECT_EQ(pressed.Pixel(59, y), 49) << y;
  }
}

TEST(DrawBox, GlyphCaptionsAreDrawnNotWritten) {
  // "O" at the screen-saver button: a rectangle 4 pixels in, raised; one pixel further, pressed.
  LauncherFixture f;
  DrawBox(f.l(), {20, 0, 39, 19}, 0, "O", false);
  EXPECT_EQ(f.Pixel(24, 4), 35);
  EXPECT_EQ(f.Pixel(35, 15), 35);
  EXPECT_EQ(f.Pixel(25, 5), 50);
  DrawBox(f.l(), {20, 0, 39, 19}, 0, "O", true);
  EXPECT_EQ(f.Pixel(25, 5), 29);
  EXPECT_EQ(f.Pixel(36, 16), 29);
  EXPECT_EQ(f.Pixel(24, 4), 44);
  // Character 30, the up arrow: its base line 4 pixels above the bottom.
  DrawBox(f.l(), {0, 40, 19, 59}, 0, "\x1E", false);
  EXPECT_EQ(f.Pixel(4, 55), 35);
  EXPECT_EQ(f.Pixel(15, 55), 35);
  EXPECT_EQ(f.Pixel(10, 44), 35);  // apex at x2 − (x2 − x1) div 2
}

// A button at 100,100 – 199,119 in shade 0.
constexpr lumiroad::Rect kButton{100, 100, 199, 119};

struct Clicked {
  bool result = false;
  bool returned = false;
};

Clicked Click(LauncherFixture& f) {
  Clicked c;
  c.returned = f.Run([&] {
    lumiroad::MouseCall(f.l(), lumiroad::MouseService::Poll);
    c.result = ButtonClicked(f.l(), kButton, 0, "Knopf");
  });
  return c;
}

TEST(ButtonClicked, PressAndReleaseInsideEvenOnTheLastPixel) {
  LauncherFixture f("move 199 119\ndown\nup\nwait 100\n");
  DrawBox(f.l(), kButton, 0, "Knopf", false);
  auto c = Click(f);
  ASSERT_TRUE(c.returned);
  EXPECT_TRUE(c.result);
  EXPECT_EQ(f.Pixel(150, 110), 50) << "raised again";
}

TEST(ButtonClicked, PressDragOffReleaseIsNoClickAndTheBoxRisesAsThePointerLeaves) {
  // The script ends with the button still held, so the box must have risen before the release.
  LauncherFixture f("move 150 110\ndown\nshot pressed.png\nmove 300 300\nwait 1\nup\n");
  DrawBox(f.l(), kButton, 0, "Knopf", false);
  auto c = Click(f);
  ASSERT_TRUE(c.returned);
  EXPECT_FALSE(c.result);
  EXPECT_EQ(support::ReadShot(f.drive.path() / "pressed.png").At(150, 110), 44);
  EXPECT_EQ(f.Pixel(150, 110), 50);
  EXPECT_EQ(f.pc->mouse.Buttons(), 1) << "returned before the release";
}

TEST(ButtonClicked, KeyWhileHoldingClicksAndLeavesTheKeyPending) {
  LauncherFixture f("move 150 110\ndown\nkey a\nwait 100\n");
  auto c = Click(f);
  ASSERT_TRUE(c.returned);
  EXPECT_TRUE(c.result);
  EXPECT_EQ(f.pc->mouse.Buttons(), 1) << "still held";
  ASSERT_TRUE(f.pc->bios.KeyAvailable());
  EXPECT_EQ(f.pc->bios.PopKey().character, 'a');
}

TEST(ButtonClicked, HoverLightsTheFrameUntilThePointerLeaves) {
  LauncherFixture f("move 150 110\nwait 10\nshot hover.png\nmove 300 300\nwait 100\n");
  DrawBox(f.l(), kButton, 0, "Knopf", false);
  auto c = Click(f);
  ASSERT_TRUE(c.returned);
  EXPECT_FALSE(c.result);
  auto hover = support::ReadShot(f.drive.path() / "hover.png");
  EXPECT_EQ(hover.At(100, 100), 40);  // lit outer top and left
  EXPECT_EQ(hover.At(101, 101), 50);  // lit inner edges
  EXPECT_EQ(hover.At(198, 118), 50);
  EXPECT_EQ(hover.At(199, 119), 58);  // lit outer bottom and right
  EXPECT_EQ(f.Pixel(100, 100), 68);   // plain again
  EXPECT_EQ(f.Pixel(199, 119), 30);
}

TEST(ButtonClicked, OutsideOrQuittingReturnsAtOnceWithoutPollingOrDrawing) {
  LauncherFixture f("move 150 110\nwait 100\n");
  auto& l = f.l();
  ASSERT_TRUE(f.Run([&] { lumiroad::MouseCall(l, lumiroad::MouseService::Poll); }));
  DrawBox(l, kButton, 0, "Knopf", false);
  auto polls = f.backend->PollCount();
  l.QuitState = lumiroad::Quit::Requested;
  EXPECT_FALSE(ButtonClicked(l, kButton, 0, "Knopf"));
  l.QuitState = lumiroad::Quit::Running;
  EXPECT_FALSE(ButtonClicked(l, {0, 0, 99, 99}, 0, "Knopf"));
  EXPECT_EQ(f.backend->PollCount(), polls);
  EXPECT_EQ(f.Pixel(100, 100), 68);
}

}  // namespace

// The main loop's regions: which are live when, the order of a pass, the screen pause and the hand-over
// to the file manager. Each test drives the real loop with a script; a loop still polling when the script
// runs out ends by the machine switching off.
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/main_screen.h"
#include "graphics/mouse_call.h"
#include "state/launcher.h"
#include "tests/pointer_script.h"
#include "tests/support/harness.h"

namespace {

using support::Click;
using support::LauncherFixture;

TEST(MainLoop, QuitButtonEndsTheLoopAtTheEndOfThatPass) {
  LauncherFixture f;
  lumiroad::PaintMainScreen(f.l());
  f.SetScript(Click(630, 10) + "move 470 50\nwait 3000\n");
  EXPECT_TRUE(f.Run([&] { lumiroad::MainLoop(f.l()); }));
  EXPECT_EQ(f.l().QuitState, lumiroad::Quit::Requested);
  EXPECT_GT(f.backend->EventsLeft(), 0u) << "no further pass polled the script";
}

TEST(MainLoop, OnceQuitStateIs5NoLaterButtonOfThePassReacts) {
  LauncherFixture f;
  lumiroad::PaintMainScreen(f.l());
  // Alt+X reaches the key handler at the start of a pass while the button is held on "Bat-Einträge".
  f.SetScript("move 470 50\nwait 3000\ndown\nkey Alt+X\nwait 3000\nup\nwait 3000\n");
  EXPECT_TRUE(f.Run([&] { lumiroad::MainLoop(f.l()); }));
  EXPECT_EQ(f.l().QuitState, lumiroad::Quit::Requested);
  EXPECT_EQ(f.l().catalogue.DetailTab, 1);
}

TEST(MainLoop, AltXEndsTheLoopWhileThePointerRestsOnAPaneOrAThumb) {
  struct Case {
    std::uint8_t tab;
    int x, y;
  };
  const Case cases[] = {{1, 400, 200}, {2, 400, 200}, {2, 630, 150}, {1, 10, 100}};
  for (const Case& c : cases) {
    LauncherFixture f;
    f.l().catalogue.DetailTab = c.tab;
    f.l().catalogue.BlockCount = 30;
    lumiroad::PaintMainScreen(f.l());
    f.SetScript("move " + std::to_string(c.x) + " " + std::to_string(c.y) +
                "\nwait 3000\nkey Alt+X\nwait 3000\n");
    EXPECT_TRUE(f.Run([&] { lumiroad::MainLoop(f.l()); })) << c.x << "," << c.y;
  }
}

TEST(MainLoop, ListArrowsAreLiveOnlyWhileTheListCanMove) {
  struct Case {
    std::int16_t top;
    int y;  // 50 up arrow, 450 down arrow
    bool live;
  };
  const Case cases[] = {{1, 50, false}, {2, 50, true}, {29, 450, false}, {28, 450, true}};
  for (const Case& c : cases) {
    LauncherFixture f;
    f.l().catalogue.BlockCount = 30;
    f.l().catalogue.TopEntry = c.top;
    lumiroad::PaintMainScreen(f.l());
    // The pointer rests on the arrow until the script runs out: a live button shows its lit frame.
    f.SetScript("move 10 " + std::to_string(c.y) + "\nwait 50\n");
    EXPECT_FALSE(f.Run([&] { lumiroad::MainLoop(f.l()); }));
    int edge = f.Pixel(5, c.y - 10);
    EXPECT_EQ(edge, c.live ? 40 : 68) << "top " << c.top << ", arrow at " << c.y;
    EXPECT_EQ(f.l().catalogue.TopEntry, c.top);
  }
}

TEST(ScreenPause, ShowsTheDosScreenAndReturnsOnAKeyOrAClickWithTheKeysDiscarded) {
  struct Case {
    const char* name;
    std::string wake;
  };
  const Case cases[] = {{"key", "key a\nkey b\n"}, {"click", "down\nwait 3000\nup\n"}};
  for (const Case& c : cases) {
    LauncherFixture f;
    auto& store = f.l().textScreenStore;
    for (int i = 0; i < 5; ++i) {
      store[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>("PAUSE"[i]);
      store[static_cast<std::size_t>(2 * i + 1)] = 0x07;
    }
    f.SetScript("wait 100\ntextshot pause.txt\nwait 3000\n" + c.wake + "wait 300000\n");
    ASSERT_TRUE(f.Run([&] { lumiroad::ScreenPause(f.l()); })) << c.name;
    EXPECT_TRUE(f.pc->GraphicsMode()) << c.name;
    EXPECT_EQ(f.Pixel(600, 2), (44 + 323) % 256) << "main screen painted again, " << c.name;
    EXPECT_TRUE(f.pc->PointerVisible()) << c.name;
    EXPECT_EQ(f.drive.Read("pause.txt").substr(0, 5), "PAUSE") << c.name;
    bool keyLeft = true;
    ASSERT_TRUE(f.Run([&] { keyLeft = f.pc->keyboard.KeyPressed(); }));
    EXPECT_FALSE(keyLeft) << c.name;
  }
}

std::string TypedKeys(pc::Pc& pc) {
  auto& b = pc.bios;
  std::string s;
  for (int o = b.Peek(pc::Bios::kKeyboardHead); o != b.Peek(pc::Bios::kKeyboardTail); o += 2)
    s += static_cast<char>(b.Peek(static_cast<std::uint16_t>(o)));
  return s;
}

TEST(MainLoop, CommanderButtonHandsTheKeyboardToTheFileManager) {
  for (bool withDirectory : {true, false}) {
    LauncherFixture f;
    if (withDirectory) f.drive.MakeDir("LC");
    f.drive.Write("TEMPORY/KEEP.TMP", "x");
    lumiroad::PaintMainScreen(f.l());
    f.l().SavedCursorRow = 7;
    f.SetScript(Click(400, 470));
    EXPECT_FALSE(f.Run([&] { lumiroad::MainLoop(f.l()); })) << "the program ends";
    EXPECT_FALSE(f.pc->GraphicsMode());
    EXPECT_EQ(f.pc->CursorRow() + 1, 7);
    EXPECT_EQ(f.pc->CursorColumn(), 0);
    EXPECT_EQ(TypedKeys(*f.pc), "LC.EXE\r");
    EXPECT_EQ(f.pc->dos.CurrentDirectory(), withDirectory ? "C:\\LC" : "C:\\");
    EXPECT_TRUE(f.drive.Exists("TEMPORY/KEEP.TMP")) << "the scratch directory is not cleaned";
  }
}

}  // namespace

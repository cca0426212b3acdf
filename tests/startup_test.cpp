// The launcher's start and end on the headless machine: the clock, the palette, the failure paths of the
// start and the clean end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "graphics/mouse_call.h"
#include "tests/support/harness.h"

namespace {

using support::MakeInstallation;
using support::ReadShot;
using support::RunMachine;
using support::RunOptions;
using support::TempDir;

const std::string kBoot = "C:\\>LUMIROAD.EXE\r\n";

TEST(Startup, ClockTicksInItsBoxAndTheDacHoldsTheDefaultScheme) {
  TempDir c;
  MakeInstallation(c);
  RunOptions o;
  o.script = "key Esc\nwait 2500\nshot clock.png\n";  // Esc closes the credits
  auto r = RunMachine(c, o);
  EXPECT_EQ(r.status, 0);
  auto shot = ReadShot(c.path() / "clock.png");
  ASSERT_EQ(shot.width, 640);
  // "12:00:02": every pixel of the three fields is the clock's text (25) or its background (40).
  int text = 0;
  for (int y = 465; y <= 474; ++y)
    for (int x = 571; x <= 633; ++x) {
      int p = shot.At(x, y);
      ASSERT_TRUE(p == 25 || p == 40) << x << "," << y << " = " << p;
      text += p == 25;
    }
  EXPECT_GT(text, 50);
  // "12:00:02" glyph by glyph: the same digit gives the same pattern.
  auto glyph = [&](int x0) {
    std::string s;
    for (int y = 465; y <= 474; ++y)
      for (int x = x0; x < x0 + 8; ++x) s += shot.At(x, y) == 25 ? '#' : '.';
    return s;
  };
  EXPECT_EQ(glyph(595), glyph(603)) << "minutes 00";
  EXPECT_EQ(glyph(619), glyph(595)) << "seconds start with 0";
  EXPECT_EQ(glyph(627), glyph(580)) << "seconds end with 2, as the hours do";
  EXPECT_NE(glyph(572), glyph(580));
  EXPECT_NE(glyph(627), glyph(619));
  // DAC through the PNG palette: entry 40 is grey 24 -> 97, entry 146 full green.
  EXPECT_EQ(shot.palette[40 * 3], (24 << 2) | (24 >> 4));
  EXPECT_EQ(shot.palette[146 * 3 + 1], 255);
  EXPECT_EQ(shot.palette[146 * 3], 0);
}

TEST(Startup, NoScratchDirectoryGivesTheWriteProbeMessageEvenWhenMemoryIsShort) {
  TempDir c;
  MakeInstallation(c);
  std::filesystem::remove(c.path() / "TEMPORY");
  RunOptions o;
  o.heapBytes = 1000;
  auto r = RunMachine(c, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, kBoot +
                           "Lumiroad konnte nicht gestartet werden, weil auf diesem Laufwerk\r\n"
                           "nicht genug Platz ist oder einfach nicht geschrieben werden darf!\a\r\n");
}

TEST(Startup, TooLittleMemorySaysHowMuchIsMissing) {
  TempDir c;
  MakeInstallation(c);
  RunOptions o;
  o.heapBytes = 64999;
  auto r = RunMachine(c, o);
  EXPECT_EQ(r.console, kBoot +
                           "Es steht nicht genügend Speicher zur Verfügung, um Lumiroad zu starten!\a\r\n"
                           "Es werden noch 1 Bytes benötigt.\r\n");
  o.heapBytes = 65000;
  o.script = "key Alt+X\n";
  r = RunMachine(c, o);
  EXPECT_EQ(r.console, kBoot) << "exactly 65,000 bytes are enough";
}

TEST(Startup, GraphicsFailureWithoutDriverOrFont) {
  const std::string message = kBoot +
                              "\r\nProcedure INITGR Fehlermeldung: \a\r\n"
                              "Der Grafikmodus konnte nicht eingeschaltet werden. Beende..\r\n\r\n";
  {
    TempDir c;
    MakeInstallation(c);
    std::filesystem::remove(c.path() / "GRAPH" / "VGAVESA.BGI");
    auto r = RunMachine(c, RunOptions{});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, message);
    EXPECT_GE(r.endMs, 12 * 3600 * 1000 + 1000) << "one second passes before the end";
    EXPECT_TRUE(c.Exists("TEMPORY/BEFORE.TMP")) << "the scratch directory keeps its files";
  }
  {
    TempDir c;
    MakeInstallation(c);
    RunOptions o;
    o.fontPath = (c.path() / "no-such-font.psf").string();
    EXPECT_EQ(RunMachine(c, o).console, message);
  }
}

TEST(Startup, NormalEndEmptiesTheScratchDirectoryAndGivesTheTextScreenBack) {
  TempDir c;
  MakeInstallation(c);
  c.Write("TEMPORY/OLD.TMP", "x");
  c.Write("TEMPORY/KEEP.TMP", "read-only");
  std::filesystem::permissions(c.path() / "TEMPORY" / "KEEP.TMP",
                               std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  c.MakeDir("TEMPORY/SUB");
  RunOptions o;
  o.script = "key Esc\nwait 1000\nkey Alt+X\nwait 1000\ntextshot end.txt\n";  // Esc closes the credits
  auto r = RunMachine(c, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(c.Files("TEMPORY"), std::vector<std::string>{"KEEP.TMP"}) << "a file that cannot be opened stays";
  EXPECT_TRUE(c.Exists("TEMPORY/SUB"));
  // The text screen shows what it showed before the start, and the cursor is back on the row after it.
  EXPECT_EQ(r.textScreen.substr(0, r.textScreen.find('\n')), "C:\\>LUMIROAD.EXE");
  EXPECT_EQ(r.textScreen.substr(r.textScreen.find('\n') + 1, 1), "\n");
  EXPECT_EQ(c.Read("end.txt"), r.textScreen);
}

// What an earlier run left behind: a write-protected probe file is named in the start message (the drive
// is not full); the hidden working files of cut-off rewrites are removed, but only those of a writer
// that is gone, written before this start.
TEST(Startup, LeftoversOfEarlierRuns) {
  namespace fs = std::filesystem;
  {
    TempDir c;
    MakeInstallation(c);
    c.Write("TEMPORY/BEFORE.TMP", "");
    fs::permissions(c.path() / "TEMPORY" / "BEFORE.TMP", fs::perms::owner_read);
    auto r = RunMachine(c, RunOptions{});
    EXPECT_EQ(r.console,
              kBoot +
                  "Lumiroad konnte nicht gestartet werden, weil die Datei C:\\TEMPORY\\BEFORE.TMP\r\n"
                  "schreibgeschützt ist und nicht ersetzt werden kann!\a\r\n");
  }
  TempDir c;
  MakeInstallation(c);
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const std::string gone = "-999999999-";  // no process has this number
  struct Leftover {
    std::string file;
    bool old;
    bool removed;
  };
  const Leftover leftovers[] = {
      {"MAPS/.lumiroad-DEMO.MAP" + gone + "3.tmp", true, true},
      {"TEMPORY/.lumiroad-SAVE001.TMP" + gone + "0.tmp", true, true},
      {".lumiroad-LUMIROAD.INI" + gone + "12.tmp", true, true},
      {".lumiroad-LUMIROAD.INI" + gone + "13.tmp", false, false},                 // written after the start
      {".lumiroad-RUN.BAT-" + std::to_string(getpid()) + "-0.tmp", true, false},  // its writer runs
      {".lumiroad-notes.tmp", true, false},                                       // not a working file's name
      {"GRAPH/.lumiroad-VGAVESA.BGI" + gone + "0.tmp", true, false},  // not the launcher's directory
  };
  for (const Leftover& f : leftovers) {
    c.Write(f.file, "half");
    fs::last_write_time(c.path() / f.file,
                        f.old ? hourAgo : fs::file_time_type::clock::now() + std::chrono::hours(1));
  }
  RunOptions o;
  o.script = "key Esc\nwait 500\n";
  RunMachine(c, o);
  for (const Leftover& f : leftovers) EXPECT_EQ(c.Exists(f.file), !f.removed) << f.file;
}

// The clock and the idle watch of MouseCall, driven directly on the virtual clock.
TEST(MouseCallClock, OnlyChangedFieldsAreRedrawn) {
  support::LauncherFixture f("", (9 * 3600 + 59 * 60 + 59) * 1000);
  auto& l = f.l();
  f.Run([&] { lumiroad::MouseCall(l, lumiroad::MouseService::Show); });
  f.pc->vga.Pixels()[465 * 640 + 580] = 7;  // inside the hours box
  f.pc->vga.Pixels()[465 * 640 + 625] = 7;  // inside the seconds box
  f.pc->backend.WaitUntil((10 * 3600) * 1000);
  f.Run([&] { lumiroad::MouseCall(l, lumiroad::MouseService::Hide); });
  EXPECT_EQ(f.Pixel(580, 465), 40) << "10:00:00 redraws the hours";
  f.pc->vga.Pixels()[465 * 640 + 580] = 7;
  f.pc->vga.Pixels()[465 * 640 + 600] = 7;
  f.pc->backend.WaitUntil((10 * 3600 + 1) * 1000);
  f.Run([&] { lumiroad::MouseCall(l, lumiroad::MouseService::Show); });
  EXPECT_EQ(f.Pixel(580, 465), 7) << "10:00:01 leaves the hours alone";
  EXPECT_EQ(f.Pixel(600, 465), 7) << "and the minutes";
  EXPECT_EQ(f.Pixel(625, 465), 40) << "but redraws the seconds";
  EXPECT_EQ(l.clock.seconds, 1);
}

// A keystroke is activity as a move is: the saver never starts under a typing user.
TEST(MouseCallClock, IdleCountRestartsOnAOnePixelMoveAndOnAKeystroke) {
  support::LauncherFixture f;
  auto& l = f.l();
  auto tick = [&](int seconds) {
    for (int i = 0; i < seconds; ++i) {
      f.pc->backend.WaitUntil(f.pc->backend.NowMs() + 1000);
      f.Run([&] { lumiroad::MouseCall(l, lumiroad::MouseService::Hide); });
    }
  };
  l.mouse = {0, 320, 240};
  tick(5);
  EXPECT_EQ(l.idleCount, 4) << "the first change copies the position and restarts the count";
  f.pc->bios.PushKey({'a', 0x1E});
  tick(1);
  EXPECT_EQ(l.idleCount, 0);
  tick(3);
  EXPECT_EQ(l.idleCount, 3);
  l.mouse.x = 321;
  tick(1);
  EXPECT_EQ(l.idleCount, 0);
}

}  // namespace

/*
 * Runs the screen saver on a simulated machine driven by a script of waits, key presses, mouse
 * moves and shots, and checks what it shows and what it leaves behind. Most of these tests start
 * ScreenSaver through SaverFixture, which paints a known screen, snapshots it with the palette,
 * and compares both once a script event has woken the saver. Two tests instead run the whole
 * machine with RunMachine and judge it by its screenshots, so that the idle start is covered as
 * well. The ScreenSaverMath tests call the pixel, colour and random functions directly with worked
 * numbers, including 16-bit wraparound.
 */
#include "saver/screen_saver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "graphics/palette.h"
#include "tests/support/harness.h"

using lumiroad::SaverChoice;
using lumiroad::ScreenSaver;
namespace saver = lumiroad::saver;

namespace {

// Milliseconds since midnight. Tone times use the same clock, so atMs / 1000 % 60 gives the second
// within the minute, which is 0 at noon.
constexpr std::int64_t kNoon = 12 * 3600 * 1000;

// A launcher with a busy screen, the pointer shown and at rest where the driver put it.
struct SaverFixture : support::LauncherFixture {
  // The order matters: the picture is painted and the pointer shown before the snapshots at the
  // end, because ExpectRestored compares against exactly that state. The launcher is given the
  // driver's own pointer position, so no difference between the two can pass for a mouse move and
  // wake the saver at once.
  explicit SaverFixture(const std::string& script, std::int64_t clockMs = kNoon)
      : LauncherFixture(script, clockMs) {
    std::uint8_t* pixels = pc->vga.Pixels();
    // Horizontal neighbours differ by 3 to 11 and vertical ones by 9 to 17, even after wrapping to
    // a byte, so a band put back one pixel or one row off shows up as a difference.
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        pixels[y * 640 + x] = static_cast<std::uint8_t>(x * 7 + y * 13 + (x * y) % 5);
    pc->vga.MarkChanged();
    pc->mouse.Reset();
    pc->mouse.Show();
    l().mouse = {0, static_cast<std::uint16_t>(pc->mouse.X()), static_cast<std::uint16_t>(pc->mouse.Y())};
    screen.assign(pixels, pixels + 640 * 480);
    dac = pc->vga.Dac();
  }

  // With `clockTicked`, the clock box is left out: the clock goes on in the MouseCalls of an error message.
  void ExpectRestored(bool clockTicked = false) {
    // Collected into one flag so that a wrong screen gives one failure instead of up to 307200.
    bool same = true;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (!(clockTicked && x >= 566 && y >= 460))
          same = same && screen[y * 640 + x] == pc->vga.Pixels()[y * 640 + x];
    EXPECT_TRUE(same) << "screen differs";
    EXPECT_EQ(pc->vga.Dac(), dac) << "palette differs";
    EXPECT_TRUE(pc->mouse.Visible());
    // Waking must also restart the idle count and use up the key that woke the saver, or the
    // launcher would act on that key.
    EXPECT_EQ(l().idleCount, 0);
    EXPECT_FALSE(pc->bios.KeyAvailable());
  }

  std::vector<std::uint8_t> screen;
  std::array<std::uint8_t, 768> dac{};
};

// The predicate is a plain function pointer, so a lambda passed here must not capture anything.
int CountWhere(const support::Shot& shot, bool (*pred)(std::uint8_t)) {
  return static_cast<int>(std::count_if(shot.pixels.begin(), shot.pixels.end(), pred));
}

TEST(ScreenSaver, EveryEffectPutsScreenPaletteAndPointerBack) {
  struct Case {
    const char* name;
    SaverChoice choice;
    const char* wake;
  };
  const Case cases[] = {
      {"stars", {1, 0, 0, 0}, "key a"},
      {"plasma", {2, 1, 0, 0}, "move 300 200"},
      {"rings", {2, 2, 4, 0}, "down left"},
      {"product", {2, 3, 0, 256}, "key Enter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shot is taken three seconds into the effect, then the case's own event wakes it. The
    // last second leaves time for the screen to be put back before the script ends.
    SaverFixture f(std::string("wait 3000\nshot during.png\n") + c.wake + "\nwait 1000\n");
    ASSERT_TRUE(f.Run([&] { ScreenSaver(f.l(), c.choice); }));
    f.ExpectRestored();

    // The effect really ran: the screen was blanked, and the pictures turned the palette.
    support::Shot during = support::ReadShot(f.drive.path() / "during.png");
    // Star colours run from 17 to 80, as StarColour gives them. Dark and star pixels together must
    // fill the screen, so no pixel of the fixture's picture with another value may survive the
    // blanking.
    if (c.choice.effect == 1) {
      int dark = CountWhere(during, [](std::uint8_t p) { return p == 0; });
      int stars = CountWhere(during, [](std::uint8_t p) { return p >= 17 && p <= 80; });
      EXPECT_EQ(dark + stars, 640 * 480);
      EXPECT_GT(stars, 50);
      EXPECT_LT(stars, 5000);
    } else {
      EXPECT_NE(during.pixels, f.screen);
      EXPECT_NE(during.palette[3 * 100 + 1], f.dac[3 * 100 + 1] * 255 / 63);
    }

    // The five bands are kept in their files, each exactly one image buffer.
    const std::uintmax_t sizes[] = {64004, 64004, 64004, 64004, 51204};
    // 64004 bytes are 100 rows of 640 pixels plus 4 bytes, and 51204 are 80 rows plus 4, so the
    // bands cover 4 × 100 + 80 = 480 rows. The files stay on disk after the saver has ended.
    for (int i = 0; i < 5; ++i) {
      auto file = f.drive.path() / "TEMPORY" / ("SAVE00" + std::to_string(i + 1) + ".TMP");
      ASSERT_TRUE(std::filesystem::exists(file)) << file;
      EXPECT_EQ(std::filesystem::file_size(file), sizes[i]);
    }
  }
}

TEST(ScreenSaver, StaysUntilWokenAndRunsOnce) {
  // Resting pointer, no key: the product picture keeps rotating for the whole minute.
  SaverFixture f("wait 60000\nshot late.png\nmove 321 240\nwait 1000\n");
  ASSERT_TRUE(f.Run([&] { ScreenSaver(f.l(), {2, 3, 0, 16}); }));
  support::Shot late = support::ReadShot(f.drive.path() / "late.png");
  EXPECT_NE(late.pixels, f.screen);
  f.ExpectRestored();
  EXPECT_FALSE(f.l().saverRunning);
}

// Whatever happens to a band's file, the screen must come back whole, and any heap memory used on
// the way must be given back.
TEST(ScreenSaver, BandThatCannotBeKeptInItsFileStillComesBack) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    const char* operation;  // the writer operation that fails, or the one during which a file is spoilt
    const char* band;
    bool fail;
    const char* spoil;  // a band file removed or overwritten behind the screen saver's back
    bool remove;
  };
  const Case cases[] = {
      {"write fails", "write", "SAVE003", true, nullptr, false},
      {"commit fails", "close", "SAVE001", true, nullptr, false},
      {"file removed meanwhile", "write", "SAVE005", false, "SAVE002.TMP", true},
      {"file overwritten meanwhile", "write", "SAVE005", false, "SAVE004.TMP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaverFixture f("wait 500\nmove 10 10\nwait 1000\n");
    const std::size_t freeBefore = f.pc->heap.FreeTotal();
    fs::path temp = f.drive.path() / "TEMPORY";
    // The hook returns true to let an operation go ahead and false to make it fail. Spoiling
    // happens during the write of band 5 but hits the file of another band, and doing it again on
    // a further write changes nothing.
    f.pc->dos.faultHook = [&](std::string_view operation, std::string_view path) {
      if (operation != c.operation || path.find(c.band) == std::string_view::npos) return true;
      if (c.spoil) {
        // The overwritten file keeps the right length of 64004 bytes, so its size alone does not
        // reveal that the contents are gone.
        if (c.remove)
          fs::remove(temp / c.spoil);
        else
          f.drive.Write(std::string("TEMPORY/") + c.spoil, std::string(64004, '\0'));
      }
      return !c.fail;
    };
    ASSERT_TRUE(f.Run([&] { ScreenSaver(f.l(), {2, 2, 1, 0}); }));
    f.ExpectRestored();
    EXPECT_EQ(f.pc->heap.FreeTotal(), freeBefore);
  }
}

TEST(ScreenSaver, FullHeapStillSavesAndRestores) {
  SaverFixture f("wait 500\nkey x\nwait 1000\n");
  // Takes blocks until not even 4096 bytes can be had, so a failed band finds hardly any heap to
  // fall back on. Being declared after the fixture, hog is destroyed before it, while the heap
  // still exists.
  std::vector<pc::HeapBlock> hog;
  while (auto block = f.pc->heap.Allocate(4096)) hog.push_back(std::move(*block));
  f.pc->dos.faultHook = [](std::string_view operation, std::string_view path) {
    return !(operation == "write" && path.find("SAVE004") != std::string_view::npos);
  };
  ASSERT_TRUE(f.Run([&] { ScreenSaver(f.l(), {1, 0, 0, 0}); }));
  f.ExpectRestored();
}

// With mode 0555 no band file can be created, so the saver must give up before it blanks anything.
// Root ignores these mode bits, so the test needs an ordinary user. The idle count starts at 31 to
// show that it is reset on this path too.
TEST(ScreenSaver, UnwritableTemporaryDirectoryLeavesTheScreenAlone) {
  SaverFixture f("wait 500\nkey Enter\nwait 1000\n");
  ::chmod((f.drive.path() / "TEMPORY").c_str(), 0555);
  f.l().idleCount = 31;
  f.Run([&] { ScreenSaver(f.l()); });
  EXPECT_TRUE(f.drive.Files("TEMPORY").empty());
  f.ExpectRestored(true);
  EXPECT_FALSE(f.l().saverRunning);
}

TEST(ScreenSaver, StarFieldBuzzesAndLeavesTrailsAroundTheFullMinute) {
  // 12:00:57.0 to 12:01:02.5, then woken.
  const std::int64_t start = kNoon + 57'000;
  SaverFixture f("wait 900\nshot s57.png\nwait 2000\nshot s59.png\nwait 2600\nmove 0 0\nwait 1000\n", start);
  ASSERT_TRUE(f.Run([&] { ScreenSaver(f.l(), {1, 0, 0, 0}); }));
  f.ExpectRestored();

  const auto& tones = f.backend->Tones();
  ASSERT_FALSE(tones.empty());
  int sounded = 0;
  // Entries of 0 hertz silence the speaker and are skipped. The pitch range moves with the second:
  // 108 to 207 in second 58, but 50 to 149 in second 0.
  for (const auto& t : tones) {
    int second = static_cast<int>(t.atMs / 1000 % 60);
    if (t.hertz == 0) continue;
    ++sounded;
    ASSERT_TRUE(second == 58 || second == 59 || second == 0) << "tone in second " << second;
    EXPECT_GE(t.hertz, second + 50);
    EXPECT_LT(t.hertz, second + 150);
  }
  EXPECT_GT(sounded, 255 * 100);  // every star of about 200 frames
  // The buzz stops in second 1 and the speaker is silent at the end.
  auto firstInSecondOne =
      std::find_if(tones.begin(), tones.end(), [&](const auto& t) { return t.atMs >= start + 4000; });
  // start + 4000 is 12:01:01.0. The first speaker event from then on must be the silencing one,
  // within a tenth of a second.
  ASSERT_NE(firstInSecondOne, tones.end());
  EXPECT_EQ(firstInSecondOne->hertz, 0);
  EXPECT_LT(firstInSecondOne->atMs, start + 4100);
  EXPECT_EQ(tones.back().hertz, 0);

  // Trails: in seconds 58 and 59 nothing is erased.
  auto lit = [](std::uint8_t p) { return p != 0; };
  // The shots fall at 57.9 and 59.9 seconds. Before the trails, 255 stars light fewer than 300
  // pixels; after nearly two seconds without erasing there must be over ten times as many.
  int at57 = CountWhere(support::ReadShot(f.drive.path() / "s57.png"), lit);
  int at59 = CountWhere(support::ReadShot(f.drive.path() / "s59.png"), lit);
  EXPECT_LT(at57, 300);
  EXPECT_GT(at59, 10 * at57);
}

TEST(ScreenSaver, StartsAfterMoreThanThirtyIdleSeconds) {
  support::TempDir c;
  support::MakeInstallation(c);
  support::RunOptions options;
  // The move at 2 s restarts the idle time, so the shots come after 20 and 38 idle seconds, on
  // either side of the limit of 30.
  options.script =
      "wait 2000\nmove 200 200\nwait 20000\nshot idle20.png\nwait 18000\nshot idle38.png\nmove 210 200\n"
      "wait 1500\nshot back.png\n";
  support::RunMachine(c, options);
  auto idle20 = support::ReadShot(c.path() / "idle20.png");
  auto idle38 = support::ReadShot(c.path() / "idle38.png");
  auto back = support::ReadShot(c.path() / "back.png");
  EXPECT_NE(idle38.pixels, idle20.pixels);
  EXPECT_TRUE(c.Exists("TEMPORY/SAVE005.TMP"));
  // Back as it was, but for the clock in the bottom right corner.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (!(x >= 560 && y >= 460)) {
        ASSERT_EQ(back.At(x, y), idle20.At(x, y)) << x << "," << y;
      }
  EXPECT_EQ(back.palette, idle20.palette);
}

// A band file that cannot be opened for writing stops the saver, unlike a write or close that
// fails later, which it survives. SAVE004 must therefore never appear.
TEST(ScreenSaver, ReadOnlyBandFileNeverBlanksTheScreen) {
  support::TempDir c;
  support::MakeInstallation(c);
  c.Write("TEMPORY/SAVE003.TMP", "old");
  ::chmod((c.path() / "TEMPORY" / "SAVE003.TMP").c_str(), 0444);
  support::RunOptions options;
  options.script = "wait 2000\nshot start.png\n";
  for (int s = 10; s <= 100; s += 10) options.script += "wait 10000\nshot at" + std::to_string(s) + ".png\n";
  support::RunMachine(c, options);
  auto start = support::ReadShot(c.path() / "start.png");
  for (int s = 10; s <= 100; s += 10) {
    auto shot = support::ReadShot(c.path() / ("at" + std::to_string(s) + ".png"));
    int same = 0;
    for (std::size_t i = 0; i < shot.pixels.size(); ++i) same += shot.pixels[i] == start.pixels[i];
    // The credits and then the saver's error message stay open over the screen; a blank screen would
    // leave next to nothing the same.
    EXPECT_GT(same, 640 * 480 * 4 / 5) << "at " << s << " s";
  }
  EXPECT_FALSE(c.Exists("TEMPORY/SAVE004.TMP"));
}

TEST(ScreenSaverMath, StarPoints) {
  struct Case {
    std::int16_t s, z;
    int centre, expected;
  };
  const Case cases[] = {
      {100, 200, 319, 447},    // 25600 / 200 + 319
      {200, 255, 319, 263},    // 51200 wraps to −14336; −56.2 truncates to −56
      {-1, 3, 239, 154},       // −256 / 3 = −85.3 truncates towards zero
      {-319, 1, 319, -15809},  // −81664 wraps to −16128
      {0, 77, 239, 239},
  };
  for (const Case& c : cases) {
    // The offset times 256 is cut to signed 16 bits, divided by z and added to the centre. Both
    // axes get the same input, and only x is compared.
    saver::Point p = saver::StarPoint(c.s, c.s, c.z, c.centre, c.centre);
    EXPECT_EQ(p.x, c.expected) << c.s << "/" << c.z;
  }
  EXPECT_FALSE(saver::StarVisible({0, 10}));
  EXPECT_FALSE(saver::StarVisible({10, 480}));
  EXPECT_TRUE(saver::StarVisible({639, 479}));
  EXPECT_TRUE(saver::StarVisible({1, 1}));
  EXPECT_EQ(saver::StarColour(255), 17);
  EXPECT_EQ(saver::StarColour(1), 80);
}

TEST(ScreenSaverMath, RingAndProductPixels) {
  EXPECT_EQ(saver::RingValue(320, 240, 1), 79);
  EXPECT_EQ(saver::RingValue(0, 0, 1), 66);  // 160000 taken modulo 65536
  EXPECT_EQ(saver::RingValue(0, 0, 11), 65);
  EXPECT_EQ(saver::RingValue(639, 479, 5), 60);
  EXPECT_EQ(saver::RingValue(100, 50, 3), 37);

  // The product wraps to signed 16 bits, is divided by the third argument towards zero, and keeps
  // its low byte. For 639 × 479 = 306081 that is −21599, then −84, then 172.
  EXPECT_EQ(saver::ProductValue(0, 0, 256), 0);
  EXPECT_EQ(saver::ProductValue(255, 1, 256), 0);
  EXPECT_EQ(saver::ProductValue(256, 1, 256), 1);
  EXPECT_EQ(saver::ProductValue(200, 200, 256), 157);  // 40000 is −25536 signed; −99.75 truncates to −99
  EXPECT_EQ(saver::ProductValue(639, 479, 256), 172);
  EXPECT_EQ(saver::ProductValue(10, 10, 4), 25);
  EXPECT_EQ(saver::ProductValue(300, 300, 12), 246);  // 2038: its low 8 bits
}

// The first two arguments are multiplied and rounded, the third is subtracted, the last two are
// added, and the sum is halved: (11 − 6 + 100 + 101) div 2 = 103. In the third case 649 div 2 =
// 324 is held to 180.
TEST(ScreenSaverMath, EdgeMidpointColours) {
  EXPECT_EQ(saver::EdgeColour(5, 2.1, 6, 100, 101), 103);  // 10.5 rounds up to 11
  EXPECT_EQ(saver::EdgeColour(3, 2.5, 10, 0, 0), 1);       // below 1 clamps
  EXPECT_EQ(saver::EdgeColour(100, 2.9, 1, 180, 180), 180);
  EXPECT_EQ(saver::EdgeColour(4, 2.4, 9, 50, 21), 36);  // 9.6 → 10; (10 − 9 + 71) div 2
  EXPECT_EQ(saver::EdgeColour(0, 2.0, 0, 40, 41), 40);  // a point edge: 81 div 2
}

TEST(ScreenSaverMath, ColourWheel) {
  std::array<std::uint8_t, 768> dac;
  // Every entry the wheel writes sums to 63, so 7, 7, 7 marks one it left alone. It fills the 189
  // entries after the given start in three fades of 63 steps.
  dac.fill(7);
  saver::ApplyColourWheel(dac, 0);
  auto entry = [&](int i) { return std::array<int, 3>{dac[i * 3], dac[i * 3 + 1], dac[i * 3 + 2]}; };
  EXPECT_EQ(entry(0), (std::array<int, 3>{7, 7, 7}));
  EXPECT_EQ(entry(1), (std::array<int, 3>{0, 62, 1}));
  EXPECT_EQ(entry(63), (std::array<int, 3>{0, 0, 63}));
  EXPECT_EQ(entry(64), (std::array<int, 3>{1, 0, 62}));
  EXPECT_EQ(entry(126), (std::array<int, 3>{63, 0, 0}));
  EXPECT_EQ(entry(127), (std::array<int, 3>{62, 1, 0}));
  EXPECT_EQ(entry(189), (std::array<int, 3>{0, 63, 0}));
  EXPECT_EQ(entry(190), (std::array<int, 3>{7, 7, 7}));

  dac.fill(7);
  saver::ApplyColourWheel(dac, 250);  // wraps: 251..255 and 0..183
  EXPECT_EQ(entry(251), (std::array<int, 3>{0, 62, 1}));
  EXPECT_EQ(entry(0), (std::array<int, 3>{0, 57, 6}));
  EXPECT_EQ(entry(183), (std::array<int, 3>{0, 63, 0}));
  EXPECT_EQ(entry(184), (std::array<int, 3>{7, 7, 7}));
  EXPECT_EQ(entry(250), (std::array<int, 3>{7, 7, 7}));
}

TEST(ScreenSaverMath, RandomBelow) {
  lumiroad::SaverRandom a, b;
  a.Seed(4321);
  b.Seed(4321);
  EXPECT_EQ(a.Below(0), 0u);
  // Keeps both generators in step, whether or not Below(0) draws a number.
  b.Below(0);
  std::array<int, 4> seen{};
  for (int i = 0; i < 4000; ++i) {
    std::uint32_t v = a.Below(4);
    ASSERT_EQ(v, b.Below(4));
    ASSERT_LT(v, 4u);
    ++seen[v];
  }
  // An even spread gives 1000 of each value, so 800 leaves room for chance.
  for (int n : seen) EXPECT_GT(n, 800);
}

}  // namespace

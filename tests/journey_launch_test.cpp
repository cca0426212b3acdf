// Journeys on the built-in drives (the demo installation on C:, the demo CD on D:), through the real
// launcher on the headless machine: "Start!" through to the log page after the return, a file picked in
// the finder for "Datei starten", and a program copied from the demo CD as a disc image.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using support::TempDir;

const fs::path kDemo = fs::path(LUMIROAD_SOURCE_DIR) / "demo";

// A copy of a built-in drive.
void CopyDrive(const std::string& name, const TempDir& to) {
  fs::copy(kDemo / name, to.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

pc::DriveMapping Cdrom(const fs::path& root) {
  pc::DriveMapping d;
  d.letter = 'D';
  d.hostRoot = root;
  d.cdrom = true;
  return d;
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0, end;
  while ((end = text.find("\r\n", at)) != std::string::npos) {
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Closes the credits of the first start.
constexpr const char* kCloseCredits = "wait 1000\nkey Esc\nwait 500\n";
// The bottom bar's "Start!" button and the log page that LogRun shows: the inspector's dialog of four
// log lines, centred, its body filled with entry 105 under the dialog's dimming of 7.
constexpr const char* kStart = "click 27 469\n";
constexpr int kPageX1 = 56, kPageY1 = 185, kPageX2 = 584, kPageY2 = 295;
constexpr std::uint8_t kBodyFill = 112;

TEST(JourneyLaunch, StartRunsTheDemoEntryAndTheLauncherComesBackWithTheLastLogPage) {
  TempDir c, d;
  CopyDrive("C", c);
  CopyDrive("D", d);
  // Four older runs: with the new one the log has two pages, and only the second may be shown.
  std::string older;
  for (int i = 1; i <= 4; ++i)
    older += "\xAFProgramm " + std::to_string(i) + "\xAE von 10:00:00 bis 10:30:00\r\n";
  c.Write("INSPECT.LOG", older);

  support::RunOptions run;
  run.extraDrives.push_back(Cdrom(d.path()));
  run.script = std::string(kCloseCredits) + "move 300 10\nwait 1500\nshot before.png\n" + kStart +
               "move 300 10\nwait 2000\nshot page.png\nkey Enter\nwait 1500\nshot after.png\n";
  auto r = support::RunMachine(c, run);
  EXPECT_EQ(r.status, 0);

  // The text screen had the program box of RUN.BAT, then the entry's own batch file ran.
  EXPECT_NE(r.console.find("C:\\>RUN.BAT\r\n"), std::string::npos) << r.console;
  const std::size_t box = r.console.find("│ Lumiroad 10 Startet jetzt das Programm.. │\r\n");
  EXPECT_NE(box, std::string::npos) << r.console;
  EXPECT_NE(r.console.find("┘\r\n\r\nSternenflug (Demo-Programm)\r\nHier liefe das Programm.\r\n", box),
            std::string::npos)
      << r.console;
  std::vector<std::string> bat = CrLfLines(c.Read("RUN.BAT"));
  ASSERT_EQ(bat.size(), 15u);
  EXPECT_EQ(std::vector<std::string>(bat.begin() + 8, bat.end()),
            (std::vector<std::string>{"D:", "CD \\STERNE", "CALL STERNE.BAT", "@ECHO OFF", "@C:", "@CD \\",
                                      "@LUMIROAD.EXE -RUN.BAT\xFF"}));

  // The run is logged and its record is gone.
  std::string log = c.Read("INSPECT.LOG");
  ASSERT_EQ(log.substr(0, older.size()), older);
  EXPECT_TRUE(std::regex_match(log.substr(older.size()),
                               std::regex("\xAFSternenflug\xAE von 12:00:0\\d bis 12:00:0\\d\r\n")))
      << log;
  EXPECT_FALSE(c.Exists("INSPECT.TMP"));

  // Back without the credits: only the log page lies over the main screen, and it is the last page
  // (one line; the second text row is empty). One Enter closes it and nothing else follows.
  support::Shot before = support::ReadShot(c.path() / "before.png");
  support::Shot page = support::ReadShot(c.path() / "page.png");
  support::Shot after = support::ReadShot(c.path() / "after.png");
  int outside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      bool inPage = x >= kPageX1 && x <= kPageX2 && y >= kPageY1 && y <= kPageY2;
      bool clock = x >= 560 && y >= 460;
      if (!inPage && !clock && page.At(x, y) != after.At(x, y)) ++outside;
    }
  EXPECT_EQ(outside, 0) << "something besides the log page was on the screen";
  // Text rows of the body: 14 pixels apart from Y1 + 25 (a glyph's lowest rows reach into the next
  // row's first pixels).
  auto rowHasText = [&](int row) {
    for (int y = kPageY1 + 25 + 14 * row + 3; y < kPageY1 + 25 + 14 * (row + 1); ++y)
      for (int x = kPageX1 + 5; x < kPageX2 - 5; ++x)
        if (page.At(x, y) != kBodyFill) return true;
    return false;
  };
  EXPECT_TRUE(rowHasText(0)) << "the page shows the new line";
  EXPECT_FALSE(rowHasText(1)) << "the page has a second log line: not the last page";
  for (int y = kPageY1; y <= kPageY2; ++y)
    for (int x = kPageX1; x <= kPageX2; ++x) ASSERT_EQ(after.At(x, y), before.At(x, y)) << x << "," << y;
}

TEST(JourneyLaunch, TheFinderPicksTheFileThatDateiStartenStarts) {
  TempDir c, d;
  CopyDrive("C", c);
  CopyDrive("D", d);
  support::RunOptions run;
  run.extraDrives.push_back(Cdrom(d.path()));
  // File menu, "Datei starten", "Suche"; in the finder the next drive (D:), the directory MINI (the
  // second row of the root's list), the second file, "OK"; then the dialog's "OK".
  run.script = std::string(kCloseCredits) +
               "move 10 30\nwait 300\nclick 60 70\nwait 500\nclick 320 279\nwait 500\n"
               "click 235 180\nwait 300\nclick 380 240\nwait 300\nclick 250 240\nwait 300\n"
               "click 400 340\nwait 500\nshot field.png\nclick 80 279\nwait 2000\n";
  auto r = support::RunMachine(c, run);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> bat = CrLfLines(c.Read("RUN.BAT"));
  ASSERT_EQ(bat.size(), 15u);
  EXPECT_EQ(bat[5], "@ECHO \xB3 Lumiroad 10 Startet jetzt das Programm.. \xB3");
  EXPECT_EQ(std::vector<std::string>(bat.begin() + 8, bat.end()),
            (std::vector<std::string>{"@D:", "CD \\MINI", "CALL SPIEL02.BAT", "@ECHO OFF", "@C:", "@CD \\",
                                      "@LUMIROAD.EXE -RUN.BAT\xFF"}));
  EXPECT_NE(r.console.find("Minispiel 02 (Demo-Programm)\r\n"), std::string::npos) << r.console;
  // A user file leaves no run record: nothing is logged.
  EXPECT_EQ(c.Read("INSPECT.LOG"), "");
  EXPECT_FALSE(c.Exists("INSPECT.TMP"));
  // The finder's background went to the launcher's scratch directory, not to the browsed drive.
  EXPECT_TRUE(c.Exists("TEMPORY/SEARCH.TMP"));
  EXPECT_FALSE(d.Exists("TEMPORY"));
}

TEST(JourneyLaunch, ProgramCopyFromTheDemoCdImageAndTheLaunchAfterIt) {
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  TempDir c, tree, images;
  CopyDrive("C", c);
  CopyDrive("D", tree);
  tree.Write("STERNE/DATEN/LEVEL1.DAT", std::string(5000, 'L'));
  ASSERT_TRUE(support::MakeDiscImage(tree.path(), images.path() / "demo.iso"));
  support::RunOptions run;
  run.extraDrives.push_back(Cdrom(images.path() / "demo.iso"));
  // Tab "Ändern", "Programm kopieren", the target with a trailing backslash, the closing note's OK;
  // then "Start!" on the same entry.
  run.script = std::string(kCloseCredits) +
               "click 557 49\nwait 300\nclick 560 129\nwait 500\ntype C:\\SPIELE\\STERNE\\\nkey Enter\n"
               "wait 2000\nkey Enter\nwait 500\n" +
               kStart + "wait 2000\n";
  auto r = support::RunMachine(c, run);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(c.Files("SPIELE/STERNE"), (std::vector<std::string>{"STERNE.BAT"}));
  EXPECT_EQ(c.Read("SPIELE/STERNE/STERNE.BAT"), tree.Read("STERNE/STERNE.BAT"));
  EXPECT_EQ(c.Read("SPIELE/STERNE/DATEN/LEVEL1.DAT"), std::string(5000, 'L'));
  // The start directory is current again after the copy: the launch writes its files into C:\ and the
  // program runs from the image.
  EXPECT_TRUE(c.Exists("RUN.BAT"));
  EXPECT_NE(r.console.find("Sternenflug (Demo-Programm)\r\n"), std::string::npos) << r.console;
  EXPECT_TRUE(std::regex_match(c.Read("INSPECT.LOG"), std::regex("\xAFSternenflug\xAE von .* bis .*\r\n")))
      << c.Read("INSPECT.LOG");
}

// The screen saver's "O" while the finder shows the demo CD: the saver keeps the screen in the
// launcher's TEMPORY\ (the CD has none and is read-only), runs, and brings the finder back exactly.
TEST(JourneyLaunch, TheScreenSaverRunsFromTheFinderOnTheCd) {
  TempDir c, d;
  CopyDrive("C", c);
  CopyDrive("D", d);
  support::RunOptions run;
  pc::DriveMapping cd = Cdrom(d.path());
  cd.readOnly = true;
  run.extraDrives.push_back(cd);
  run.script = std::string(kCloseCredits) +
               "move 10 30\nwait 300\nclick 60 70\nwait 500\nclick 320 279\nwait 500\nclick 235 180\n"
               "move 300 10\nwait 1500\nshot before.png\nclick 30 10\nwait 1500\nshot saver.png\n"
               "move 300 10\nwait 1500\nshot after.png\n";
  auto r = support::RunMachine(c, run);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(c.Exists("TEMPORY/SAVE005.TMP"));
  support::Shot before = support::ReadShot(c.path() / "before.png");
  support::Shot saver = support::ReadShot(c.path() / "saver.png");
  support::Shot after = support::ReadShot(c.path() / "after.png");
  int differ = 0, blanked = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (x < 560 || y < 460) differ += before.At(x, y) != after.At(x, y);
      blanked += saver.At(x, y) != before.At(x, y);
    }
  EXPECT_EQ(differ, 0) << "the screen came back changed";
  EXPECT_GT(blanked, 640 * 480 / 2) << "the screen saver did not run";
  EXPECT_EQ(before.palette, after.palette);
}

}  // namespace

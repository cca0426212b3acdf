// The file finder: the scan of a directory, the path it returns, and the window driven by scripted
// clicks at its home place (X1 180, Y1 148).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/dialog.h"
#include "finder/find_file.h"
#include "tests/pointer_script.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

using lumiroad::FinderLists;
using support::Click;
using support::LauncherFixture;
using support::MoveTo;
using support::TempDir;
using Strings = std::vector<std::string>;

// The names in the slots, up to the first empty one.
Strings Filled(const auto& slots) {
  // Stopping at the first empty slot means a leftover name behind a gap goes unnoticed, so a test
  // for stale slots has to look at the slot itself.
  Strings names;
  for (const std::string& s : slots) {
    if (s.empty()) break;
    names.push_back(s);
  }
  return names;
}

std::string Numbered(const char* format, int n) {
  // Sixteen bytes hold the longest name used here, "MANY/F255.EXE", which is 13 characters and the
  // terminator. A longer format would be cut short without an error, and the test would then work
  // on the wrong file name.
  char name[16];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

std::string Clicks(int x, int y, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += Click(x, y);
  return s;
}

// Press on (x, y), move to (x, y + dy) with the button down, release.
std::string Drag(int x, int y, int dy) {
  // The button goes down between the two moves, so the second move is a drag and not a plain
  // pointer move. A negative dy would drag upwards.
  return MoveTo(x, y) + "down\nwait 3000\n" + MoveTo(x, y + dy) + "up\nwait 3000\n";
}

// The finder's buttons at its home place.
constexpr int kPreviousDriveX = 190, kDriveX = 212, kNextDriveX = 236, kDriveRowY = 180;
constexpr int kFileBarX = 190, kDirectoryBarX = 448, kUpY = 220, kDownY = 300;
// Serves both lists, since their rows share the same heights. k counts the visible rows from 0, so
// row 4 lies at y 300.
int FileRow(int k) { return 220 + 20 * k; }
constexpr int kFileRowX = 260, kDirectoryRowX = 380;
const std::string kOk = Click(400, 340);
const std::string kClose = Click(448, 160);

// Runs the finder with the script; the result, or "<still open>" when the script ran out first.
std::string RunFinder(LauncherFixture& f, const std::string& script) {
  // The script has to be in place before Run starts the finder. The preset result is needed
  // because an empty string is a real answer (closed without a choice), and a script that ends too
  // early must not look like that.
  f.SetScript(script);
  std::string result = "<still open>";
  f.Run([&] { result = lumiroad::FindFile(f.l()); });
  return result;
}

// The directories are made as B, A and the files out of order, so the expected lists show sorting
// and not creation order. Files come in groups by extension, EXE then COM then BAT, with names in
// order inside each group; README.TXT belongs to no group and is dropped.
TEST(FinderScan, DirectoriesFirstInFileSystemOrderThenExeComBat) {
  TempDir c;
  c.MakeDir("GAMES/B");
  c.MakeDir("GAMES/A");
  for (const char* name : {"Z.BAT", "A.COM", "C.EXE", "B.EXE", "README.TXT", "X.BAT"})
    c.Write(std::string("GAMES/") + name, "");
  c.Write("GAMES/DIR.EXE/INSIDE.TXT", "");  // a directory with a program's name is no file
  c.Write("ROOT.COM", "");
  pc::Dos dos;
  ASSERT_TRUE(dos.Mount({'C', c.path()}));

  FinderLists lists;
  // A stale name far behind the five that the scan finds. Filled stops long before it, so slot 200
  // is checked directly below.
  lists.files[200] = "OLD.EXE";
  // The scan takes no path and reads the current directory, so the change has to come first.
  ASSERT_TRUE(dos.ChangeDirectory("\\GAMES"));
  lumiroad::ScanCurrentDirectory(dos, lists);
  EXPECT_EQ(Filled(lists.directories), (Strings{"\\", "..", "A", "B", "DIR.EXE"}));
  EXPECT_EQ(Filled(lists.files), (Strings{"B.EXE", "C.EXE", "A.COM", "X.BAT", "Z.BAT"}));
  EXPECT_EQ(lists.files[200], "") << "every slot is emptied first";

  // A root has neither "." nor "..".
  ASSERT_TRUE(dos.ChangeDirectory("\\"));
  // The same lists are used again on purpose: this result is shorter than the last one, so names
  // left over from GAMES would show up behind it.
  lumiroad::ScanCurrentDirectory(dos, lists);
  EXPECT_EQ(Filled(lists.directories), (Strings{"GAMES"}));
  EXPECT_EQ(Filled(lists.files), (Strings{"ROOT.COM"}));
}

TEST(FinderScan, NamesBeyondTheSlotsAreLeftOut) {
  TempDir c;
  // "\" and ".." take the first two directory slots, so D01 lands at index 2 and D62 at index 63.
  // D63 to D70 find no slot. Files have no such leading entries, so F250 is at index 249.
  for (int i = 1; i <= 70; ++i) c.MakeDir(Numbered("MANY/D%02d", i));
  for (int i = 1; i <= 255; ++i) c.Write(Numbered("MANY/F%03d.EXE", i), "");
  c.Write("MANY/LAST.BAT", "");
  pc::Dos dos;
  ASSERT_TRUE(dos.Mount({'C', c.path()}));
  ASSERT_TRUE(dos.ChangeDirectory("\\MANY"));
  FinderLists lists;
  lumiroad::ScanCurrentDirectory(dos, lists);
  EXPECT_EQ(lists.directories[63], "D62");
  EXPECT_EQ(lists.files[249], "F250.EXE");
}

TEST(FinderScan, ResultHasOneBackslash) {
  // A root path already ends in a backslash and gets no second one; other directories get one
  // added. With an empty name the directory comes back with its trailing backslash, which is what
  // OK gives when no file is selected.
  EXPECT_EQ(lumiroad::FinderResult("C:\\", "GAME.EXE"), "C:\\GAME.EXE");
  EXPECT_EQ(lumiroad::FinderResult("C:\\SPIELE\\DOOM", "DOOM.EXE"), "C:\\SPIELE\\DOOM\\DOOM.EXE");
  EXPECT_EQ(lumiroad::FinderResult("C:\\MAPS", ""), "C:\\MAPS\\");
}

TEST(Finder, BrowsesIntoDirectoriesAndReturnsToTheStartDirectory) {
  LauncherFixture f;
  f.drive.Write("SPIELE/DOOM/DOOM.EXE", "");
  f.drive.Write("SPIELE/DOOM/SETUP.BAT", "");
  // C:\ lists GRAPH, MAPS, SPIELE, TEMPORY; C:\SPIELE lists \, .., DOOM.
  std::vector<std::uint8_t> before(f.pc->vga.Pixels(), f.pc->vga.Pixels() + 640 * 480);
  // Row 2 is SPIELE in the root and then DOOM inside SPIELE, so the same click twice goes down two
  // levels. There DOOM.EXE is file row 0 and SETUP.BAT row 1.
  std::string script = "key Esc\nwait 3000\n" + Click(kDirectoryRowX, FileRow(2)) +
                       Click(kDirectoryRowX, FileRow(2)) + Click(kFileRowX, FileRow(1)) + kOk;
  EXPECT_EQ(RunFinder(f, script), "C:\\SPIELE\\DOOM\\SETUP.BAT") << "Esc does not close the finder";
  EXPECT_EQ(f.pc->dos.CurrentDirectory(), "C:\\");
  EXPECT_EQ(f.l().colours.PaletteDimLevel, 0);
  // Compares the whole window area, edges included, with the copy taken before the run. It has to
  // be a copy, because the finder draws into the same pixel memory.
  for (int y = 148; y <= 351; ++y)
    for (int x = 180; x <= 460; ++x) ASSERT_EQ(f.Pixel(x, y), before[y * 640 + x]) << x << "," << y;
  EXPECT_TRUE(f.drive.Exists("TEMPORY/SEARCH.TMP"));

  // Started in a subdirectory and closed by "x" from the root of another drive: nothing is returned,
  // and the start drive and directory are current again.
  TempDir d;
  d.Write("GAME.EXE", "");
  ASSERT_TRUE(f.pc->dos.Mount({'D', d.path()}));
  ASSERT_TRUE(f.pc->dos.ChangeDirectory("\\SPIELE"));
  // Row 0 in C:\SPIELE is "\", so this leaves the start directory on C: before it moves on to D:.
  // Both the drive and the directory of C: therefore have to be put back.
  EXPECT_EQ(RunFinder(f, Click(kDirectoryRowX, FileRow(0)) + Click(kNextDriveX, kDriveRowY) + kClose), "");
  EXPECT_EQ(f.pc->dos.CurrentDrive(), 'C');
  EXPECT_EQ(f.pc->dos.CurrentDirectory(), "C:\\SPIELE");
}

TEST(Finder, OkInARootAndInADirectoryWithoutProgramFiles) {
  struct Case {
    std::string script;
    std::string result;
  };
  const Case cases[] = {
      {kOk, "C:\\GAME.EXE"},                                    // GAME.EXE sorts before LUMIROAD.EXE
      {Click(kDirectoryRowX, FileRow(1)) + kOk, "C:\\MAPS\\"},  // nothing selected
      {Click(kDirectoryRowX, FileRow(1)) + Click(kDirectoryRowX, FileRow(0)) + kOk, "C:\\GAME.EXE"},  // "\"
  };
  // Each case gets a fresh fixture, so the drive, directory and lists left by one cannot help the
  // next. The first and third click no file, which shows that the first file is already selected
  // after a scan.
  for (const Case& c : cases) {
    LauncherFixture f;
    f.drive.Write("GAME.EXE", "");
    EXPECT_EQ(RunFinder(f, c.script), c.result);
  }
}

// Tops count from 1, and an arrow click on the file bar moves five rows: three down and one up
// give top 11, whose row 4 is F015. A thumb drag of 10 pixels on the file bar gives 1 + 10 * 5 =
// 51. On the directory bar 5 pixels give 1 + 5 * 2 = 11, and slot 11 is D09 because "\" and ".."
// come first. The long drags and many clicks overshoot to reach the stops.
TEST(Finder, ScrollRangesDoNotDependOnTheNames) {
  struct Case {
    const char* what;
    std::string script;
    std::string result;
  };
  // C:\X holds 250 files F001.EXE.. and 70 directories D01..; the directory slots are \, .., D01..D62.
  const Case cases[] = {
      {"file down stops at top 245", Clicks(kFileBarX, kDownY, 52) + Click(kFileRowX, FileRow(0)) + kOk,
       "C:\\X\\F245.EXE"},
      {"file up after down",
       Clicks(kFileBarX, kDownY, 3) + Click(kFileBarX, kUpY) + Click(kFileRowX, FileRow(4)) + kOk,
       "C:\\X\\F015.EXE"},
      {"file thumb: five rows a pixel", Drag(kFileBarX, 235, 10) + Click(kFileRowX, FileRow(0)) + kOk,
       "C:\\X\\F051.EXE"},
      {"file thumb stops at 245", Drag(kFileBarX, 235, 200) + Click(kFileRowX, FileRow(0)) + kOk,
       "C:\\X\\F245.EXE"},
      {"directory down stops at top 59",
       Clicks(kDirectoryBarX, kDownY, 14) + Click(kDirectoryRowX, FileRow(0)) + kOk, "C:\\X\\D57\\"},
      {"directory thumb: two rows a pixel",
       Drag(kDirectoryBarX, 240, 5) + Click(kDirectoryRowX, FileRow(0)) + kOk, "C:\\X\\D09\\"},
      {"directory thumb reaches 60", Drag(kDirectoryBarX, 240, 100) + Click(kDirectoryRowX, FileRow(0)) + kOk,
       "C:\\X\\D58\\"},
      {"the last directory row is slot 64",
       Drag(kDirectoryBarX, 240, 100) + Click(kDirectoryRowX, FileRow(4)) + kOk, "C:\\X\\D62\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherFixture f;
    for (int i = 1; i <= 250; ++i) f.drive.Write(Numbered("X/F%03d.EXE", i), "");
    for (int i = 1; i <= 70; ++i) f.drive.MakeDir(Numbered("X/D%02d", i));
    // Starting in X spares the scripts the clicks to get there, so the first click already meets
    // the long lists at their tops.
    ASSERT_TRUE(f.pc->dos.ChangeDirectory("\\X"));
    EXPECT_EQ(RunFinder(f, c.script), c.result);
  }
}

TEST(Finder, DriveArrowsStopAtAAndZAndSkipMissingDrives) {
  struct Case {
    char start;
    std::string script;
    std::string result;
  };
  // An arrow tries just the neighbouring letter. From A: with no B: the finder stays on A:,
  // although C: is there; it does not jump ahead to the next drive that exists.
  const Case cases[] = {
      {'A', Click(kPreviousDriveX, kDriveRowY) + kOk, "A:\\A.EXE"},
      {'A', Click(kNextDriveX, kDriveRowY) + kOk, "A:\\A.EXE"},  // no B:
      {'Z', Click(kNextDriveX, kDriveRowY) + kOk, "Z:\\Z.EXE"},
      {'Z', Click(kPreviousDriveX, kDriveRowY) + kOk, "Z:\\Z.EXE"},  // no Y:
      {'C', Click(kPreviousDriveX, kDriveRowY) + kOk, "B:\\B.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    LauncherFixture f;
    TempDir a, b, z;
    a.Write("A.EXE", "");
    b.Write("B.EXE", "");
    z.Write("Z.EXE", "");
    ASSERT_TRUE(f.pc->dos.Mount({'A', a.path()}));
    ASSERT_TRUE(f.pc->dos.Mount({'Z', z.path()}));
    // B: is mounted for the C case alone, because the second A case relies on it being absent.
    if (c.start == 'C') {
      ASSERT_TRUE(f.pc->dos.Mount({'B', b.path()}));
    }
    // The braces build a two-character string such as "A:", which makes that drive current without
    // naming a directory.
    ASSERT_TRUE(f.pc->dos.ChangeDirectory(std::string{c.start, ':'}));
    EXPECT_EQ(RunFinder(f, c.script), c.result);
    EXPECT_EQ(f.pc->dos.CurrentDrive(), c.start);
  }
}

TEST(Finder, DriveDialogChangesDriveOnlyWhenConfirmedWithADrive) {
  struct Case {
    const char* keys;
    std::string result;
  };
  // One step down first, so that a new scan (which puts the lists back to their tops) would show.
  const Case cases[] = {
      {"key Esc", "C:\\X\\F06.EXE"},
      {"type Q\nkey Enter", "C:\\X\\F06.EXE"},  // no drive Q:
      {"key Enter", "C:\\X\\F06.EXE"},          // nothing typed
      {"type d\nkey Enter", "D:\\GAME.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LauncherFixture f;
    TempDir d;
    d.Write("GAME.EXE", "");
    ASSERT_TRUE(f.pc->dos.Mount({'D', d.path()}));
    for (int i = 1; i <= 10; ++i) f.drive.Write(Numbered("X/F%02d.EXE", i), "");
    ASSERT_TRUE(f.pc->dos.ChangeDirectory("\\X"));
    // The order matters: scroll first, then open the drive dialog, answer it, and pick row 0. With
    // the lists untouched row 0 is F06, after a new scan of X it would be F01, and on D: it is
    // GAME.EXE.
    std::string script = Click(kFileBarX, kDownY) + Click(kDriveX, kDriveRowY) + std::string(c.keys) +
                         "\nwait 3000\n" + Click(kFileRowX, FileRow(0)) + kOk;
    EXPECT_EQ(RunFinder(f, script), c.result);
    // Holds for the D: case too: the drive chosen in the dialog lasts only while the finder is
    // open.
    EXPECT_EQ(f.pc->dos.CurrentDirectory(), "C:\\X");
  }
}

TEST(Finder, FillsTheFieldOfTheDialogThatOpenedIt) {
  LauncherFixture f;
  f.drive.Write("SPIELE/DOOM.EXE", "");
  const std::string title = "Datei starten", text = "Geben Sie den Namen der Datei ein:";
  constexpr lumiroad::DialogKind kSearchInput{lumiroad::DlgOkCancel, true, true};
  // Must get the same title, text and kind as the RunDialog call below, or the click computed from
  // the rectangle would miss the button.
  const auto r = lumiroad::ComputeDialogRect(title, text, "", kSearchInput);
  const std::string search = Click((r.x1 + r.x2) / 2, r.y2 - 15);
  // OK in the finder only fills the dialog's field; the Enter after it is what confirms the
  // dialog. No file is clicked, as DOOM.EXE is the first in SPIELE and already selected.
  f.SetScript(search + Click(kDirectoryRowX, FileRow(2)) + kOk + "key Enter\nwait 3000\n");
  lumiroad::DialogAnswer answer;
  ASSERT_TRUE(f.Run([&] { answer = lumiroad::RunDialog(f.l(), {title, text, "", kSearchInput}); }));
  EXPECT_TRUE(answer.confirmed);
  EXPECT_EQ(answer.text, "C:\\SPIELE\\DOOM.EXE");
  EXPECT_EQ(f.l().colours.PaletteDimLevel, 0);
}

TEST(Finder, NoRoomRingsTheBellAndReturnsNothing) {
  LauncherFixture f;
  // Takes all but 50000 of the largest free block, which is too little for the finder.
  auto hog = f.pc->heap.Allocate(f.pc->heap.LargestFreeBlock() - 50000);
  ASSERT_TRUE(hog);
  // The empty result shows that the window did not open: an OK click in it would have returned at
  // least a directory with its backslash.
  EXPECT_EQ(RunFinder(f, kOk), "");
  EXPECT_EQ(f.console.str(), "\a");
  EXPECT_EQ(f.l().colours.PaletteDimLevel, 0);
}

TEST(Finder, BrowsesADiscImage) {
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  TempDir t;
  t.Write("tree/SPIELE/Doom Launcher.exe", "");
  t.Write("tree/SPIELE/SETUP.BAT", "");
  t.MakeDir("tree/SPIELE/DATA");
  // The image is written beside the tree and not inside it, so it does not become part of its own
  // contents.
  ASSERT_TRUE(support::MakeDiscImage(t.path() / "tree", t.path() / "cd.iso"));
  pc::Dos dos;
  ASSERT_TRUE(dos.Mount({'D', t.path() / "cd.iso", true}));
  // A path with a drive letter changes the drive as well, so the scan below reads D:.
  ASSERT_TRUE(dos.ChangeDirectory("D:\\SPIELE"));
  FinderLists lists;
  lumiroad::ScanCurrentDirectory(dos, lists);
  EXPECT_EQ(Filled(lists.directories), (Strings{"\\", "..", "DATA"}));
  // The long name appears in capitals, with the space turned into an underscore and the base cut
  // to eight characters. The extension is still recognised, so it sorts among the EXE files ahead
  // of the BAT.
  EXPECT_EQ(Filled(lists.files), (Strings{"DOOM_LAU.EXE", "SETUP.BAT"}));  // its ISO 9660 name
}

}  // namespace

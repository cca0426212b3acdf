// lumiroad scan and lumiroad log: catalogues from media, and the run report.
#include "app/scan.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/log_report.h"
#include "catalogue/entry_lines.h"
#include "catalogue/map_file.h"
#include "machine/host_process.h"
#include "tests/support/harness.h"

namespace {

using app::ChooseMainProgram;
using app::ProgramFile;

// Builds the least of a header that tells the kinds apart. A plain DOS program has only the MZ
// signature. The others set the relocation table offset at 0x18 to 0x40, the mark of a newer
// format, and the offset at 0x3C to 0x80, where the second signature stands.
std::string Executable(const std::string& kind) {
  std::string h(0x200, '\0');
  h[0] = 'M';
  h[1] = 'Z';
  if (kind == "DOS") return h;
  h[0x18] = 0x40;
  h[0x3C] = static_cast<char>(0x80);
  // The explicit length keeps the two NUL bytes, at which a conversion from the bare literal would
  // stop.
  if (kind == "PE") h.replace(0x80, 4, std::string("PE\0\0", 4));
  if (kind == "NE") {
    h.replace(0x80, 2, "NE");
    // The target system byte of an NE header, where 2 means Windows.
    h[0x80 + 0x36] = 2;
  }
  return h;
}

// A program named after its directory wins even when a setup program is larger, and a long
// directory name is compared by its first eight characters, so LONGDIRNAME matches LONGDIRN.EXE.
// When only size can decide, as with A.EXE and B.EXE, the larger one is taken and marked as a
// guess. No files give an empty name, which is not a guess.
TEST(Scan, ChoosesTheMainProgram) {
  struct Case {
    const char* dir;
    std::vector<ProgramFile> files;
    const char* expected;
    bool guess;
  };
  const Case cases[] = {
      {"DOOM", {{"SETUP.EXE", 900}, {"DOOM.EXE", 100}, {"DOOM.BAT", 5}}, "DOOM.EXE", false},
      {"GAME",
       {{"INSTALL.EXE", 900}, {"PLAY.COM", 10}},
       "PLAY.COM",
       false},  // an installer only as last resort
      {"GAME", {{"START.BAT", 9}, {"RUN.COM", 10}}, "RUN.COM", false},
      {"GAME", {{"SETUP.EXE", 9}}, "SETUP.EXE", false},
      {"GAME", {{"A.EXE", 9}, {"B.EXE", 90}}, "B.EXE", true},
      {"LONGDIRNAME", {{"X.EXE", 9}, {"LONGDIRN.EXE", 1}}, "LONGDIRN.EXE", false},
      {"EMPTY", {}, "", false},
  };
  for (const auto& c : cases) {
    auto m = ChooseMainProgram(c.dir, c.files);
    EXPECT_EQ(m.name, c.expected) << c.dir;
    EXPECT_EQ(m.guess, c.guess) << c.dir;
  }
}

TEST(Scan, TellsWindowsExecutablesByTheirHeader) {
  EXPECT_EQ(app::SystemOfExecutable(Executable("DOS")), "DOS");
  EXPECT_EQ(app::SystemOfExecutable(Executable("PE")), "Windows 95");
  EXPECT_EQ(app::SystemOfExecutable(Executable("NE")), "Windows");
  // Contents shorter than a header, down to none at all, must still give an answer, and that is
  // DOS.
  EXPECT_EQ(app::SystemOfExecutable("MZ"), "DOS");
  EXPECT_EQ(app::SystemOfExecutable(""), "DOS");
  EXPECT_EQ(app::SystemOfExecutable("\x7F"
                                    "ELF\x02\x01"),
            "Linux");
  EXPECT_EQ(app::SystemOfExecutable("#!/bin/sh\n"), "Linux");
}

// A map is plain text divided by marker lines, so text from a medium must not bring in control
// characters or a line equal to a marker. The 0x1A, the DOS end-of-file character, turns into a
// space, and blanks at the end are dropped. The second argument is the greatest length.
TEST(Scan, TextFromTheMediumCannotBreakTheMap) {
  EXPECT_EQ(app::SafeMapLine("Ein\x1A"
                             "Spiel\t  ",
                             39),
            "Ein Spiel");
  EXPECT_NE(app::SafeMapLine(std::string(lumiroad::kBatchHeader), 39), lumiroad::kBatchHeader);
  EXPECT_EQ(app::SafeMapLine(std::string(50, 'x'), 39).size(), 39u);
}

TEST(Scan, WizardBatchLines) {
  auto b = lumiroad::WizardBatchLines("D:\\SPIELE\\DOOM\\DOOM.EXE");
  EXPECT_EQ(b[0], "D:");
  EXPECT_EQ(b[1], "CD \\SPIELE\\DOOM");
  EXPECT_EQ(b[2], "CALL DOOM.EXE");
  // In the root the directory part is empty, but its line stays as "CD " with the trailing space,
  // so the CALL line keeps its place.
  auto root = lumiroad::WizardBatchLines("C:\\START.BAT");
  EXPECT_EQ(root[1], "CD ");
  EXPECT_EQ(root[2], "CALL START.BAT");
}

// A medium with one example of each case: a program beside its setup program, a description file,
// a long directory name, a Windows program, a directory without programs and a program in the
// root. The launcher's installation lies in a separate directory, so the maps written there never
// become part of what is scanned.
class ScanMedium : public ::testing::Test {
 protected:
  void SetUp() override {
    medium.Write("SPIELE/DOOM/DOOM.EXE", Executable("DOS"));
    medium.Write("SPIELE/DOOM/SETUP.EXE", Executable("DOS"));
    // The first line becomes the entry's title and the rest its description, without the closing
    // 0x1A.
    medium.Write("SPIELE/DOOM/FILE_ID.DIZ", "Doom Demo\r\nSchiessen im Labyrinth.\r\n\x1A");
    medium.Write("SPIELE/Tetris Clone/tetris.com", "\xB4\x4C\xCD\x21");
    medium.Write("WIN/APP/APP.EXE", Executable("PE"));
    medium.MakeDir("LEER/NICHTS");
    medium.Write("MENU.EXE", Executable("DOS"));
    support::MakeInstallation(launcher);
  }

  // Runs a scan of the medium into the launcher's directory and returns its status. Options that
  // do not parse give 2, with the message in err and out left as it was. Otherwise both strings
  // are replaced, so a string used for several scans holds the text of the last one only.
  int Scan(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
    app::ScanOptions o;
    std::string error;
    args.insert(args.begin(), medium.path().string());
    args.push_back("--launcher");
    args.push_back(launcher.path().string());
    if (!app::ParseScanOptions(args, o, error)) {
      if (err) *err = error;
      return 2;
    }
    std::ostringstream o1, o2;
    int status = app::RunScan(o, o1, o2);
    if (out) *out = o1.str();
    if (err) *err = o2.str();
    return status;
  }

  support::TempDir medium, launcher;
};

TEST_F(ScanMedium, WritesOneEntryPerProgramDirectoryAsTheWizardWould) {
  std::string out, err;
  ASSERT_EQ(Scan({"--map", "cd1", "--title", "Meine CD", "--medium", "Heft 1/96"}, &out, &err), 0) << err;
  const std::string sep = lumiroad::kSeparator;
  std::string expected = support::MapText({
      "Meine CD",
      sep,
      // The medium's own menu program in its root, named after the medium.
      "Heft 1/96",
      "Heft 1/96",
      "",
      "DOS",
      "",
      "D:\\MENU.EXE",
      "----------Beschreibung----------",
      "----------Batch----------",
      "D:",
      // Not "CD ", which would print the directory.
      "CD \\",
      "CALL MENU.EXE",
      sep,
      "Doom Demo",
      "Heft 1/96",
      "",
      "DOS",
      "",
      "D:\\SPIELE\\DOOM\\DOOM.EXE",
      "----------Beschreibung----------",
      "Schiessen im Labyrinth.",
      "----------Batch----------",
      "D:",
      "CD \\SPIELE\\DOOM",
      "CALL DOOM.EXE",
      sep,
      // Without a text, the directory's own name rather than its DOS alias.
      "Tetris Clone",
      "Heft 1/96",
      "",
      "DOS",
      "",
      "D:\\SPIELE\\TETRIS~1\\TETRIS.COM",
      "----------Beschreibung----------",
      "----------Batch----------",
      "D:",
      "CD \\SPIELE\\TETRIS~1",
      "CALL TETRIS.COM",
      sep,
      "APP",
      "Heft 1/96",
      "",
      "Windows 95",
      "",
      "D:\\WIN\\APP\\APP.EXE",
      "----------Beschreibung----------",
      "----------Batch----------",
      "D:",
      "CD \\WIN\\APP",
      // A Windows program without CALL: Wine's command interpreter gets ERRORLEVEL wrong after it.
      "APP.EXE",
      sep,
  });
  EXPECT_EQ(launcher.Read("MAPS/CD1.MAP"), expected);
  EXPECT_NE(out.find("4 entries"), std::string::npos);
  EXPECT_NE(out.find("no program: D:\\LEER\\NICHTS"), std::string::npos) << out;
}

TEST_F(ScanMedium, NeverOverwritesUnlessAskedAndAppendsAfterTheLastSeparator) {
  ASSERT_EQ(Scan({"--map", "CD1"}), 0);
  std::string first = launcher.Read("MAPS/CD1.MAP");
  std::string err;
  EXPECT_EQ(Scan({"--map", "CD1"}, nullptr, &err), 1);
  EXPECT_NE(err.find("exists"), std::string::npos);
  EXPECT_EQ(launcher.Read("MAPS/CD1.MAP"), first);
  // Appending the same medium again adds none of its entries: their check files are in the map.
  std::string out;
  ASSERT_EQ(Scan({"--map", "CD1", "--append"}, &out), 0);
  EXPECT_EQ(launcher.Read("MAPS/CD1.MAP"), first);
  EXPECT_NE(out.find("already in the map: Doom Demo  D:\\SPIELE\\DOOM\\DOOM.EXE"), std::string::npos) << out;
  // A new program on the medium is appended after the last separator.
  medium.Write("NEU/NEU.EXE", Executable("DOS"));
  ASSERT_EQ(Scan({"--map", "CD1", "--append"}, &out), 0);
  std::string appended = launcher.Read("MAPS/CD1.MAP");
  EXPECT_EQ(appended.substr(0, first.size()), first);
  EXPECT_EQ(appended.substr(first.size(), 5), "NEU\r\n");
  EXPECT_NE(out.find("\n1 entry\n"), std::string::npos) << out;
  ASSERT_EQ(Scan({"--map", "CD1", "--force", "--title", "Neu"}), 0);
  EXPECT_EQ(launcher.Read("MAPS/CD1.MAP").substr(0, 5), "Neu\r\n");
}

// A Linux program named like a DOS one (a script or an ELF file) is catalogued as such and reported.
TEST_F(ScanMedium, CataloguesLinuxProgramsAsLinuxAndSaysSo) {
  medium.Write("LINUX/SETUP/START.EXE", "#!/bin/sh\necho x\n");
  medium.Write("LINUX/ELF/ELF.COM",
               "\x7F"
               "ELF\x02\x01\x01");
  std::string out;
  // The string here takes the error stream: with --dry-run the list of programs goes there,
  // because standard output carries the text of the map.
  ASSERT_EQ(Scan({"--map", "CD3", "--dry-run"}, nullptr, &out), 0);
  EXPECT_NE(out.find("D:\\LINUX\\SETUP\\START.EXE  (Linux)"), std::string::npos) << out;
  EXPECT_NE(out.find("D:\\LINUX\\ELF\\ELF.COM  (Linux)"), std::string::npos) << out;
  EXPECT_NE(out.find("D:\\SPIELE\\TETRIS~1\\TETRIS.COM  (DOS)"), std::string::npos) << out;
  EXPECT_NE(out.find("linux: D:\\LINUX\\SETUP\\START.EXE is a Linux program"), std::string::npos) << out;
}

// A 16-bit Windows program is started without CALL as a 32-bit one is; a DOS program keeps it.
TEST_F(ScanMedium, ASixteenBitWindowsProgramIsStartedWithoutCallToo) {
  medium.Write("WIN/ALT/ALT.EXE", Executable("NE"));
  std::string out;
  ASSERT_EQ(Scan({"--map", "CD4", "--dry-run"}, &out), 0);
  EXPECT_NE(out.find("\nWindows\n"), std::string::npos) << out;
  EXPECT_NE(out.find("CD \\WIN\\ALT\nALT.EXE\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("CALL ALT.EXE"), std::string::npos) << out;
  EXPECT_NE(out.find("CD \\SPIELE\\DOOM\nCALL DOOM.EXE\n"), std::string::npos) << out;
}

TEST_F(ScanMedium, DryRunWritesNothing) {
  std::string out;
  ASSERT_EQ(Scan({"--map", "CD2", "--dry-run"}, &out), 0);
  EXPECT_FALSE(launcher.Exists("MAPS/CD2.MAP"));
  EXPECT_NE(out.find("CALL DOOM.EXE"), std::string::npos);
}

// Doom's three runs last 34:57, 0:30 and 0:10, together 2097 + 30 + 10 = 2137 seconds, which the
// table shows as 0:35:37. An end earlier than its start counts as the next day, and the line that
// is no run is passed over.
TEST(LogReport, AddsUpRunsPerProgramLongestFirst) {
  support::TempDir c;
  std::string log;
  auto line = [](const std::string& name, const char* from, const char* to) {
    return "\xAF" + name + "\xAE von " + from + " bis " + to + "\r\n";
  };
  log += line("Doom", "09:05:03", "09:40:00");
  log += line("Tetris", "23:50:00", "00:20:00");  // past midnight: 30 minutes
  log += line("Doom", "10:00:00", "10:00:30");
  log += "kaputt\r\n";
  // 0x84 is the letter ä in the DOS code page 437; the report writes it as UTF-8.
  log += line("Dig \x84 Dug", "12:00:00", "12:01:00");
  log += line("Doom\xFF", "11:00:00", "11:00:10");  // marked in its map since: the same program
  c.Write("INSPECT.LOG", log);
  // One date for each of the six log lines, the unreadable one included. Only the first is before
  // the --since day used below, so Doom loses its longest run, keeps 30 + 10 = 40 seconds and
  // moves to the last place.
  c.Write(app::kLogDatesFile, "2026-12-01\n2026-12-20\n2026-12-21\n2026-12-21\n2026-12-22\n2026-12-22\n");
  auto run = [&](std::vector<std::string> args) {
    app::LogOptions o;
    std::string error;
    args.push_back("--launcher");
    args.push_back(c.path().string());
    EXPECT_TRUE(app::ParseLogOptions(args, o, error)) << error;
    std::ostringstream out, err;
    EXPECT_EQ(app::RunLogReport(o, out, err), 0);
    return out.str();
  };
  EXPECT_EQ(run({"--csv"}), "program,runs,seconds\nDoom,3,2137\nTetris,1,1800\nDig ä Dug,1,60\n");
  EXPECT_EQ(run({"--csv", "--since", "2026-12-20"}),
            "program,runs,seconds\nTetris,1,1800\nDig ä Dug,1,60\nDoom,2,40\n");
  std::string table = run({});
  EXPECT_NE(table.find("0:35:37"), std::string::npos) << table;
  // The columns line up in characters, also after a name with a German letter.
  std::istringstream rows(table);
  for (std::string row; std::getline(rows, row);) {
    std::size_t characters = 0;
    // Counts each byte except UTF-8 continuation bytes, which have the form 10xxxxxx, so the two
    // bytes of ä count as one character.
    for (unsigned char ch : row) characters += (ch & 0xC0) != 0x80;
    EXPECT_EQ(characters, 56u) << row;
  }
}

}  // namespace

namespace {

// LUMIROAD.INI naming a map: the reader skips the first ten lines, whatever they hold.
std::string IniNaming(const std::string& map) {
  std::string s;
  for (int i = 0; i < 10; ++i) s += "\r\n";
  return s + "rGb\r\nRGB\r\n\r\n@Map\r\n" + map + "\r\n1\r\n1\r\n1\r\n\r\n@End";
}

// Takes a map from the scan to a launched program: the demo medium is scanned, LUMIROAD.INI names
// the new map, and the launcher then runs with the same directory as drive D. The letter must be D
// because the check files and batch lines in the map begin with it.
TEST(ScanDemo, TheLauncherOpensListsAndLaunchesFromAScannedMap) {
  support::TempDir c;
  support::MakeInstallation(c);
  // LogRun adds to an existing log but never makes one, so without this empty file the run would
  // leave no trace to check.
  c.Write("INSPECT.LOG", "");
  app::ScanOptions o;
  std::string error;
  ASSERT_TRUE(app::ParseScanOptions(
      {std::string(LUMIROAD_SOURCE_DIR) + "/demo/D", "--map", "DEMOCD", "--launcher", c.path().string()}, o,
      error))
      << error;
  std::ostringstream out, err;
  ASSERT_EQ(app::RunScan(o, out, err), 0) << err.str();
  c.Write("LUMIROAD.INI", IniNaming("DEMOCD"));

  support::RunOptions run;
  pc::DriveMapping d;
  d.letter = 'D';
  d.hostRoot = std::string(LUMIROAD_SOURCE_DIR) + "/demo/D";
  d.cdrom = true;
  run.extraDrives.push_back(d);
  // Close the credits, start the first entry, and close the log page the launcher shows on its return.
  run.script = "key Esc\nwait 1000\nshot list.png\nclick 20 470\nwait 2000\nkey Enter\nwait 1000\n";
  auto r = support::RunMachine(c, run);
  EXPECT_EQ(r.status, 0);
  // The list shows the scanned entries (the first row is not empty) and the first one ran.
  auto shot = support::ReadShot(c.path() / "list.png");
  int text = 0;
  for (int x = 25; x < 300; ++x)
    for (int y = 43; y < 57; ++y) text += shot.At(x, y) == 35 + 52 + 21;  // caption colour of selected row 1
  // The box covers the caption area of the first row. Asking for more than 20 matching pixels
  // means real text and not a few stray dots.
  EXPECT_GT(text, 20);
  EXPECT_NE(r.console.find("(Demo-Programm)"), std::string::npos) << r.console;
  std::string log = c.Read("INSPECT.LOG");
  EXPECT_EQ(log.substr(0, 1), "\xAF");
  // The script waits one second before the click that starts the program, hence a start at
  // 12:00:01. The end time is not checked.
  EXPECT_NE(log.find("\xAE von 12:00:01 bis "), std::string::npos) << log;
}

// '%' is a character of DOS names, but a batch line reads a single one as the start of a variable: the
// scanned batch lines double it, the check file keeps it single, and "Start!" starts the program.
TEST(ScanDemo, AProgramNamedWithAPercentSignStartsFromItsScannedEntry) {
  if (!machine::FindInPath("dosbox")) GTEST_SKIP() << "DOSBox is not installed";
  support::TempDir c, medium;
  support::MakeInstallation(c);
  c.Write("INSPECT.LOG", "");
  medium.Write("%SPIEL%/%PATH%.COM", support::DosProgram("HELLO"));
  app::ScanOptions o;
  std::string error;
  ASSERT_TRUE(app::ParseScanOptions(
      {medium.path().string(), "--map", "PROZENT", "--launcher", c.path().string()}, o, error))
      << error;
  std::ostringstream out, err;
  ASSERT_EQ(app::RunScan(o, out, err), 0) << err.str();
  const std::string map = c.Read("MAPS/PROZENT.MAP");
  EXPECT_NE(map.find("\r\nD:\\%SPIEL%\\%PATH%.COM\r\n"), std::string::npos) << map;
  EXPECT_NE(map.find("\r\nD:\r\nCD \\%%SPIEL%%\r\nCALL %%PATH%%.COM\r\n"), std::string::npos) << map;
  c.Write("LUMIROAD.INI", IniNaming("PROZENT"));

  support::RunOptions run;
  pc::DriveMapping d;
  d.letter = 'D';
  d.hostRoot = medium.path();
  d.cdrom = true;
  run.extraDrives.push_back(d);
  run.script = "key Esc\nwait 1000\nclick 20 470\nwait 2000\nkey Enter\nwait 1000\n";
  auto r = support::RunMachine(c, run);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.find("HALLO AUS DOS"), std::string::npos) << r.console;
  EXPECT_NE(c.Read("INSPECT.LOG").find("\xAF%SPIEL%\xAE von "), std::string::npos) << c.Read("INSPECT.LOG");
}

}  // namespace

namespace {

// An image of the same tree gives the same map, but with the image's ISO 9660 names (as MSCDEX and
// DOSBox show them), not the 8.3 aliases of the tree's long names nor its Joliet or Rock Ridge names.
TEST_F(ScanMedium, AnIsoImageGivesTheMapOfItsTreeWithItsIso9660Names) {
  if (std::system("command -v xorriso >/dev/null 2>&1") != 0) GTEST_SKIP() << "xorriso is not installed";
  support::TempDir images;
  std::string iso = (images.path() / "cd.iso").string();
  // The image carries Rock Ridge (-R) and Joliet (-J) names beside the plain ISO 9660 ones, so the
  // scan has all three to choose from. The quotes keep paths with spaces whole.
  std::string command = "xorriso -as mkisofs -quiet -R -J -V LUMICD -o '" + iso + "' '" +
                        medium.path().string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(Scan({"--map", "TREE", "--medium", "Heft 1/96"}), 0);
  app::ScanOptions o;
  std::string error;
  ASSERT_TRUE(app::ParseScanOptions(
      {iso, "--map", "IMAGE", "--medium", "Heft 1/96", "--launcher", launcher.path().string()}, o, error));
  std::ostringstream out, err;
  ASSERT_EQ(app::RunScan(o, out, err), 0) << err.str();
  std::string tree = launcher.Read("MAPS/TREE.MAP");
  // The two maps should differ only in this name: ISO 9660 makes TETRIS_C of "Tetris Clone", with
  // an underscore for the space and a cut at eight characters. The loop ends because the
  // replacement does not contain the text searched for.
  for (std::size_t at; (at = tree.find("TETRIS~1")) != std::string::npos;) tree.replace(at, 8, "TETRIS_C");
  EXPECT_EQ(launcher.Read("MAPS/IMAGE.MAP"), tree);
  // Without --medium, an image's volume label names the medium.
  ASSERT_TRUE(
      app::ParseScanOptions({iso, "--map", "LABEL", "--launcher", launcher.path().string()}, o = {}, error));
  // The options were reset with o = {} in the call above, so that the medium's name from the
  // earlier scan cannot stand in for the label.
  ASSERT_EQ(app::RunScan(o, out, err), 0) << err.str();
  EXPECT_NE(launcher.Read("MAPS/LABEL.MAP").find("\r\nLUMICD\r\n"), std::string::npos);
}

}  // namespace

// The same names on both sides: for a table of fixture trees (host directories and a disc image with
// Joliet and Rock Ridge names), every path the machine's DOS lists opens the same file in DOSBox. A DOS
// program of ours (tests/dos/LISTER.asm) walks the drive in DOSBox, started by the machine as any DOS
// program, and its listing is compared with the one of the machine's DOS. And a scan of such an image
// writes check files and batch lines that the machine finds and DOSBox starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/scan.h"
#include "graphics/mouse_call.h"
#include "graphics/screen_mode.h"
#include "launch/launch.h"
#include "machine/host_process.h"
#include "machine/machine.h"
#include "platform/dos.h"
#include "runlog/run_log.h"
#include "shell/program_main.h"
#include "state/launcher.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using support::TempDir;
using Strings = std::vector<std::string>;

// One line per entry as LISTER writes them: "PATH\" for a directory, "PATH SIZE BYTES" for a file (its
// size and first 8 bytes in hex), "PATH -" for a file that does not open.
std::string FileLine(const std::string& path, std::uint32_t size, const std::string& head) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(size));
  std::string line = path + " " + hex + " ";
  for (unsigned char c : head) {
    std::snprintf(hex, sizeof hex, "%02X", c);
    line += hex;
  }
  return line;
}

// The machine's own listing of a directory tree, in LISTER's form.
void ListTree(const pc::Dos& dos, const std::string& dir, Strings& lines) {
  pc::SearchRec rec;
  for (bool ok = dos.FindFirst(dir + "*.*", pc::kAttrDirectory, rec); ok; ok = dos.FindNext(rec)) {
    const pc::DirEntry e = rec.entry;
    if (e.name == "." || e.name == "..") continue;
    const std::string path = dir + e.name;
    if (e.attributes & pc::kAttrDirectory) {
      lines.push_back(path + "\\");
      ListTree(dos, path + "\\", lines);
      continue;
    }
    pc::BinaryFile f(const_cast<pc::Dos&>(dos), path);
    if (!f.Reset(1, pc::BinaryFile::Mode::Read)) {
      lines.push_back(path + " -");
      continue;
    }
    char head[8];
    std::size_t n = f.BlockRead(head, sizeof head);
    lines.push_back(FileLine(path, e.size, std::string(head, n)));
  }
}

Strings Sorted(Strings lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The machine on C: (with LISTER.COM) and D: (the fixture); what it types is run, DOSBox headless.
std::string RunMachine(const TempDir& c, const pc::DriveMapping& d, const std::string& command) {
  std::ostringstream console;
  pc::headless::HeadlessBackend backend({}, 9 * 3600 * 1000, console, c.path());
  pc::Pc p(backend, pc::PcConfig{});
  EXPECT_TRUE(p.dos.Mount({'C', c.path()}));
  EXPECT_TRUE(p.dos.Mount(d));
  machine::MachineConfig config;
  config.command = command;
  config.dosbox.headless = true;
  config.dosbox.userConfig = std::filesystem::path();
  machine::Machine m(p, config);
  m.Run();
  return console.str();
}

// DOSBox's listing of drive D:, made by LISTER through the machine.
Strings DosBoxListing(const pc::DriveMapping& d) {
  TempDir c;
  c.Write("LISTER.COM", support::DosProgram("LISTER"));
  std::string console = RunMachine(c, d, "LISTER.COM D:\\ C:\\LIST.TXT");
  EXPECT_TRUE(c.Exists("LIST.TXT")) << console;
  Strings lines;
  std::istringstream in(c.Exists("LIST.TXT") ? c.Read("LIST.TXT") : "");
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Why DOSBox may list more than the machine offers: a file it cannot open, a hidden host file (their
// contents here begin with '.'), a directory whose path DOSBox's paths refuse (longer than 78 below the
// root, or a name with a byte above 7Fh, a blank, a second dot: DOSBox lists it but cannot enter it).
bool OnlyDosBoxReaches(const std::string& line) {
  if (line.size() > 2 && line.compare(line.size() - 2, 2, " -") == 0) return true;
  if (line.back() == '\\') {
    std::string name = line.substr(0, line.size() - 1);
    name = name.substr(name.rfind('\\') + 1);
    return line.size() - 4 > 78 || std::count(name.begin(), name.end(), '.') > 1 ||
           std::any_of(name.begin(), name.end(), [](char ch) { return (ch & 0x80) != 0 || ch == ' '; });
  }
  std::size_t bytes = line.rfind(' ');
  return line.compare(bytes + 1, 2, "2E") == 0;
}

TEST(DosNamesTable, EveryPathTheMachineListsOpensTheSameFileInDosBox) {
  if (!machine::FindInPath("dosbox")) GTEST_SKIP() << "DOSBox is not installed";
  struct Row {
    const char* shape;
    Strings files;  // host paths below the fixture's root; each file holds a number and its path
    std::optional<support::ImageNames> image;  // the tree as a disc image of that kind
    std::size_t offered;                       // how many paths the machine lists
  };
  const Row rows[] = {
      {"long names sharing a prefix",
       {"Program Version 1.exe", "Program Version 2.exe", "Program Version 3.exe", "Program Version 4.exe",
        "Program Version 5.exe", "Program Version 6.exe", "Program Version 7.exe", "Program Version 8.exe",
        "Program Version 9.exe", "Program Version 10.exe", "Program Version 11.exe", "PROGRAMMIERUNG.DOC",
        "Programm Setup/Setup Program.exe", "progr~10.exe", "PROGRA~1.EXE"},
       std::nullopt,
       15},  // DOSBox numbers one long name PROGR~10.EXE too, and opens the other file by it
      {"mixed case",
       {"readme.txt", "README.TXT", "ReadMe.txt", "Game.Exe", "toolongname.", "TOOLONGNAME", "file.", "FILE",
        "Sub/inner.TXT"},
       std::nullopt,
       10},
      {"umlauts",
       {"Müll.txt", "Verzeichnis Müll/X.TXT", "Ärger/INNEN.TXT", "Größe über.dat", "plain.txt"},
       std::nullopt,
       3},
      {"blanks",
       {"a b", "ab", " lead.txt", "Sub Dir/Inner File.txt", "data file.dat.bak", "x y z.t x t"},
       std::nullopt,
       7},
      {"hidden files", {".hidden", ".hiddenfile", "hidden file", "HIDDEN~1", "hidden"}, std::nullopt, 3},
      {"a deep tree, its paths at DOSBox's length limit",
       {"A1234567/B1234567/C1234567/D1234567/E1234567/F1234567/G1234567/H1234567/X.TXT",
        "A1234567/B1234567/C1234567/D1234567/E1234567/F1234567/G1234567/H1234567/ABCDEF",
        "A1234567/B1234567/C1234567/D1234567/E1234567/F1234567/G1234567/H1234567/ABCDEFG",
        "A1234567/B1234567/C1234567/D1234567/E1234567/F1234567/G1234567/H1234567/I1234567/Y.TXT"},
       std::nullopt,
       10},
      {"disc image with Joliet and Rock Ridge names",
       {"Long Directory Name/Mixed Case File.txt", "Long Directory Name/readme", "Game.exe", "Müll.txt",
        ".hidden", "Deep/er/and deeper/file.with.dots.txt", "README.TXT"},
       support::ImageNames::RockRidgeJoliet,
       11},
      {"disc image with long ISO 9660 names",
       {"verylongfilename.text", "Mixed.Case.Name.txt", "Long Directory Name/short.c", "readme",
        "Dir.With.Dots/A.TXT"},
       support::ImageNames::LongIso,
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shape);
    TempDir t;
    for (std::size_t i = 0; i < row.files.size(); ++i) {
      const std::string& file = row.files[i];
      const bool hidden = file[file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1] == '.';
      t.Write("tree/" + file, (hidden ? "." : std::to_string(10 + i)) + file);
    }
    pc::DriveMapping d;
    d.letter = 'D';
    d.hostRoot = t.path() / "tree";
    if (row.image) {
      ASSERT_TRUE(support::HaveXorriso());
      ASSERT_TRUE(support::MakeDiscImage(t.path() / "tree", t.path() / "cd.iso", *row.image));
      d.hostRoot = t.path() / "cd.iso";
      d.cdrom = true;
    }
    pc::Dos dos;
    ASSERT_TRUE(dos.Mount(d));
    Strings machine;
    ListTree(dos, "D:\\", machine);
    machine = Sorted(machine);
    EXPECT_EQ(machine.size(), row.offered);

    const Strings dosbox = Sorted(DosBoxListing(d));
    Strings missing, unexplained;
    std::set_difference(machine.begin(), machine.end(), dosbox.begin(), dosbox.end(),
                        std::back_inserter(missing));
    for (const std::string& line : dosbox)
      if (!std::binary_search(machine.begin(), machine.end(), line) && !OnlyDosBoxReaches(line))
        unexplained.push_back(line);
    EXPECT_EQ(missing, Strings{}) << "listed by the machine, not so in DOSBox";
    EXPECT_EQ(unexplained, Strings{}) << "reached in DOSBox only";
  }
}

// A scan of an image with Joliet and Rock Ridge names names its ISO 9660 names in the check file and the
// batch lines; the launcher's check finds the file, and the launch runs the program in DOSBox.
TEST(DosNamesTable, AScanOfAnImageWritesCheckFilesThatTheLauncherStarts) {
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  TempDir t, c;
  t.Write("tree/Long Game Name/Play The Game.com", support::DosProgram("HELLO"));
  ASSERT_TRUE(support::MakeDiscImage(t.path() / "tree", t.path() / "cd.iso"));
  support::MakeInstallation(c);
  app::ScanOptions o;
  std::string error;
  ASSERT_TRUE(app::ParseScanOptions(
      {(t.path() / "cd.iso").string(), "--map", "CD", "--medium", "CD", "--launcher", c.path().string()}, o,
      error))
      << error;
  std::ostringstream out, err;
  ASSERT_EQ(app::RunScan(o, out, err), 0) << err.str();
  const std::string map = c.Read("MAPS/CD.MAP");
  const std::string check = "D:\\LONG_GAM\\PLAY_THE.COM";
  const std::string batch = "D:\r\nCD \\LONG_GAM\r\nCALL PLAY_THE.COM\r\n";
  EXPECT_NE(map.find("\r\n" + check + "\r\n"), std::string::npos) << map;
  ASSERT_NE(map.find("----------Batch----------\r\n" + batch), std::string::npos) << map;

  pc::DriveMapping d;
  d.letter = 'D';
  d.hostRoot = t.path() / "cd.iso";
  d.cdrom = true;
  pc::Dos dos;
  ASSERT_TRUE(dos.Mount(d));
  pc::TextFile file(dos, check);
  EXPECT_TRUE(file.Reset()) << "the launcher's check";

  // The entry launched: the launcher checks the file, writes RUN.BAT and comes back after DOSBox ran it.
  if (!machine::FindInPath("dosbox")) GTEST_SKIP() << "DOSBox is not installed";
  c.Write("INSPECT.LOG", "");
  std::ostringstream console;
  std::vector<pc::headless::ScriptEvent> events;
  pc::headless::ScriptError scriptError;
  ASSERT_TRUE(pc::headless::ParseScript("wait 3600000\n", events, scriptError));  // time for the dialogs
  pc::headless::HeadlessBackend backend(std::move(events), 9 * 3600 * 1000, console, c.path());
  pc::Pc p(backend, pc::PcConfig{});
  ASSERT_TRUE(p.dos.Mount({'C', c.path()}));
  ASSERT_TRUE(p.dos.Mount(d));
  machine::MachineConfig config;
  config.dosbox.headless = true;
  config.dosbox.userConfig = std::filesystem::path();
  int starts = 0;
  config.launcher = [&](pc::Pc& pc) {
    ++starts;
    lumiroad::Launcher l(pc);
    lumiroad::InstallLauncherHooks(l);
    lumiroad::StartGraphics(l);
    lumiroad::MouseCall(l, lumiroad::MouseService::Reset);
    lumiroad::MouseCall(l, lumiroad::MouseService::Show);
    lumiroad::LogRun(l);
    if (starts == 1) {
      auto& cat = l.catalogue;
      cat.SelectedRow = 1;
      cat.RowNames[1] = "Spiel";
      cat.System = "DOS";
      cat.Pruefdatei = check;
      cat.Batch[1] = "D:";
      cat.Batch[2] = "CD \\LONG_GAM";
      cat.Batch[3] = "CALL PLAY_THE.COM";
      lumiroad::LaunchEntry(l);
    }
    pc.graph.CloseGraph();
    pc.EndProgram(0);
  };
  machine::Machine m(p, config);
  m.Run();
  EXPECT_EQ(starts, 2) << console.str();  // the launcher came back (and shows the run log's last page)
  EXPECT_NE(console.str().find("HALLO AUS DOS\r\n"), std::string::npos) << console.str();
  EXPECT_NE(c.Read("INSPECT.LOG").find("Spiel"), std::string::npos);
}

}  // namespace

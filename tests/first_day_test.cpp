// A new user's first day with a shelf of discs: `scan --all` before the launcher ever ran, map names
// that read as the labels, the first screen on the shelf, entries named by their long names, and a
// folder that is no installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/scan.h"
#include "catalogue/map_file.h"
#include "platform/cp437.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"
#include "tests/support/run_binary.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The map the launcher opens at its start: line 15 of LUMIROAD.INI.
std::string StartMap(const fs::path& ini) {
  std::istringstream in(ReadText(ini));
  std::string line;
  for (int i = 0; i < 15 && std::getline(in, line); ++i) {
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A disc with one program directory SPIEL\SPIEL.BAT, labelled `label`.
bool MakeDisc(const fs::path& image, const std::string& label) {
  support::TempDir tree;
  tree.Write("SPIEL/SPIEL.BAT", "@ECHO " + label + "\r\n");
  // Discs of one label differ in their size, so that they are not one disc to the index.
  tree.Write("SPIEL/DATA.DAT",
             std::string(4096 * static_cast<std::size_t>(image.stem().string()[0] - 'a' + 1), 'x'));
  fs::create_directories(image.parent_path());
  return support::MakeDiscImage(tree.path(), image, support::ImageNames::Plain, label);
}

std::string ScanAll(const fs::path& shelf, const fs::path& launcher, int& status) {
  app::ScanOptions o;
  std::string error;
  EXPECT_TRUE(app::ParseScanOptions({shelf.string(), "--all", "--launcher", launcher.string()}, o, error));
  std::ostringstream out, err;
  status = app::RunScan(o, out, err);
  return out.str() + err.str();
}

TEST(FirstDay, ScanAllOnAFreshAccountMakesTheInstallationAndTheFirstScreenIsTheShelf) {
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  support::TempDir home, cds;
  // Two discs labelled alike (one in a subfolder), and one labelled like a map of the demo.
  ASSERT_TRUE(MakeDisc(cds.path() / "a.iso", "SPIELE"));
  ASSERT_TRUE(MakeDisc(cds.path() / "alt" / "b.iso", "SPIELE"));
  ASSERT_TRUE(MakeDisc(cds.path() / "c.iso", "PCPL9607"));
  const std::vector<std::string> env = {"HOME=" + home.path().string(), "XDG_DATA_HOME=", "XDG_CONFIG_HOME="};
  const fs::path out = home.path() / "out.txt";
  auto r = support::RunBinary({"scan", cds.path().string(), "--all"}, home.path(), 0, {}, env, {out});
  ASSERT_EQ(r.status, 0) << ReadText(out);
  const fs::path c = home.path() / ".local/share/lumiroad/C";
  // The installation is the one the first start makes: the demo's maps are there too.
  EXPECT_TRUE(fs::exists(c / "MAPS" / "DEMO.MAP"));
  EXPECT_TRUE(fs::exists(home.path() / ".local/share/lumiroad/D"));
  // Each name starts with its label; the demo's PCPL9607 stays the demo's.
  EXPECT_NE(ReadText(c / "MAPS" / "SPIELE.MAP").find("D:\\SPIEL\\SPIEL.BAT"), std::string::npos);
  EXPECT_NE(ReadText(c / "MAPS" / "SPIELE~2.MAP").find("D:\\SPIEL\\SPIEL.BAT"), std::string::npos);
  EXPECT_NE(ReadText(c / "MAPS" / "PCPL96~2.MAP").find("PCPL9607"), std::string::npos);
  EXPECT_EQ(ReadText(c / "MAPS" / "PCPL9607.MAP"),
            ReadText(fs::path(LUMIROAD_SOURCE_DIR) / "demo/C/MAPS/PCPL9607.MAP"));
  EXPECT_EQ(StartMap(c / "LUMIROAD.INI"), "SPIELE") << ReadText(out);

  // The launcher's first start opens the shelf's map (and keeps it open at its end).
  home.Write("s.txt", "key Esc\nwait 1000\nkey Alt+X\n");
  r = support::RunBinary({"--headless", "--script", (home.path() / "s.txt").string()}, home.path(), 0, {},
                         env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(StartMap(c / "LUMIROAD.INI"), "SPIELE");

  // `maps` shows each name beside its disc's label.
  r = support::RunBinary({"maps"}, home.path(), 0, {}, env, {out});
  const std::string maps = ReadText(out);
  EXPECT_NE(maps.find("SPIELE~2"), std::string::npos) << maps;
  EXPECT_NE(maps.find("[SPIELE: b.iso]"), std::string::npos) << maps;
  EXPECT_NE(maps.find("[PCPL9607: c.iso]"), std::string::npos) << maps;

  // A map of the user's own at the start stays the first screen when more discs come.
  home.Write(".local/share/lumiroad/C/MAPS/MEINE.MAP", support::MapText({"Meine", lumiroad::kSeparator}));
  std::string ini = ReadText(c / "LUMIROAD.INI");
  ini.replace(ini.find("\r\nSPIELE\r\n"), 10, "\r\nMEINE\r\n");
  home.Write(".local/share/lumiroad/C/LUMIROAD.INI", ini);
  ASSERT_TRUE(MakeDisc(cds.path() / "d.iso", "NEU"));
  r = support::RunBinary({"scan", cds.path().string(), "--all"}, home.path(), 0, {}, env, {out});
  ASSERT_EQ(r.status, 0) << ReadText(out);
  EXPECT_TRUE(fs::exists(c / "MAPS" / "NEU.MAP"));
  EXPECT_EQ(StartMap(c / "LUMIROAD.INI"), "MEINE");
}

TEST(FirstDay, ScanIntoAFolderThatIsNoInstallationSaysSoOnceAndWritesNothing) {
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  support::TempDir cds, empty;
  ASSERT_TRUE(MakeDisc(cds.path() / "a.iso", "EINS"));
  ASSERT_TRUE(MakeDisc(cds.path() / "b.iso", "ZWEI"));
  int status = 0;
  const std::string text = ScanAll(cds.path(), empty.path(), status);
  EXPECT_EQ(status, 2);
  const std::string said = "is no launcher installation";
  ASSERT_NE(text.find(said), std::string::npos) << text;
  EXPECT_EQ(text.find(said), text.rfind(said)) << text;
  EXPECT_EQ(text.find("[1/2]"), std::string::npos) << text;
  EXPECT_TRUE(fs::is_empty(empty.path()));
}

// An entry is named by its FILE_ID.DIZ, else by its directory's long name (the host's, Joliet's or
// Rock Ridge's, cut to the field's 36 characters), and only without one by its ISO 9660 name.
TEST(FirstDay, EntriesAreNamedByTheDizElseTheLongNameElseTheIso9660Name) {
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  support::TempDir tree, images;
  tree.Write("Long Flight Simulator Demo/FLIGHT.EXE", "MZ");
  tree.Write("Spiele/R\xC3\xA4tsel Sammlung/RAETSEL.EXE", "MZ");  // a directory of directories on the way
  tree.Write("Doom/DOOM.EXE", "MZ");
  tree.Write("Doom/FILE_ID.DIZ", "Doom Demo 1.9\r\nSchiessen.\r\n");
  tree.Write("A Very Long Directory Name Of Forty Chars/X.EXE", "MZ");
  struct Case {
    const char* what;
    std::string options;  // xorriso's; empty: the host tree itself
    std::vector<std::string> names;
  };
  const std::vector<std::string> longNames = {"A Very Long Directory Name Of Forty", "Doom Demo 1.9",
                                              "Long Flight Simulator Demo", "R\x84tsel Sammlung"};
  const Case cases[] = {
      // DOS reaches no host name with an umlaut.
      {"the host tree", "", {longNames[0], longNames[1], longNames[2]}},
      {"Rock Ridge and Joliet", "-R -J", longNames},
      {"Joliet only", "-J", longNames},
      {"Rock Ridge only", "-R", longNames},
      {"ISO 9660 only", "--norock", {"A_VERY_L", "Doom Demo 1.9", "LONG_FLI", "R_TSEL_S"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string source = tree.path().string();
    if (!c.options.empty()) {
      source = (images.path() / ("cd" + std::to_string(++n) + ".iso")).string();
      const std::string command = "xorriso -as mkisofs -quiet " + c.options + " -o '" + source + "' '" +
                                  tree.path().string() + "' >/dev/null 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0);
    }
    app::ScanOptions o;
    std::string error;
    ASSERT_TRUE(app::ParseScanOptions({source, "--map", "X", "--dry-run"}, o, error)) << error;
    std::ostringstream out, err;
    ASSERT_EQ(app::RunScan(o, out, err), 0) << err.str();
    std::vector<std::string> names;
    std::istringstream report(err.str());
    for (std::string line; std::getline(report, line);)
      if (line.rfind("entry: ", 0) == 0) names.push_back(line.substr(7, line.find("  D:") - 7));
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (const std::string& name : c.names) expected.push_back(pc::Cp437ToUtf8(name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << err.str();
  }
}

}  // namespace

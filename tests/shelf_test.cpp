// A shelf of disc images: every image catalogued by `scan --all`, the CD changer putting the right disc
// into its drive for the launcher, and the search across all maps.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <sstream>

#include "app/map_search.h"
#include "app/open_map.h"
#include "app/scan.h"
#include "catalogue/disc_index.h"
#include "catalogue/map_file.h"
#include "platform/dos.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDiscs = 30;

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The volume label of disc n: two of them share their first eight characters.
std::string LabelOf(int n) { return n == 1 ? "MAGAZIN_A" : n == 2 ? "MAGAZIN_B" : "CD" + Two(n) + "_SPIELE"; }

// The map name `scan --all` gives disc n.
std::string MapOf(int n) { return n == 1 ? "MAGAZIN_" : n == 2 ? "MAGAZI~2" : "CD" + Two(n) + "_SPI"; }

// The shelf: 30 discs, each with one program SPIELnn\SPIELnn.BAT that says which disc it is on. Disc 3
// is a BIN/CUE with an audio track, disc 4 lies in a subfolder.
class Shelf : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!support::HaveXorriso()) return;
    shelf_ = new support::TempDir;
    std::vector<std::future<bool>> made;
    for (int n = 1; n <= kDiscs; ++n)
      made.push_back(std::async(std::launch::async, [n] {
        support::TempDir tree;
        const std::string dir = "SPIEL" + Two(n) + "/";
        tree.Write(dir + "SPIEL" + Two(n) + ".BAT", "@ECHO Disc " + Two(n) + " spielt\r\n");
        tree.Write(dir + "FILE_ID.DIZ",
                   "Spiel " + Two(n) + "\r\nEin R\x84tselspiel von Disc " + Two(n) + ".\r\n");
        const fs::path folder = shelf_->path() / (n == 4 ? "unten" : "");
        fs::create_directories(folder);
        const fs::path iso = folder / ("disc" + Two(n) + ".iso");
        if (!support::MakeDiscImage(tree.path(), iso, support::ImageNames::Plain, LabelOf(n))) return false;
        if (n != 3) return true;
        bool ok = support::MakeBinCue(iso, folder / "disc03.bin", folder / "disc03.cue");
        fs::remove(iso);
        return ok;
      }));
    for (auto& m : made) ASSERT_TRUE(m.get());
  }
  static void TearDownTestSuite() {
    delete shelf_;
    shelf_ = nullptr;
  }

  void SetUp() override {
    if (!shelf_) GTEST_SKIP() << "xorriso is not installed";
    support::MakeInstallation(launcher);
  }

  int ScanAll(std::string* out = nullptr, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {shelf_->path().string(), "--all", "--launcher",
                                     launcher.path().string()};
    args.insert(args.end(), more.begin(), more.end());
    app::ScanOptions o;
    std::string error;
    EXPECT_TRUE(app::ParseScanOptions(args, o, error)) << error;
    std::ostringstream o1, o2;
    int status = app::RunScan(o, o1, o2);
    if (out) *out = o1.str() + o2.str();
    return status;
  }

  // The launcher with the shelf in a changer as D:, showing `map`: the credits closed, "Start!" on its
  // first entry, the log page of the return closed.
  support::RunResult StartFirstEntryOf(const std::string& map) {
    launcher.Write("LUMIROAD.INI", support::MapText({"", "", "", "", "", "", "", "", "", "@Colors", "rGb",
                                                     "RGB", "", "@Map", map, "1", "1", "1", ""}) +
                                       "@End");
    support::RunOptions run;
    pc::DriveMapping d;
    d.letter = 'D';
    d.hostRoot = shelf_->path();
    d.cdrom = d.changer = true;
    run.extraDrives.push_back(d);
    run.script = "key Esc\nwait 1000\nclick 20 470\nwait 2000\nkey Enter\nwait 500\n";
    return support::RunMachine(launcher, run);
  }

  int MapCount() const {
    int n = 0;
    for (const std::string& f : launcher.Files("MAPS")) n += f.size() > 4 && f.substr(f.size() - 4) == ".MAP";
    return n;
  }

  static support::TempDir* shelf_;
  support::TempDir launcher;
};

support::TempDir* Shelf::shelf_ = nullptr;

TEST_F(Shelf, EveryDiscGetsAMapOfItsOwnAndARerunSkipsThemAll) {
  std::string out;
  ASSERT_EQ(ScanAll(&out), 0) << out;
  EXPECT_NE(out.find("[30/30] "), std::string::npos) << out;
  EXPECT_NE(out.find("s left)"), std::string::npos) << out;
  EXPECT_NE(out.find("30 images: 30 catalogued, 0 catalogued before, 0 not readable"), std::string::npos)
      << out;
  ASSERT_EQ(MapCount(), kDiscs);
  for (int n = 1; n <= kDiscs; ++n) {
    SCOPED_TRACE(n);
    const std::string map = launcher.Read("MAPS/" + MapOf(n) + ".MAP");
    // Title and medium from the label, the entry from the disc.
    std::string text = LabelOf(n);
    std::replace(text.begin(), text.end(), '_', ' ');
    EXPECT_EQ(map.substr(0, text.size() + 2), text + "\r\n");
    EXPECT_NE(map.find("Spiel " + Two(n) + "\r\n" + text + "\r\n"), std::string::npos);
    EXPECT_NE(map.find("D:\\SPIEL" + Two(n) + "\\SPIEL" + Two(n) + ".BAT"), std::string::npos);
  }
  const lumiroad::DiscIndex index = lumiroad::ReadDiscIndex(launcher.path() / "MAPS");
  ASSERT_EQ(index.discs.size(), static_cast<std::size_t>(kDiscs));
  EXPECT_EQ(index.OfMap("CD03_SPI")->image.filename(), "disc03.cue");

  // The rerun writes nothing and names the maps the discs have.
  const std::string before = launcher.Read("MAPS/CD17_SPI.MAP");
  launcher.Write("MAPS/CD17_SPI.MAP", before + "bearbeitet\r\n");
  ASSERT_EQ(ScanAll(&out), 0) << out;
  EXPECT_NE(out.find("30 images: 0 catalogued, 30 catalogued before"), std::string::npos) << out;
  EXPECT_NE(out.find("catalogued before as MAPS\\MAGAZI~2.MAP"), std::string::npos) << out;
  EXPECT_EQ(launcher.Read("MAPS/CD17_SPI.MAP"), before + "bearbeitet\r\n");
  // --force catalogues them again under the same names.
  ASSERT_EQ(ScanAll(&out, {"--force"}), 0) << out;
  EXPECT_EQ(MapCount(), kDiscs);
  EXPECT_EQ(launcher.Read("MAPS/CD17_SPI.MAP"), before);
}

TEST_F(Shelf, OpeningAMapPutsItsDiscIntoTheChangerAndTheProgramStarts) {
  ASSERT_EQ(ScanAll(), 0);
  for (int n : {3, 17, 1}) {
    SCOPED_TRACE(n);
    auto r = StartFirstEntryOf(MapOf(n));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.console.find("Disc " + Two(n) + " spielt"), std::string::npos) << r.console;
  }
}

TEST_F(Shelf, ADiscMovedIntoASubfolderIsFoundByItsFingerprint) {
  ASSERT_EQ(ScanAll(), 0);
  fs::create_directories(shelf_->path() / "verschoben");
  fs::rename(shelf_->path() / "disc22.iso", shelf_->path() / "verschoben" / "umbenannt.iso");
  auto r = StartFirstEntryOf(MapOf(22));
  fs::rename(shelf_->path() / "verschoben" / "umbenannt.iso", shelf_->path() / "disc22.iso");
  EXPECT_NE(r.console.find("Disc 22 spielt"), std::string::npos) << r.console;
}

TEST_F(Shelf, StartFindsTheDiscThatHoldsAMissingCheckFile) {
  ASSERT_EQ(ScanAll(), 0);
  // A map of the user's own, known to no disc: its entries name files of two discs.
  std::vector<std::string> lines = {"Meine Auswahl", lumiroad::kSeparator};
  for (int n : {12}) {
    const std::string dir = "\\SPIEL" + Two(n);
    for (const std::string& line : std::vector<std::string>{
             "Spiel " + Two(n), "CD", "", "DOS", "", "D:" + dir + "\\SPIEL" + Two(n) + ".BAT",
             std::string(lumiroad::kDescriptionHeader), std::string(lumiroad::kBatchHeader),
             std::string("D:"), "CD " + dir, "CALL SPIEL" + Two(n) + ".BAT", lumiroad::kSeparator})
      lines.push_back(line);
  }
  launcher.Write("MAPS/AUSWAHL.MAP", support::MapText(lines));
  auto r = StartFirstEntryOf("AUSWAHL");
  EXPECT_NE(r.console.find("Disc 12 spielt"), std::string::npos) << r.console;
}

TEST_F(Shelf, TheChangerDriveTellsItsDiscAndTheCueSheetForDosbox) {
  pc::Dos dos;
  pc::DriveMapping d;
  d.letter = 'D';
  d.hostRoot = shelf_->path();
  d.cdrom = d.changer = true;
  ASSERT_TRUE(dos.Mount(d));
  // The first disc of the folder is in at the start.
  EXPECT_EQ(dos.Drive('D')->hostRoot.filename(), "disc01.iso");
  EXPECT_TRUE(dos.IsImageDrive('D'));
  EXPECT_FALSE(dos.CueSheet('D'));
  const fs::path cue = fs::canonical(shelf_->path() / "disc03.cue");
  ASSERT_TRUE(dos.InsertDisc('D', cue));
  EXPECT_EQ(dos.Drive('D')->hostRoot, cue);
  EXPECT_EQ(dos.CueSheet('D'), cue);
  EXPECT_TRUE(dos.GetAttributes("D:\\SPIEL03\\SPIEL03.BAT"));
  // Nothing from outside the changer's folder goes in.
  support::TempDir elsewhere;
  fs::copy_file(shelf_->path() / "disc05.iso", elsewhere.path() / "x.iso");
  std::string why;
  EXPECT_FALSE(dos.InsertDisc('D', elsewhere.path() / "x.iso", &why));
  EXPECT_NE(why.find("outside"), std::string::npos);
  EXPECT_EQ(dos.Drive('D')->hostRoot, cue);
}

TEST_F(Shelf, FindAndMapsReadEveryMap) {
  ASSERT_EQ(ScanAll(), 0);
  app::FindOptions find;
  find.text = "rätselspiel von disc 07";
  find.launcher = launcher.path().string();
  std::ostringstream out, err;
  ASSERT_EQ(app::RunFind(find, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "CD07_SPI     1  Spiel 07                              CD07 SPIELE\n");
  app::MapsOptions maps;
  maps.launcher = launcher.path().string();
  std::ostringstream list;
  ASSERT_EQ(app::RunMaps(maps, list, err), 0);
  EXPECT_NE(list.str().find("CD03_SPI     1  CD03 SPIELE"), std::string::npos) << list.str();
  EXPECT_NE(list.str().find("[CD03 SPIELE: disc03.cue]"), std::string::npos) << list.str();
}

}  // namespace

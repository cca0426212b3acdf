// Damaged disc images: a directory made its own descendant, data cut short, a volume label with line
// breaks. Every walk (the scan, the program copy, the file finder) enters a directory once and the
// scan says what it met; the copy names the file it could not read whole; the label cannot shift the
// fields of a map.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "app/scan.h"
#include "catalogue/map_file.h"
#include "finder/find_file.h"
#include "launch/copy.h"
#include "platform/dos.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

using support::Both32;
using support::Le32;
using support::RecordOf;
constexpr std::size_t kBlock = support::kIsoBlock;

class DamagedImage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
    tree.Write("SPIELE/A/B/DATEN.TXT", "daten\r\n");
    tree.Write("SPIELE/A/C/C.BAT", "@ECHO C\r\n");
    tree.Write("SPIELE/GROSS/GROSS.BAT", "@ECHO gross\r\n");
    tree.Write("SPIELE/GROSS/ZZZ.DAT", std::string(300 * 1024, 'x'));
    iso = images.path() / "cd.iso";
    ASSERT_TRUE(support::MakeDiscImage(tree.path(), iso, support::ImageNames::Plain, "HEIL"));
    support::MakeInstallation(launcher);
  }

  // A copy of the image with the record of SPIELE\A\B pointing at SPIELE: B holds A, which holds B...
  fs::path Looped() {
    const std::string image = support::ReadImage(iso);
    const std::uint32_t root = support::RootExtent(image);
    const std::size_t spiele = *RecordOf(image, root, "SPIELE");
    const std::uint32_t spieleExtent = Le32(image, spiele + 2);
    const std::size_t a = *RecordOf(image, spieleExtent, "A");
    const std::size_t b = *RecordOf(image, Le32(image, a + 2), "B");
    fs::path looped = images.path() / "loop.iso";
    fs::copy_file(iso, looped);
    EXPECT_TRUE(support::PatchFile(looped, b + 2, Both32(spieleExtent)));
    EXPECT_TRUE(support::PatchFile(looped, b + 10, Both32(Le32(image, spiele + 10))));
    return looped;
  }

  // A copy cut in the middle of ZZZ.DAT, the last file's data.
  fs::path Truncated() {
    const std::string image = support::ReadImage(iso);
    const std::uint32_t root = support::RootExtent(image);
    const std::size_t spiele = *RecordOf(image, root, "SPIELE");
    const std::size_t gross = *RecordOf(image, Le32(image, spiele + 2), "GROSS");
    const std::size_t zzz = *RecordOf(image, Le32(image, gross + 2), "ZZZ.DAT;1");
    fs::path cut = images.path() / "cut.iso";
    fs::copy_file(iso, cut);
    fs::resize_file(cut, (Le32(image, zzz + 2) + 50) * kBlock);
    return cut;
  }

  int Scan(const fs::path& image, const std::string& map, std::string& out) {
    app::ScanOptions o;
    std::string error;
    EXPECT_TRUE(app::ParseScanOptions({image.string(), "--map", map, "--launcher", launcher.path().string()},
                                      o, error));
    std::ostringstream o1, o2;
    int status = app::RunScan(o, o1, o2);
    out = o1.str() + o2.str();
    return status;
  }

  support::TempDir tree, images, launcher;
  fs::path iso;
};

TEST_F(DamagedImage, ADirectoryLoopIsEnteredOnceByTheScanAndTheCopy) {
  const fs::path looped = Looped();
  std::string out;
  ASSERT_EQ(Scan(looped, "LOOP", out), 0) << out;
  EXPECT_NE(out.find("entered before, not again (a directory loop): D:\\SPIELE\\A\\B"), std::string::npos)
      << out;
  EXPECT_NE(launcher.Read("MAPS/LOOP.MAP").find("D:\\SPIELE\\A\\C\\C.BAT"), std::string::npos);

  support::LauncherFixture f;
  pc::DriveMapping d;
  d.letter = 'D';
  d.hostRoot = looped;
  d.cdrom = true;
  ASSERT_TRUE(f.pc->dos.Mount(d));
  f.drive.MakeDir("KOPIE");
  lumiroad::CopyFailures failures;
  f.Run([&] { lumiroad::CopyDirectoryTree(f.l(), "D:\\SPIELE", "C:\\KOPIE", "D:\\SPIELE", failures); });
  EXPECT_EQ(failures.names, std::vector<std::string>{"A\\B\\"});
  EXPECT_EQ(f.drive.Read("KOPIE/A/C/C.BAT"), "@ECHO C\r\n");
  EXPECT_FALSE(f.drive.Exists("KOPIE/A/B"));

  // The file finder in D:\SPIELE\A: B (the third row, after "\" and "..") leads back to D:\SPIELE,
  // where the path already had it, and "OK" there returns that directory.
  ASSERT_TRUE(f.pc->dos.ChangeDirectory("D:\\SPIELE\\A"));
  ASSERT_TRUE(f.pc->dos.ChangeDirectory("D:"));
  auto click = [](int x, int y) {
    return "move " + std::to_string(x) + " " + std::to_string(y) +
           "\nwait 3000\ndown\nwait 3000\nup\nwait 3000\n";
  };
  f.SetScript(click(380, 260) + click(400, 340));
  std::string result = "<still open>";
  f.Run([&] { result = lumiroad::FindFile(f.l()); });
  EXPECT_EQ(result, "D:\\SPIELE\\");
}

TEST_F(DamagedImage, DataCutShortIsReportedByTheScanAndNamedByTheCopy) {
  const fs::path cut = Truncated();
  std::string out;
  EXPECT_EQ(Scan(cut, "CUT", out), 1);
  EXPECT_NE(out.find("is cut short"), std::string::npos) << out;
  EXPECT_FALSE(launcher.Exists("MAPS/CUT.MAP"));

  support::LauncherFixture f;
  pc::DriveMapping d;
  d.letter = 'D';
  d.hostRoot = cut;
  d.cdrom = true;
  ASSERT_TRUE(f.pc->dos.Mount(d));
  f.drive.MakeDir("KOPIE");
  f.drive.Write("KOPIE/ZZZ.DAT", "alt");
  lumiroad::CopyFailures failures;
  f.Run([&] {
    lumiroad::CopyDirectoryTree(f.l(), "D:\\SPIELE\\GROSS", "C:\\KOPIE", "D:\\SPIELE\\GROSS", failures);
  });
  EXPECT_EQ(failures.names, std::vector<std::string>{"ZZZ.DAT"});
  EXPECT_EQ(f.drive.Read("KOPIE/ZZZ.DAT"), "alt");  // the old file stays whole
  EXPECT_EQ(f.drive.Read("KOPIE/GROSS.BAT"), "@ECHO gross\r\n");
}

TEST_F(DamagedImage, ALabelWithLineBreaksCannotShiftTheFieldsOfTheMap) {
  const fs::path broken = images.path() / "label.iso";
  fs::copy_file(iso, broken);
  std::string label = "ZEILE\r\nBRUCH";
  label.resize(32, ' ');
  ASSERT_TRUE(support::PatchFile(broken, 16 * kBlock + 40, label));
  std::string out;
  ASSERT_EQ(Scan(broken, "LABEL", out), 0) << out;
  const std::string sep = lumiroad::kSeparator;
  const std::string map = launcher.Read("MAPS/LABEL.MAP");
  const std::string entry = support::MapText({"C", "ZEILE  BRUCH", "", "DOS", "", "D:\\SPIELE\\A\\C\\C.BAT"});
  EXPECT_EQ(map.substr(0, 14), "ZEILE  BRUCH\r\n");
  EXPECT_NE(map.find(sep + "\r\n" + entry), std::string::npos) << map;
}

}  // namespace

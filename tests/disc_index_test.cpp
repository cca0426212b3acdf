// The disc index MAPS/.discs as `scan --all` keeps it: records appended disc by disc, a scan killed at
// any disc completed by the next one without a torn record or a second map of a disc, and an index of
// the earlier format (no version line, no end lines) read and carried on.
#include "catalogue/disc_index.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>

#include "app/scan.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"
#include "tests/support/run_binary.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDiscs = 12;

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string MapOf(int n) { return "HEFT_" + Two(n); }
// The check files of disc n: two program folders of its own.
std::vector<std::string> CheckFilesOf(int n) {
  return {"\\P" + Two(n) + "A\\P" + Two(n) + "A.BAT", "\\P" + Two(n) + "B\\P" + Two(n) + "B.BAT"};
}

class DiscIndexFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!support::HaveXorriso()) return;
    shelf_ = new support::TempDir;
    std::vector<std::future<bool>> made;
    for (int n = 1; n <= kDiscs; ++n)
      made.push_back(std::async(std::launch::async, [n] {
        support::TempDir tree;
        for (const char* p : {"A", "B"})
          tree.Write("P" + Two(n) + p + "/P" + Two(n) + p + ".BAT", "@ECHO Heft " + Two(n) + "\r\n");
        return support::MakeDiscImage(tree.path(), shelf_->path() / ("heft" + Two(n) + ".iso"),
                                      support::ImageNames::Plain, MapOf(n));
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

  fs::path Maps() const { return launcher.path() / "MAPS"; }
  std::vector<std::string> Args() const {
    return {"scan", shelf_->path().string(), "--all", "--launcher", launcher.path().string()};
  }
  int ScanInProcess(std::string* out = nullptr) {
    std::vector<std::string> args = Args();
    args.erase(args.begin());
    app::ScanOptions o;
    std::string error;
    EXPECT_TRUE(app::ParseScanOptions(args, o, error)) << error;
    std::ostringstream o1, o2;
    const int status = app::RunScan(o, o1, o2);
    if (out) *out = o1.str() + o2.str();
    return status;
  }

  // Every disc catalogued once: one map each, named after its label, holding its programs, and one
  // finished record each with exactly its check files.
  void ExpectWholeShelf() {
    // The maps and the index, and nothing that a killed scan was writing.
    std::vector<std::string> files = launcher.Files("MAPS");
    EXPECT_EQ(files.size(), static_cast<std::size_t>(kDiscs) + 1) << ::testing::PrintToString(files);
    EXPECT_EQ(
        std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with(".MAP"); }),
        kDiscs)
        << ::testing::PrintToString(files);
    const lumiroad::DiscIndex index = lumiroad::ReadDiscIndex(Maps());
    EXPECT_TRUE(index.current);
    EXPECT_TRUE(index.unfinished.empty());
    ASSERT_EQ(index.discs.size(), static_cast<std::size_t>(kDiscs));
    for (int n = 1; n <= kDiscs; ++n) {
      SCOPED_TRACE(n);
      const lumiroad::IndexedDisc* d = index.OfMap(MapOf(n));
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->checkFiles, CheckFilesOf(n));
      EXPECT_EQ(index.WithFingerprint(d->fingerprint), d);
      const std::string map = launcher.Read("MAPS/" + MapOf(n) + ".MAP");
      for (const std::string& f : CheckFilesOf(n)) EXPECT_NE(map.find("D:" + f), std::string::npos);
    }
  }

  static support::TempDir* shelf_;
  support::TempDir launcher;
};

support::TempDir* DiscIndexFile::shelf_ = nullptr;

// What a record holds, to compare records read in different ways.
std::string Describe(const lumiroad::IndexedDisc& d) {
  std::string s = d.map + "|" + d.driveLetter + "|" + d.fingerprint + "|" + std::to_string(d.bytes) + "|" +
                  d.label + "|" + d.image.string();
  for (const std::string& f : d.checkFiles) s += "|" + f;
  return s;
}

// The index in the earlier format: no version line, no end lines.
std::string EarlierFormat(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.starts_with("version\t") && !line.starts_with("end\t")) out += line + "\n";
  return out;
}

TEST_F(DiscIndexFile, AScanKilledAtAnyDiscIsCompletedByTheNextWithOneMapPerDisc) {
  for (int k : {1, 2, 5, 9, 12}) {
    SCOPED_TRACE("killed at disc " + std::to_string(k));
    support::TempDir tmp;
    for (const std::string& f : launcher.Files("MAPS")) fs::remove(Maps() / f);
    support::RunOutput output{tmp.path() / "out", "[" + std::to_string(k) + "/"};
    support::RunBinary(Args(), tmp.path(), SIGKILL, std::chrono::milliseconds(0), {}, output);
    // Whatever the kill left is read: finished records whole, the rest as unfinished or missing.
    const lumiroad::DiscIndex left = lumiroad::ReadDiscIndex(Maps());
    for (const lumiroad::IndexedDisc& d : left.discs) {
      const int n = std::stoi(d.map.substr(5));
      EXPECT_EQ(d.checkFiles, CheckFilesOf(n)) << d.map;
    }
    const support::Ended again = support::RunBinary(Args(), tmp.path(), 0, {}, {}, {tmp.path() / "out2", ""});
    EXPECT_EQ(again.status, 0) << launcher.Read("MAPS/.discs");
    ExpectWholeShelf();
  }
}

// A scan cut short after any line of the index it appended (and with a disc's map written or not while
// its record was begun) leaves an index whose finished records are whole, and the next scan catalogues
// the rest, a begun disc again into the map it had begun.
TEST_F(DiscIndexFile, AnIndexCutAfterAnyLineIsCompletedByTheNextScan) {
  ASSERT_EQ(ScanInProcess(), 0);
  const std::string whole = launcher.Read("MAPS/.discs");
  std::map<std::string, std::string> maps;
  for (int n = 1; n <= kDiscs; ++n) maps[MapOf(n)] = launcher.Read("MAPS/" + MapOf(n) + ".MAP");
  const lumiroad::DiscIndex full = lumiroad::ParseDiscIndex(whole);
  std::map<std::string, std::string> described;
  for (const auto& d : full.discs) described[d.map] = Describe(d);

  // Every byte: finished records are those of the whole index, never a part of one.
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    const lumiroad::DiscIndex part = lumiroad::ParseDiscIndex(std::string_view(whole).substr(0, cut));
    for (const auto& d : part.discs) ASSERT_EQ(Describe(d), described[d.map]) << "cut at " << cut;
    ASSERT_LE(part.unfinished.size(), 1u) << "cut at " << cut;
  }

  int lines = 0;
  for (std::size_t cut = whole.find('\n'); cut != std::string::npos; cut = whole.find('\n', cut + 1)) {
    const std::string part = whole.substr(0, cut + 1);
    const lumiroad::DiscIndex read = lumiroad::ParseDiscIndex(part);
    SCOPED_TRACE("cut after line " + std::to_string(++lines));
    for (const std::string& f : launcher.Files("MAPS")) fs::remove(Maps() / f);
    launcher.Write("MAPS/.discs", part);
    for (const auto& d : read.discs) launcher.Write("MAPS/" + d.map + ".MAP", maps[d.map]);
    // The map of a begun disc: written on every second cut, absent on the others.
    for (const auto& d : read.unfinished)
      if (lines % 2) launcher.Write("MAPS/" + d.map + ".MAP", maps[d.map]);
    std::string out;
    ASSERT_EQ(ScanInProcess(&out), 0) << out;
    ExpectWholeShelf();
    if (HasFailure()) return;
  }
}

TEST_F(DiscIndexFile, AnIndexOfTheEarlierFormatIsReadAndCarriedOn) {
  ASSERT_EQ(ScanInProcess(), 0);
  const std::string whole = launcher.Read("MAPS/.discs");
  const lumiroad::DiscIndex current = lumiroad::ParseDiscIndex(whole);
  const std::string earlier = EarlierFormat(whole);
  const lumiroad::DiscIndex read = lumiroad::ParseDiscIndex(earlier);
  EXPECT_FALSE(read.current);
  ASSERT_EQ(read.discs.size(), current.discs.size());
  for (std::size_t i = 0; i < read.discs.size(); ++i)
    EXPECT_EQ(Describe(read.discs[i]), Describe(current.discs[i]));

  // What a start reads of either format (one map's records, the holders of one check file) is what the
  // whole index says.
  for (const std::string& text : {whole, earlier}) {
    launcher.Write("MAPS/.discs", text);
    for (int n : {1, 7, 12}) {
      SCOPED_TRACE(n);
      const lumiroad::DiscIndex ofMap = lumiroad::ReadDiscIndexOfMap(Maps(), MapOf(n));
      ASSERT_EQ(ofMap.discs.size(), 1u);
      EXPECT_EQ(Describe(ofMap.discs[0]), Describe(*current.OfMap(MapOf(n))));
      const lumiroad::DiscIndex withFile = lumiroad::ReadDiscIndexWithFile(Maps(), CheckFilesOf(n)[1]);
      ASSERT_EQ(withFile.discs.size(), 1u);
      EXPECT_EQ(withFile.discs[0].map, MapOf(n));
      EXPECT_EQ(withFile.discs[0].checkFiles, std::vector<std::string>{CheckFilesOf(n)[1]});
    }
    EXPECT_TRUE(lumiroad::ReadDiscIndexOfMap(Maps(), "HEFT_99").discs.empty());
  }

  // The earlier index of half the shelf: those discs are known, the rest are catalogued, and the index
  // is carried on in the current format.
  std::string half;
  std::istringstream in(earlier);
  for (std::string line; std::getline(in, line);)
    if (std::stoi(line.substr(line.find("HEFT_") + 5, 2)) <= kDiscs / 2) half += line + "\n";
  launcher.Write("MAPS/.discs", half);
  for (int n = kDiscs / 2 + 1; n <= kDiscs; ++n) fs::remove(Maps() / (MapOf(n) + ".MAP"));
  std::string out;
  ASSERT_EQ(ScanInProcess(&out), 0) << out;
  EXPECT_NE(out.find("12 images: 6 catalogued, 6 catalogued before"), std::string::npos) << out;
  ExpectWholeShelf();
}

}  // namespace

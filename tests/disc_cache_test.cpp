// The disc cache for programs that cannot read an image (Wine): a disc's files under the names DOS sees,
// read-only, with its label and serial beside them; extracted once and handed out again; bounded by
// removing the disc used longest ago; nothing that looks whole left by an interrupted extraction or a
// damaged image.
#include "platform/disc_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/disc_images.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = support::kIsoBlock;
constexpr std::uint64_t kUnbounded = 1ull << 40;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using support::Both32;
using support::Le32;
using support::RootExtent;

// The offset in the image of the directory record of `name` (as recorded) in the directory at `extent`.
std::size_t RecordOf(const std::string& image, std::uint32_t extent, const std::string& name) {
  auto at = support::RecordOf(image, extent, name);
  if (!at) ADD_FAILURE() << "no record " << name;
  return at.value_or(0);
}

// Every entry below `root` as "path" (directories with a final '/'), the hidden ones too.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root))
    names.insert(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
  return names;
}

// Entries of the cache folder itself, the lock file left out.
std::set<std::string> CacheEntries(const fs::path& cache) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(cache))
    if (e.path().filename() != ".lock") names.insert(e.path().filename().string());
  return names;
}

mode_t Mode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

ino_t Inode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_ino;
}

// Bytes that differ from block to block, so that a misplaced block shows.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / kBlock * 7 + seed) & 0xFF);
  return s;
}

class DiscCache : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
    cache = work.path() / "cache";
  }

  // An image of a tree of `files` (path -> bytes) labelled `label`.
  fs::path Image(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                 const std::string& label, support::ImageNames names = support::ImageNames::RockRidgeJoliet) {
    support::TempDir tree;
    for (const auto& [path, bytes] : files) tree.Write(path, bytes);
    fs::path image = work.path() / name;
    EXPECT_TRUE(support::MakeDiscImage(tree.path(), image, names, label));
    return image;
  }

  std::optional<fs::path> Extract(const fs::path& image, std::uint64_t bound = kUnbounded,
                                  std::vector<std::pair<std::uint64_t, std::uint64_t>>* calls = nullptr) {
    error.clear();
    return pc::disc::ExtractedDisc(
        image, cache, bound,
        [calls](std::uint64_t done, std::uint64_t total) {
          if (calls) calls->emplace_back(done, total);
        },
        &error);
  }

  support::TempDir work;
  fs::path cache;
  std::string error;
};

TEST_F(DiscCache, ExtractsTheFilesUnderTheirDosNamesReadOnlyWithLabelAndSerial) {
  const std::string big = Pattern(9 * 1024 * 1024 + 5, 1);
  const fs::path image = Image("cover.iso",
                               {{"Setup.exe", "MZ setup"},
                                {"readme.txt", "liesmich\r\n"},
                                {"Spiele/Demo/demo.dat", big},
                                {"Spiele/leer.txt", ""}},
                               "COVER CD 7/96");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  auto disc = Extract(image, kUnbounded, &calls);
  ASSERT_TRUE(disc) << error;
  auto id = pc::disc::IdentifyDisc(image);
  ASSERT_TRUE(id);
  EXPECT_EQ(*disc, cache / id->fingerprint);

  // The names of the primary volume as the image drive gives them: upper case, no ";1"
  // (the Rock Ridge and Joliet names are not used).
  EXPECT_EQ(Tree(*disc),
            (std::set<std::string>{".windows-label", ".windows-serial", "README.TXT", "SETUP.EXE", "SPIELE/",
                                   "SPIELE/DEMO/", "SPIELE/DEMO/DEMO.DAT", "SPIELE/LEER.TXT"}));
  EXPECT_EQ(ReadAll(*disc / "SETUP.EXE"), "MZ setup");
  EXPECT_EQ(ReadAll(*disc / "README.TXT"), "liesmich\r\n");
  EXPECT_EQ(ReadAll(*disc / "SPIELE/DEMO/DEMO.DAT"), big);
  EXPECT_EQ(ReadAll(*disc / "SPIELE/LEER.TXT"), "");
  for (const char* file : {"SETUP.EXE", "SPIELE/DEMO/DEMO.DAT", ".windows-label", ".windows-serial"})
    EXPECT_EQ(Mode(*disc / file), 0444u) << file;
  for (const char* dir : {"", "SPIELE", "SPIELE/DEMO"}) EXPECT_EQ(Mode(*disc / dir), 0555u) << dir;

  EXPECT_EQ(ReadAll(*disc / ".windows-label"), "COVER CD 7/96");
  // The serial of DOS and Windows 9x: the primary volume descriptor's bytes summed in four lanes, the
  // fourth lane the highest byte. The Joliet descriptor after it gives another sum.
  const std::string bytes = ReadAll(image);
  unsigned lane[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < kBlock; ++i) lane[i % 4] += static_cast<unsigned char>(bytes[16 * kBlock + i]);
  char serial[16];
  std::snprintf(serial, sizeof serial, "%02X%02X%02X%02X\n", lane[3] & 0xFF, lane[2] & 0xFF, lane[1] & 0xFF,
                lane[0] & 0xFF);
  EXPECT_EQ(ReadAll(*disc / ".windows-serial"), serial);

  // Progress in steps of a few MB, ending with all of it.
  const std::uint64_t total = big.size() + 8 + 10;
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), std::make_pair(std::uint64_t{0}, total));
  EXPECT_EQ(calls.back(), std::make_pair(total, total));
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i].first, calls[i - 1].first);
  EXPECT_EQ(CacheEntries(cache), std::set<std::string>{id->fingerprint});
}

TEST_F(DiscCache, ABinCueOfTheDiscGivesTheSameFolderAndASecondCallExtractsNothing) {
  const fs::path iso = Image("a.iso", {{"GAME.EXE", "game"}}, "GAME", support::ImageNames::Plain);
  auto first = Extract(iso);
  ASSERT_TRUE(first) << error;
  const ino_t inode = Inode(*first / "GAME.EXE");
  fs::last_write_time(*first, fs::file_time_type::clock::now() - std::chrono::hours(3));

  ASSERT_TRUE(support::MakeBinCue(iso, work.path() / "a.bin", work.path() / "a.cue"));
  for (const fs::path& image : {iso, work.path() / "a.cue"}) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    auto again = Extract(image, kUnbounded, &calls);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(Inode(*again / "GAME.EXE"), inode);
    EXPECT_TRUE(calls.empty());
  }
  // The hand-out is the disc's last use.
  EXPECT_GT(fs::last_write_time(*first), fs::file_time_type::clock::now() - std::chrono::hours(1));
}

TEST_F(DiscCache, TheBoundRemovesTheDiscUsedLongestAgoAndRefusesADiscLargerThanAll) {
  const std::uint64_t mb = 1 << 20;
  const fs::path a = Image("a.iso", {{"A.DAT", Pattern(mb, 1)}}, "A");
  const fs::path b = Image("b.iso", {{"B.DAT", Pattern(mb, 2)}}, "B");
  const fs::path c = Image("c.iso", {{"C.DAT", Pattern(mb, 3)}}, "C");
  const std::uint64_t bound = 2 * mb + mb / 2;
  auto discA = Extract(a, bound), discB = Extract(b, bound);
  ASSERT_TRUE(discA && discB) << error;
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(*discA, now - std::chrono::hours(2));
  fs::last_write_time(*discB, now - std::chrono::hours(1));
  ASSERT_TRUE(Extract(a, bound)) << error;  // A is now the one used last

  auto discC = Extract(c, bound);
  ASSERT_TRUE(discC) << error;
  EXPECT_FALSE(fs::exists(*discB));
  EXPECT_EQ(ReadAll(*discA / "A.DAT"), Pattern(mb, 1));
  EXPECT_EQ(ReadAll(*discC / "C.DAT"), Pattern(mb, 3));

  const fs::path huge = Image("huge.iso", {{"HUGE.DAT", Pattern(3 * mb, 4)}}, "HUGE");
  EXPECT_FALSE(Extract(huge, bound));
  EXPECT_NE(error.find("more than the whole disc cache"), std::string::npos) << error;
  EXPECT_EQ(CacheEntries(cache), (std::set<std::string>{discA->filename(), discC->filename()}));
}

TEST_F(DiscCache, AnInterruptedExtractionIsRemovedAndNotTakenAsTheDisc) {
  const fs::path image = Image("a.iso", {{"GAME.EXE", "game"}, {"DATA/LEVEL.DAT", "level"}}, "GAME");
  auto id = pc::disc::IdentifyDisc(image);
  ASSERT_TRUE(id);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // a process that is gone
  const fs::path leftover = cache / (".extracting-" + id->fingerprint + "-" + std::to_string(child));
  fs::create_directories(leftover / "DATA");
  std::ofstream(leftover / "GAME.EXE") << "ga";
  fs::permissions(leftover / "DATA", fs::perms::owner_read | fs::perms::owner_exec);

  auto disc = Extract(image);
  ASSERT_TRUE(disc) << error;
  EXPECT_EQ(ReadAll(*disc / "GAME.EXE"), "game");
  EXPECT_EQ(ReadAll(*disc / "DATA/LEVEL.DAT"), "level");
  EXPECT_EQ(CacheEntries(cache), std::set<std::string>{id->fingerprint});
}

TEST_F(DiscCache, TwoProcessesExtractingOneDiscAtOnceBothGetItWhole) {
  const std::string big = Pattern(6 * 1024 * 1024, 5);
  const fs::path image = Image("a.iso", {{"BIG.DAT", big}}, "BIG");
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      std::string why;
      auto disc = pc::disc::ExtractedDisc(image, cache, kUnbounded, {}, &why);
      ::_exit(disc && ReadAll(*disc / "BIG.DAT") == big ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(CacheEntries(cache).size(), 1u);
}

TEST_F(DiscCache, ADirectoryLoopIsNotFollowed) {
  const fs::path image = Image("loop.iso", {{"GAME.EXE", "game"}, {"A/B/DATEN.TXT", "daten"}}, "LOOP",
                               support::ImageNames::Plain);
  // A\B made to point at A: B holds A, which holds B...
  const std::string bytes = ReadAll(image);
  const std::size_t a = RecordOf(bytes, RootExtent(bytes), "A");
  const std::size_t b = RecordOf(bytes, Le32(bytes, a + 2), "B");
  ASSERT_TRUE(support::PatchFile(image, b + 2, Both32(Le32(bytes, a + 2))));
  ASSERT_TRUE(support::PatchFile(image, b + 10, Both32(Le32(bytes, a + 10))));

  auto disc = Extract(image);
  ASSERT_TRUE(disc) << error;
  EXPECT_EQ(Tree(*disc), (std::set<std::string>{".windows-label", ".windows-serial", "A/", "GAME.EXE"}));
}

TEST_F(DiscCache, ADamagedImageGivesAnErrorAndLeavesNothing) {
  const fs::path good = Image("good.iso", {{"GAME.EXE", "game"}, {"ZZZ.DAT", Pattern(300 * 1024, 6)}}, "GAME",
                              support::ImageNames::Plain);
  const std::string bytes = ReadAll(good);
  const std::size_t zzz = RecordOf(bytes, RootExtent(bytes), "ZZZ.DAT;1");

  const fs::path cut = work.path() / "cut.iso";  // cut in the middle of ZZZ.DAT, the last file's data
  fs::copy_file(good, cut);
  fs::resize_file(cut, (Le32(bytes, zzz + 2) + 50) * kBlock);
  const fs::path astray = work.path() / "astray.iso";  // ZZZ.DAT's data placed far past the volume's end
  fs::copy_file(good, astray);
  ASSERT_TRUE(support::PatchFile(astray, zzz + 2, Both32(0x00FFFFF0)));
  const fs::path text = work.path() / "text.iso";
  std::ofstream(text) << std::string(40 * kBlock, 'x');

  for (const fs::path& image : {cut, astray, text}) {
    EXPECT_FALSE(Extract(image)) << image.filename();
    EXPECT_FALSE(error.empty()) << image.filename();
    if (fs::exists(cache)) {
      EXPECT_TRUE(CacheEntries(cache).empty()) << image.filename();
    }
  }
  // The whole image (the same disc to its fingerprint) is extracted after them, from its beginning.
  auto disc = Extract(good);
  ASSERT_TRUE(disc) << error;
  EXPECT_EQ(ReadAll(*disc / "ZZZ.DAT"), Pattern(300 * 1024, 6));
}

}  // namespace

// The launcher under load: many launch-and-return cycles of the real program on the built-in drives,
// and map files far larger than any medium needs.
//
// LUMIROAD_CYCLES sets the number of cycles (default 100; 1000 for the long run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/editors.h"
#include "catalogue/map_file.h"
#include "graphics/main_screen.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  return -1;
}

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// "Start!" on the first demo entry, the program runs from the CD-ROM drive, the launcher
// comes back and shows the newest page of its log, which Enter closes; again and again. Memory and
// open descriptors stay where the first cycles left them, and the log gains one line per run.
TEST(Load, LaunchAndReturnCycles) {
  const char* env = std::getenv("LUMIROAD_CYCLES");
  const int cycles = env && *env ? std::atoi(env) : 100;
  const fs::path demo = fs::path(LUMIROAD_SOURCE_DIR) / "demo";
  support::TempDir c, d;
  fs::copy(demo / "C", c.path(), fs::copy_options::recursive);
  fs::copy(demo / "D", d.path(), fs::copy_options::recursive);
  c.Write("INSPECT.LOG", "");  // the launcher logs into a log that exists
  support::RunOptions options;
  options.extraDrives.push_back({'D', d.path(), true});

  // Runs `n` launch cycles in one machine.
  auto run = [&](int n) {
    options.script = support::LaunchCyclesScript(n);
    return support::RunMachine(c, options);
  };
  // A first short run brings every lazily grown buffer to its size.
  int warm = std::min(cycles, 20);
  ASSERT_EQ(run(warm).status, 0);
  const long rss = StatusKiB("VmRSS:");
  const int fds = OpenDescriptors();
  support::RunResult r = run(cycles);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.eventsLeft, 0u);
  EXPECT_EQ(OpenDescriptors(), fds);
  // Flat: well under a kilobyte per cycle (a leak of one screen image per cycle would be 300 KiB).
  // AddressSanitizer holds freed memory back for a while, so there its leak check stands in.
  if (!kAddressSanitizer) {
    EXPECT_LT(StatusKiB("VmRSS:") - rss, 4096 + cycles / 2) << "VmRSS grew from " << rss << " KiB";
  }
  const std::string log = c.Read("INSPECT.LOG");
  EXPECT_EQ(Count(log, "\r\n"), static_cast<std::size_t>(warm + cycles));
  EXPECT_EQ(Count(log, "\xAFSternenflug\xAE von "), static_cast<std::size_t>(warm + cycles));
  EXPECT_FALSE(c.Exists("INSPECT.TMP"));
}

std::string Entry(const std::string& name, std::size_t width) {
  std::string filler(width, 'x');
  return support::MapText({name, "CD " + filler, "Spiel", "DOS", "***", "D:\\" + name + "\\GO.EXE",
                           std::string(lumiroad::kDescriptionHeader), "Zeile " + filler,
                           std::string(lumiroad::kBatchHeader), "D:", "CD \\" + name, lumiroad::kSeparator});
}

// 100,000 entries, and lines of 10,000 characters: the count, the last page, every rewrite at the
// end and in the middle, and the painting still work; the long lines come back cut to 255.
TEST(Load, HugeMaps) {
  struct Case {
    const char* name;
    int entries;
    std::size_t width;
  };
  const Case cases[] = {{"100,000 entries", 100000, 10}, {"lines of 10,000 characters", 200, 10000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    support::LauncherFixture f("");
    std::string map = support::MapText({"Riesig", lumiroad::kSeparator});
    for (int i = 1; i <= k.entries; ++i) map += Entry("E" + std::to_string(i), k.width);
    f.drive.Write("MAPS/BIG.MAP", map);
    lumiroad::Launcher& l = f.l();
    lumiroad::Catalogue& c = l.catalogue;
    c.MapName = "BIG";
    ASSERT_TRUE(f.Run([&] { lumiroad::LoadCatalogue(l); }));
    EXPECT_EQ(static_cast<long>(c.BlockCount) - 1, k.entries) << "entries counted";

    // The last page: its first row is the last entry.
    c.TopEntry = static_cast<decltype(c.TopEntry)>(k.entries);
    c.SelectedRow = 1;
    ASSERT_TRUE(f.Run([&] { lumiroad::LoadCatalogue(l); }));
    EXPECT_EQ(c.RowNames[1], "E" + std::to_string(k.entries));
    EXPECT_EQ(c.RowNames[2], "");
    EXPECT_EQ(c.Medium, ("CD " + std::string(k.width, 'x')).substr(0, 31));
    EXPECT_TRUE(f.Run([&] { lumiroad::PaintMainScreen(l); }));

    // Rewrites at the last entry: a field, insert, delete; the map keeps its size in entries.
    EXPECT_TRUE(lumiroad::RewriteField(l, 3, "Win 95"));
    EXPECT_EQ(c.System, "Win 95");
    EXPECT_TRUE(lumiroad::InsertTemplateEntry(l));
    EXPECT_EQ(c.RowNames[1], "@Name");
    EXPECT_EQ(c.RowNames[2], "E" + std::to_string(k.entries));
    EXPECT_EQ(static_cast<long>(c.BlockCount) - 1, k.entries + 1);
    EXPECT_TRUE(lumiroad::RemoveSelectedEntry(l));
    EXPECT_EQ(c.RowNames[1], "E" + std::to_string(k.entries));
    EXPECT_EQ(static_cast<long>(c.BlockCount) - 1, k.entries);

    // A batch edit in the middle.
    c.TopEntry = static_cast<decltype(c.TopEntry)>(k.entries / 2);
    c.SelectedRow = 21;
    ASSERT_TRUE(f.Run([&] { lumiroad::LoadCatalogue(l); }));
    const std::string middle = "E" + std::to_string(k.entries / 2 + 20);
    EXPECT_EQ(c.RowNames[21], middle);
    c.Batch[3] = "GO";
    EXPECT_TRUE(lumiroad::RewriteBatch(l));
    EXPECT_EQ(c.Batch[3], "GO");

    // Apart from the cut lines, the edits and the changed entry, every line is as it was.
    std::string now = f.drive.Read("MAPS/BIG.MAP");
    if (k.width <= 255) {
      std::string expected = map;
      std::size_t at = expected.find("E" + std::to_string(k.entries) + "\r\n");
      std::size_t system = expected.find("DOS", at);
      expected.replace(system, 3, "Win 95");
      std::size_t batch = expected.find("CD \\" + middle + "\r\n");
      batch = expected.find("\r\n", batch) + 2;
      expected.insert(batch, "GO\r\n");
      EXPECT_TRUE(now == expected) << "the map differs beyond the edits";
    } else {
      EXPECT_EQ(now.find(std::string(256, 'x')), std::string::npos) << "a line longer than 255 characters";
    }
  }
}

}  // namespace

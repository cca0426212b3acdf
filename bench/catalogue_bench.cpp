// The map operations against the hardware: each beside `cat` of the file it reads, times the passes the
// design makes over it, measured in the same run on the same files. A view change reads the map twice
// (a counting pass over the whole file and a reading pass up to the last row shown, counted as the part
// of the file it reads); an insert or a delete copies the map to the working copy (`cat MAP > COPY`),
// copies that back (`cat COPY > MAP` over a file of the map's size and a sync of it, as the commit of a
// map syncs) and then reads the new map as a view change does.
//
// The time cat takes to start (cat of an empty file) is taken off each yardstick. The yardstick is taken
// in every iteration right after the operation (on a small map, its read as one cat of the map fifty
// times over), and the iteration with the median ratio is reported.
//
// Counters: op_ms (the operation), cat_ms (the yardstick beside it), ratio. Arguments: entries.
//   BM_FirstMainScreen   the map opened and the whole main screen painted, list at the top
//   BM_PageDownTop       one page down from the top of the list
//   BM_PageDownEnd       one page down to the last page
//   BM_InsertEntry       the template inserted at the first row (and, untimed, deleted again)
//   BM_DeleteEntry       the first entry deleted (and, untimed, the map put back)
//   BM_PageThrough       page down from the top until the last page
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/map_file.h"
#include "graphics/main_screen.h"
#include "shell/entry_list.h"
#include "state/launcher.h"
#include "tests/support/harness.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// `cat from` (named `times` over in one process) with its output into `to` (created anew; /dev/null for
// a read), synced when `sync`; the time it takes, best of `runs`.
double CatMs(const fs::path& from, const fs::path& to, bool sync, int runs = 3, int times = 1) {
  double best = 1e300;
  std::string path = from.string();
  std::vector<char*> argv = {const_cast<char*>("cat")};
  for (int i = 0; i < times; ++i) argv.push_back(path.data());
  argv.push_back(nullptr);
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    pid_t pid = 0;
    int status = 0;
    bool ok = posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) == 0 &&
              ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (sync) ::fsync(out);
    ::close(out);
    if (!ok) return 0;
    best = std::min(best, Ms(Clock::now() - start));
  }
  return best;
}

// A launcher with MAPS\BENCH.MAP of `entries` generated entries, and where each block of it ends.
struct BigMap {
  support::LauncherFixture f{"wait 2000000000\n"};
  std::vector<std::uint64_t> blockEnd;  // [0] the title block, [k] entry k
  fs::path map;

  explicit BigMap(int entries) {
    f.drive.MakeDir("MAPS");
    map = f.drive.path() / "MAPS" / "BENCH.MAP";
    {
      std::ofstream out(map, std::ios::binary);
      std::string block = "Generierte Karte\r\n" + lumiroad::kSeparator + "\r\n";
      std::uint64_t at = 0;
      auto put = [&] {
        out << block;
        at += block.size();
        blockEnd.push_back(at);
      };
      put();
      for (int i = 1; i <= entries; ++i) {
        block = "Programm Nummer " + std::to_string(i) +
                "\r\nPC Player CD 07/96\r\nStrategie\r\nMS-DOS 5.0\r\n****\r\nD:\\PROG\\START.EXE\r\n" +
                std::string(lumiroad::kDescriptionHeader) + "\r\n";
        for (int d = 0; d < 6; ++d)
          block += "Eine Zeile der Beschreibung, Nummer " + std::to_string(d) + "\r\n";
        block += std::string(lumiroad::kBatchHeader) + "\r\nD:\r\nCD \\PROG\r\nSTART.EXE\r\n" +
                 lumiroad::kSeparator + "\r\n";
        put();
      }
    }
    l().catalogue.MapName = "BENCH";
    // As the launcher's start does: its scratch files (the working copy) are committed without a sync.
    if (!f.pc->dos.SetScratchDirectory(lumiroad::ScratchPath(l(), "."))) std::abort();
  }

  // The yardstick's parts, measured now: a read of the map (`times` over in one cat, for a small map
  // whose single read would be lost beside the start of cat), a copy and a durable copy of it. What
  // starting cat costs, measured on an empty file, is not the hardware's: it is taken off each.
  struct Hardware {
    double readMs = 0, copyMs = 0, durableCopyMs = 0;
  };
  Hardware TimeCat(int runs, int times = 1, bool copies = true) const {
    const fs::path empty = f.drive.path() / "TEMPORY" / "EMPTY.TMP";
    std::ofstream{empty};
    const double start = CatMs(empty, "/dev/null", false, runs);
    fs::remove(empty);
    Hardware h;
    h.readMs = std::max(0.0, CatMs(map, "/dev/null", false, runs, times) - start) / times;
    if (copies) {
      h.copyMs = std::max(0.0, CatMs(map, f.drive.path() / "TEMPORY" / "CAT.TMP", false, runs) - start);
      // The copy back goes over a synced file of the map's size, as the commit replaces the map: what
      // the disk does with the blocks it frees belongs to the yardstick too.
      const fs::path back = f.drive.path() / "MAPS" / "CAT.MAP";
      CatMs(map, back, true, 1);
      h.durableCopyMs = std::max(0.0, CatMs(map, back, true, runs) - start);
      fs::remove(f.drive.path() / "TEMPORY" / "CAT.TMP");
      fs::remove(f.drive.path() / "MAPS" / "CAT.MAP");
    }
    return h;
  }
  lumiroad::Launcher& l() { return f.l(); }
  int Entries() const { return static_cast<int>(blockEnd.size()) - 1; }

  // The passes of one view change with the list at `top`: the whole file, then up to the last row.
  double ViewPasses(int top) const {
    int last = std::min(Entries(), top + lumiroad::kListRows - 1);
    return 1.0 + static_cast<double>(blockEnd[static_cast<std::size_t>(last)]) /
                     static_cast<double>(blockEnd.back());
  }
  void At(int top) {
    l().idleCount = 0;  // the screen saver stays away from the virtual clock's many seconds
    l().catalogue.TopEntry = top;
    l().catalogue.SelectedRow = 1;
    f.Run([&] { lumiroad::LoadCatalogue(l()); });
  }
};

BigMap& MapOf(int entries) {
  static std::map<int, std::unique_ptr<BigMap>> maps;
  auto& m = maps[entries];
  if (!m) m = std::make_unique<BigMap>(entries);
  return *m;
}

// Runs `op` (after `before`, untimed) for every iteration, and right after it the yardstick: `passes`
// reads and the copies of the map. Reports the iteration whose ratio is the median, so that one slow
// moment of the disk on either side does not decide the row.
template <typename Before, typename Op>
void Measure(benchmark::State& state, BigMap& m, Before before, Op op, double passes, int copies,
             int readTimes = 1) {
  struct Run {
    double op, yard;
  };
  std::vector<Run> runs;
  for (auto _ : state) {
    before();
    auto start = Clock::now();
    m.f.Run(op);
    const double took = Ms(Clock::now() - start);
    const BigMap::Hardware h = m.TimeCat(3, readTimes, copies > 0);
    runs.push_back({took, h.readMs * passes + h.copyMs + h.durableCopyMs});
  }
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.op * b.yard < b.op * a.yard; });
  const Run median = runs[runs.size() / 2];
  state.counters["op_ms"] = median.op;
  state.counters["cat_ms"] = median.yard;
  state.counters["passes"] = passes;
  state.counters["ratio"] = median.yard > 0 ? median.op / median.yard : 0;
}

void BM_FirstMainScreen(benchmark::State& state) {
  BigMap& m = MapOf(static_cast<int>(state.range(0)));
  Measure(
      state, m, [&] { m.At(1); },
      [&] {
        lumiroad::LoadMap(m.l(), "BENCH");
        lumiroad::RepaintMainScreen(m.l());
      },
      m.ViewPasses(1), 0);
}

void BM_PageDownTop(benchmark::State& state) {
  BigMap& m = MapOf(static_cast<int>(state.range(0)));
  Measure(
      state, m, [&] { m.At(1); }, [&] { lumiroad::ListPageDown(m.l()); }, m.ViewPasses(21), 0);
  if (m.l().catalogue.TopEntry != 21) state.SkipWithError("the page did not move");
}

void BM_PageDownEnd(benchmark::State& state) {
  BigMap& m = MapOf(static_cast<int>(state.range(0)));
  const int n = m.Entries();
  Measure(
      state, m, [&] { m.At(n - 40); }, [&] { lumiroad::ListPageDown(m.l()); }, m.ViewPasses(n - 20), 0);
  if (m.l().catalogue.TopEntry != n - 20) state.SkipWithError("the page did not move");
}

// What the entry menu's "Einfügen" and "Löschen" do: the rewrite, then the main screen painted anew.
void InsertEntry(lumiroad::Launcher& l) {
  if (lumiroad::InsertTemplateEntry(l)) lumiroad::RepaintMainScreen(l);
}
void DeleteEntry(lumiroad::Launcher& l) {
  if (lumiroad::RemoveSelectedEntry(l)) lumiroad::RepaintMainScreen(l);
}

void BM_InsertEntry(benchmark::State& state) {
  BigMap& m = MapOf(static_cast<int>(state.range(0)));
  bool inserted = false;
  Measure(
      state, m,
      [&] {
        if (inserted) m.f.Run([&] { DeleteEntry(m.l()); });
        m.At(1);
      },
      [&] {
        InsertEntry(m.l());
        inserted = true;
      },
      m.ViewPasses(1), 2);
  if (m.l().catalogue.RowNames[1] != "@Name") state.SkipWithError("nothing was inserted");
  m.f.Run([&] { DeleteEntry(m.l()); });
  if (m.l().catalogue.BlockCount != m.Entries() + 1) state.SkipWithError("the map was not put back");
}

void BM_DeleteEntry(benchmark::State& state) {
  BigMap& m = MapOf(static_cast<int>(state.range(0)));
  bool deleted = false;
  Measure(
      state, m,
      [&] {
        if (deleted) m.f.Run([&] { InsertEntry(m.l()); });
        m.At(1);
      },
      [&] {
        DeleteEntry(m.l());
        deleted = true;
      },
      m.ViewPasses(1), 2);
  if (m.l().catalogue.BlockCount != m.Entries()) state.SkipWithError("nothing was deleted");
  m.f.Run([&] { InsertEntry(m.l()); });
}

void BM_PageThrough(benchmark::State& state) {
  BigMap& m = MapOf(static_cast<int>(state.range(0)));
  const int n = m.Entries();
  double passes = 0;
  for (int top = 21; top < n; top += 20) passes += m.ViewPasses(top);
  Measure(
      state, m, [&] { m.At(1); },
      [&] {
        while (m.l().catalogue.TopEntry < m.l().catalogue.BlockCount - 1) {
          m.l().idleCount = 0;
          lumiroad::ListPageDown(m.l());
        }
      },
      passes, 0, 50);
}

}  // namespace

BENCHMARK(BM_FirstMainScreen)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDownTop)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDownEnd)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertEntry)->Arg(100000)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteEntry)->Arg(100000)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageThrough)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);

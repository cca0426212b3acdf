// The map operations against the hardware: each beside `cat` of the file it reads, times the passes the
// design makes over it, measured in the same run on the same files. A view change reads the map twice
// (a counting pass over the whole file and a reading pass up to the last row shown, counted as the part
// of the file it reads); an insert or a delete copies the map to the working copy (`cat MAP > COPY`),
// copies that back (`cat COPY > MAP` and a sync of it, as the commit of a map syncs) and then reads the
// new map as a view change does.
//
// The time cat takes to start (cat of an empty file) is taken off each yardstick.
//
// Counters: op_ms (the operation, best of the runs), cat_ms (the yardstick), ratio. Arguments: entries.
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
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/map_file.h"
#include "graphics/main_screen.h"
#include "shell/entry_list.h"
#include "tests/support/harness.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// `cat from` with its output into `to` (created anew; /dev/null for a read), synced when `sync`; the
// time it takes, best of three.
double CatMs(const fs::path& from, const fs::path& to, bool sync) {
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    auto start = Clock::now();
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    std::string path = from.string();
    char* argv[] = {const_cast<char*>("cat"), path.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    bool ok = posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) == 0 &&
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
  double readMs = 0, copyMs = 0, durableCopyMs = 0;  // each without the start of a process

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
    // What starting cat costs, measured on an empty file, is not the hardware's: it is taken off.
    const fs::path empty = f.drive.path() / "TEMPORY" / "EMPTY.TMP";
    std::ofstream{empty};
    const double start = CatMs(empty, "/dev/null", false);
    fs::remove(empty);
    readMs = std::max(0.0, CatMs(map, "/dev/null", false) - start);
    copyMs = std::max(0.0, CatMs(map, f.drive.path() / "TEMPORY" / "CAT.TMP", false) - start);
    durableCopyMs = std::max(0.0, CatMs(map, f.drive.path() / "MAPS" / "CAT.MAP", true) - start);
    fs::remove(f.drive.path() / "TEMPORY" / "CAT.TMP");
    fs::remove(f.drive.path() / "MAPS" / "CAT.MAP");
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

// Runs `op` (after `before`, untimed) for every iteration; reports the best time against `passes`
// reads and the copies of the yardstick.
template <typename Before, typename Op>
void Measure(benchmark::State& state, BigMap& m, Before before, Op op, double passes, int copies) {
  double best = 1e300;
  for (auto _ : state) {
    before();
    auto start = Clock::now();
    m.f.Run(op);
    best = std::min(best, Ms(Clock::now() - start));
  }
  double yard = m.readMs * passes + (copies > 0 ? m.copyMs + m.durableCopyMs : 0);
  state.counters["op_ms"] = best;
  state.counters["cat_ms"] = yard;
  state.counters["passes"] = passes;
  state.counters["ratio"] = yard > 0 ? best / yard : 0;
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
      passes, 0);
}

}  // namespace

BENCHMARK(BM_FirstMainScreen)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDownTop)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDownEnd)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertEntry)->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteEntry)->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageThrough)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond);

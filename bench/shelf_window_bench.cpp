// The shelf window over 750 generated maps of 20 entries: opening it (the shelf read, the window drawn;
// closed again by Esc) and one keystroke of filtering, beside `grep -ri` of a word over the same maps
// in the same run (its start, measured on an empty folder, taken off).
//
// Counters (best of the runs): open_ms, read_ms (Shelf::Read alone, part of open_ms), key_ms (one
// keystroke, from the query typed and erased four times: the filter and the list drawn anew), grep_ms,
// open_per_grep, key_per_grep.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "catalogue/map_file.h"
#include "catalogue/shelf.h"
#include "shell/shelf_window.h"
#include "tests/support/harness.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMaps = 750;
constexpr int kEntries = 20;
// The query typed one character at a time; the last keystrokes narrow the shelf to one map.
constexpr const char* kQuery = "spiel 512-1";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// `grep -ri WORD DIR` with its output thrown away: the best of three, in ms.
double GrepMs(const std::string& word, const fs::path& dir) {
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string w = word, d = dir.string();
    char* argv[] = {const_cast<char*>("grep"), const_cast<char*>("-ri"), w.data(), d.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    auto start = Clock::now();
    bool ok = posix_spawnp(&pid, "grep", &actions, nullptr, argv, environ) == 0 &&
              ::waitpid(pid, &status, 0) == pid;
    posix_spawn_file_actions_destroy(&actions);
    if (!ok) return 0;
    best = std::min(best, Ms(Clock::now() - start));
  }
  return best;
}

struct ShelfOfMaps {
  support::LauncherFixture f{"wait 2000000000\n"};
  double grepMs = 0;

  ShelfOfMaps() {
    f.drive.MakeDir("MAPS");
    for (int m = 1; m <= kMaps; ++m) {
      std::ofstream out(f.drive.path() / "MAPS" / ("H" + std::to_string(1000 + m).substr(1) + ".MAP"),
                        std::ios::binary);
      out << "Heft " << m << " der Sammlung\r\n" << lumiroad::kSeparator << "\r\n";
      for (int e = 1; e <= kEntries; ++e) {
        out << "Spiel " << m << "-" << e << "\r\nCD " << m << "\r\nStrategie\r\nDOS\r\n***\r\nD:\\P" << e
            << "\\START.EXE\r\n"
            << lumiroad::kDescriptionHeader << "\r\n";
        for (int d = 0; d < 6; ++d) out << "Eine Zeile der Beschreibung, Nummer " << d << "\r\n";
        out << lumiroad::kBatchHeader << "\r\nD:\r\nCD \\P" << e << "\r\nSTART.EXE\r\n"
            << lumiroad::kSeparator << "\r\n";
      }
    }
    const fs::path empty = f.drive.path() / "TEMPORY" / "EMPTY";
    fs::create_directories(empty);
    const double start = GrepMs(kQuery, empty);
    fs::remove(empty);
    grepMs = std::max(0.0, GrepMs(kQuery, f.drive.path() / "MAPS") - start);
  }

  // The window opened, `rounds` times the query typed and erased again, closed by Esc: the time it takes.
  double Session(int rounds) {
    f.l().idleCount = 0;  // the screen saver stays away from the virtual clock's many seconds
    std::string script;
    for (int r = 0; r < rounds; ++r) {
      script += std::string("type ") + kQuery + "\n";
      for (std::size_t i = 0; i < std::string_view(kQuery).size(); ++i) script += "key Backspace\n";
    }
    f.SetScript(script + "key Esc\nwait 2000000000\n");
    auto start = Clock::now();
    f.Run([&] { lumiroad::ShelfWindow(f.l()); });
    return Ms(Clock::now() - start);
  }
};

void BM_ShelfWindow(benchmark::State& state) {
  static ShelfOfMaps shelf;
  constexpr int kRounds = 4;
  double open = 1e300, typed = 1e300;
  for (auto _ : state) {
    open = std::min(open, shelf.Session(0));
    typed = std::min(typed, shelf.Session(kRounds));
  }
  double read = 1e300;
  for (int run = 0; run < 3; ++run) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(lumiroad::Shelf::Read(shelf.f.drive.path() / "MAPS"));
    read = std::min(read, Ms(Clock::now() - start));
  }
  const double key = std::max(0.0, typed - open) / (2.0 * kRounds * std::string_view(kQuery).size());
  state.counters["open_ms"] = open;
  state.counters["read_ms"] = read;
  state.counters["key_ms"] = key;
  state.counters["grep_ms"] = shelf.grepMs;
  state.counters["open_per_grep"] = shelf.grepMs > 0 ? open / shelf.grepMs : 0;
  state.counters["key_per_grep"] = shelf.grepMs > 0 ? key / shelf.grepMs : 0;
}
BENCHMARK(BM_ShelfWindow)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

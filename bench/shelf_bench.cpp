// The shelf's search against the time of one frame at 60 Hz: Shelf::Matching over 750 maps of 50
// entries, as the shelf window runs it at every key typed.
//   BM_ShelfMatching   counters matching_ms (the slowest of the queries, best of the runs), per_frame
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "catalogue/map_file.h"
#include "catalogue/shelf.h"
#include "tests/support/harness.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_ShelfMatching(benchmark::State& state) {
  support::TempDir c;
  support::MakeInstallation(c);
  for (int m = 0; m < 750; ++m) {
    std::vector<std::string> lines = {"Heft " + std::to_string(m), lumiroad::kSeparator};
    for (int e = 1; e <= 50; ++e)
      for (const std::string& line :
           {"Programm " + std::to_string(m) + "-" + std::to_string(e) +
                (m == 612 && e == 37 ? " R\x84tsel" : ""),
            std::string("CD"), std::string("Spiel"), std::string("DOS"), std::string("***"),
            std::string("X.EXE"), std::string(lumiroad::kDescriptionHeader), std::string("Text"),
            std::string(lumiroad::kBatchHeader), lumiroad::kSeparator})
        lines.push_back(line);
    c.Write("MAPS/H" + std::to_string(m) + ".MAP", support::MapText(lines));
  }
  const lumiroad::Shelf shelf = lumiroad::Shelf::Read(c.path() / "MAPS");
  const char* queries[] = {"r", "raetsel", "programm 612-3", "spass", "heft 7"};
  double slowest = 0;
  for (auto _ : state) {
    for (const char* q : queries) {
      double best = 1e300;
      for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(shelf.Matching(q));
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
      slowest = std::max(slowest, best);
    }
  }
  if (shelf.Matching("raetsel").size() != 1) state.SkipWithError("the search found the wrong maps");
  state.counters["matching_ms"] = slowest;
  state.counters["per_frame"] = slowest / (1000.0 / 60);
}
BENCHMARK(BM_ShelfMatching)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

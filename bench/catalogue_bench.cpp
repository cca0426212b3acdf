// LoadCatalogue against the least any reader of a map must do: the same file read twice line by line
// through a text file's 255-character buffer. The counter "ratio" is LoadCatalogue's time over that.
// Arguments: entries in the map, and where the list stands (0 at the top, 1 at the end, where the
// reading pass also runs through the whole file).
#include <benchmark/benchmark.h>

#include <chrono>

#include "catalogue/map_file.h"
#include "tests/support/harness.h"

namespace {

std::string GeneratedMap(int entries) {
  std::vector<std::string> lines = {"Generierte Karte", lumiroad::kSeparator};
  for (int i = 1; i <= entries; ++i) {
    lines.push_back("Programm Nummer " + std::to_string(i));
    lines.insert(lines.end(), {"PC Player CD 07/96", "Strategie", "MS-DOS 5.0", "****", "D:\\PROG\\START.EXE",
                               std::string(lumiroad::kDescriptionHeader)});
    for (int d = 0; d < 6; ++d) lines.push_back("Eine Zeile der Beschreibung, Nummer " + std::to_string(d));
    lines.emplace_back(lumiroad::kBatchHeader);
    lines.insert(lines.end(), {"D:", "CD \\PROG", "START.EXE"});
    lines.push_back(lumiroad::kSeparator);
  }
  return support::MapText(lines);
}

void ReadTwice(pc::Dos& dos) {
  for (int pass = 0; pass < 2; ++pass) {
    pc::TextFile in(dos, "MAPS\\BENCH.MAP");
    in.Reset();
    while (!in.Eof()) benchmark::DoNotOptimize(in.ReadLine());
    in.Close();
  }
}

void BM_LoadCatalogue(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  support::LauncherFixture f;
  f.drive.Write("MAPS/BENCH.MAP", GeneratedMap(entries));
  auto& l = f.l();
  l.catalogue.MapName = "BENCH";
  l.catalogue.TopEntry = static_cast<std::int16_t>(state.range(1) == 0 ? 1 : std::max(1, entries - 20));
  l.catalogue.SelectedRow = 1;

  using Clock = std::chrono::steady_clock;
  Clock::duration load{}, baseline{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    lumiroad::LoadCatalogue(l);
    auto t1 = Clock::now();
    ReadTwice(f.pc->dos);
    auto t2 = Clock::now();
    load += t1 - t0;
    baseline += t2 - t1;
  }
  if (l.catalogue.BlockCount != entries + 1) state.SkipWithError("the map was not read");
  state.counters["ratio"] = static_cast<double>(load.count()) / static_cast<double>(baseline.count());
  state.counters["load_us"] = std::chrono::duration<double, std::micro>(load).count() / state.iterations();
}

}  // namespace

BENCHMARK(BM_LoadCatalogue)->ArgsProduct({{100, 1000, 10000}, {0, 1}})->Unit(benchmark::kMicrosecond);

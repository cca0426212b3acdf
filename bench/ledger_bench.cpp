// The performance ledger's ratios that the program measures on itself, each against a yardstick taken
// in the same run (scripts/ledger prints them with their targets):
//   BM_PaintMainScreen   the whole main screen against one full-screen Bar      counter per_full_screen_bar
//   BM_PresentFrame      composing and scaling a frame for a 1280×960 window    counter per_frame_budget
//                        against the 16.7 ms of one display refresh
//   BM_RoundTrip         "Start!" of a program that ends at once until the      counter per_cold_start
//                        main screen is back, against the launcher's cold start
//                        to its main screen (both headless, in-process, real time)
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/map_file.h"
#include "graphics/main_screen.h"
#include "platform/screen_image.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_PaintMainScreen(benchmark::State& state) {
  support::LauncherFixture f;
  const fs::path demo = fs::path(LUMIROAD_SOURCE_DEMO) / "C" / "MAPS" / "DEMO.MAP";
  f.drive.Write("MAPS/DEMO.MAP", [&] {
    std::ifstream in(demo, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }());
  lumiroad::Launcher& l = f.l();
  l.catalogue.MapName = "DEMO";
  lumiroad::LoadCatalogue(l);
  // The yardstick: a full-screen Bar, timed over enough fills to be steady.
  auto bar = [&] {
    constexpr int kFills = 200;
    auto start = Clock::now();
    for (int i = 0; i < kFills; ++i) {
      f.pc->graph.SetFillStyle(1, i & 0xFF);
      f.pc->graph.Bar(0, 0, 639, 479);
    }
    return Seconds(Clock::now() - start) / kFills;
  };
  const double barSeconds = bar();
  auto start = Clock::now();
  for (auto _ : state) {
    f.Run([&] { lumiroad::PaintMainScreen(l); });
    benchmark::DoNotOptimize(f.pc->vga.Pixels()[0]);
  }
  const double paint = Seconds(Clock::now() - start) / static_cast<double>(state.iterations());
  state.counters["per_full_screen_bar"] = paint / barSeconds;
}
BENCHMARK(BM_PaintMainScreen)->Unit(benchmark::kMicrosecond);

void BM_PresentFrame(benchmark::State& state) {
  support::LauncherFixture f;
  lumiroad::Launcher& l = f.l();
  f.Run([&] { lumiroad::PaintMainScreen(l); });
  pc::ScreenImage image;
  const int width = 1280, height = 960;
  std::vector<std::uint32_t> target(static_cast<std::size_t>(width) * height);
  const pc::Letterbox box = pc::FitScreen(width, height);
  auto start = Clock::now();
  for (auto _ : state) {
    pc::ComposeScreen(*f.pc, true, image);
    pc::ScaleInto(image, box, target.data(), width, height, width);
    benchmark::DoNotOptimize(target[0]);
  }
  const double frame = Seconds(Clock::now() - start) / static_cast<double>(state.iterations());
  state.counters["per_frame_budget"] = frame / (1.0 / 60);
}
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond);

// The built-in drives copied once; every run boots the machine on them.
struct Drives {
  support::TempDir c, d;
  support::RunOptions options;
  Drives() {
    const fs::path demo = fs::path(LUMIROAD_SOURCE_DEMO);
    fs::copy(demo / "C", c.path(), fs::copy_options::recursive);
    fs::copy(demo / "D", d.path(), fs::copy_options::recursive);
    options.extraDrives.push_back({'D', d.path(), true});
  }
  // Boots, closes the credits, runs `cycles` launches of the first entry (each closing the log page of
  // its return), and switches off. Real seconds taken.
  double Run(int cycles) {
    options.script = support::LaunchCyclesScript(cycles);
    auto start = Clock::now();
    support::RunMachine(c, options);
    return Seconds(Clock::now() - start);
  }
};

void BM_RoundTrip(benchmark::State& state) {
  Drives drives;
  constexpr int kCycles = 20;
  double cold = 1e9, cycle = 1e9;
  for (auto _ : state) {
    cold = std::min(cold, drives.Run(0));
    cycle = std::min(cycle, (drives.Run(kCycles) - drives.Run(0)) / kCycles);
  }
  state.counters["cold_start_ms"] = cold * 1000;
  state.counters["round_trip_ms"] = cycle * 1000;
  state.counters["per_cold_start"] = cycle / cold;
}
BENCHMARK(BM_RoundTrip)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

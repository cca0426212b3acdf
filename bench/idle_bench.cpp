// How many polls per second the idle launcher runs headless: the main loop against the virtual clock
// while nothing happens (each idle poll jumps to the next second).
#include <benchmark/benchmark.h>

#include "graphics/mouse_call.h"
#include "shell/main_loop.h"
#include "tests/support/harness.h"

static void BM_IdleMainLoopPass(benchmark::State& state) {
  support::LauncherFixture f;
  f.SetScript("wait 1000000000\n");
  auto& l = f.l();
  for (auto _ : state) {
    f.Run([&] { lumiroad::MainLoopPass(l); });
  }
  state.counters["polls/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdleMainLoopPass);

BENCHMARK_MAIN();

// How many polls per second the idle launcher runs headless: the main loop against the virtual clock
// while nothing happens, the pointer resting where no region reacts.
#include <benchmark/benchmark.h>

#include "graphics/main_screen.h"
#include "graphics/mouse_call.h"
#include "shell/main_loop.h"
#include "tests/support/harness.h"

static void BM_IdleMainLoopPass(benchmark::State& state) {
  support::LauncherFixture f;
  lumiroad::PaintMainScreen(f.l());
  f.SetScript("move 118 470\nwait 1000000000\n");
  auto& l = f.l();
  std::uint64_t polls = f.backend->PollCount();
  std::int64_t startMs = f.backend->NowMs();
  for (auto _ : state) {
    l.idleCount = 0;  // measure the idle main screen, not the screen saver that would start after 31 s
    f.Run([&] { lumiroad::MainLoopPass(l); });
  }
  state.counters["polls/s"] =
      benchmark::Counter(static_cast<double>(f.backend->PollCount() - polls), benchmark::Counter::kIsRate);
  state.counters["virtual_s"] = static_cast<double>(f.backend->NowMs() - startMs) / 1000.0;
}
BENCHMARK(BM_IdleMainLoopPass);

BENCHMARK_MAIN();

// Opening and closing a message dialog on the headless PC (room check, dimming, the background to its
// scratch file and back, drawing, one loop pass that reads Esc), measured against one full-screen Bar
// fill. The counter "per_full_screen_bar" gives the dialog's cost in full-screen fills.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "dialogs/dialog.h"
#include "tests/support/harness.h"

namespace {

// A launcher in graphics mode on a headless PC, with a script that closes the dialog at once.
struct Bench {
  support::LauncherFixture f;
  std::string escape = "key Esc\nwait 50\n";

  // True when the dialog closed by the Esc (and not by the script running out).
  bool Dialog() {
    f.SetScript(escape);
    return f.Run([&] {
      lumiroad::ShowDialog(f.l(), "Hinweis", "Die Konfiguration wurde gespeichert.", "", lumiroad::DlgOk);
    });
  }
  void FullScreenBar(int colour) {
    f.pc->graph.SetFillStyle(1, colour);
    f.pc->graph.Bar(0, 0, 639, 479);
  }
};

double SecondsPerFullScreenBar(Bench& b) {
  constexpr int kFills = 200;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFills; ++i) b.FullScreenBar(i & 0xFF);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count() / kFills;
}

void BM_FullScreenBar(benchmark::State& state) {
  Bench b;
  int colour = 0;
  for (auto _ : state) {
    b.FullScreenBar(colour++ & 0xFF);
    benchmark::DoNotOptimize(b.f.pc->vga.Pixels()[0]);
  }
}
BENCHMARK(BM_FullScreenBar);

void BM_DialogOpenAndClose(benchmark::State& state) {
  Bench b;
  if (!b.Dialog()) {
    state.SkipWithError("the dialog did not close by its key");
    return;
  }
  const double bar = SecondsPerFullScreenBar(b);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) b.Dialog();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0 && bar > 0)
    state.counters["per_full_screen_bar"] = took.count() / static_cast<double>(state.iterations()) / bar;
}
BENCHMARK(BM_DialogOpenAndClose);

}  // namespace

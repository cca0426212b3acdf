// What the sandbox costs: the start of a host program (a program that ends at once) and of a DOSBox
// session (a bare start that exits from its autoexec), each without and with the sandbox, taken in turns
// in one run. Counters: the mean of each in milliseconds and their ratio (aim: under 1.10 for DOSBox).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>

#include "machine/host_process.h"
#include "machine/sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;

double RunMs(const machine::HostCommand& command) {
  auto start = Clock::now();
  auto status = machine::RunHostProcess(
      command, [](std::string_view) {}, [] {});
  if (!status) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Compare(benchmark::State& state, const machine::HostCommand& plain, const machine::SandboxSpec& box) {
  std::string why;
  auto boxed = machine::Sandboxed(plain, box, why);
  if (!boxed || !machine::SandboxAvailable(box.program)) {
    state.SkipWithError("no sandbox can be made here");
    return;
  }
  double plainMs = 0, boxedMs = 0;
  for (auto _ : state) {
    plainMs += RunMs(plain);
    boxedMs += RunMs(*boxed);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plainMs / n;
  state.counters["sandboxed_ms"] = boxedMs / n;
  state.counters["ratio"] = boxedMs / plainMs;
}

void BM_SandboxCostHostProgram(benchmark::State& state) {
  machine::HostCommand command;
  command.program = "/bin/true";
  command.captureOutput = false;
  Compare(state, command, machine::SandboxSpec{});
}
BENCHMARK(BM_SandboxCostHostProgram)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_SandboxCostDosboxStart(benchmark::State& state) {
  auto dosbox = machine::FindInPath("dosbox");
  if (!dosbox) {
    state.SkipWithError("DOSBox is not installed");
    return;
  }
  machine::TempFolder folder("bench");
  std::ofstream(folder.path() / "dosbox.conf")
      << "[sdl]\nfullscreen=false\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\nexit\n";
  machine::HostCommand command;
  command.program = *dosbox;
  command.arguments = {"-conf", (folder.path() / "dosbox.conf").string(), "-noprimaryconf", "-nolocalconf"};
  command.workingDirectory = folder.path();
  command.environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  command.captureOutput = false;
  machine::SandboxSpec box;
  box.binds = {{folder.path(), false}};
  Compare(state, command, box);
}
BENCHMARK(BM_SandboxCostDosboxStart)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

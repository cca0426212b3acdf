// A launch of an entry with three DOS program lines, from "Start!" until the main screen is back: in one
// DOSBox session, and with each program through a second shell (COMMAND /C, COMMAND.COM /C, %COMSPEC% /C),
// which is the session's own shell, each against one bare DOSBox start (DOSBox starting and
// ending at once) measured in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "machine/host_process.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// DOSBox starting without a window and ending at once.
double BareDosBoxStart(const fs::path& dosbox, const support::TempDir& dir) {
  dir.Write("bare.conf", "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\nexit\n");
  machine::HostCommand command;
  command.program = dosbox;
  command.arguments = {"-conf", (dir.path() / "bare.conf").string()};
  command.captureOutput = false;
  command.workingDirectory = dir.path();
  command.environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  auto start = Clock::now();
  machine::RunHostProcess(
      command, [](std::string_view) {}, [] {});
  return Since(start);
}

// The built-in drives with the first entry's batch file (D:\STERNE\STERNE.BAT) replaced by `batch`.
struct Drives {
  support::TempDir c, d;
  support::RunOptions options;
  explicit Drives(const std::string& batch) {
    const fs::path demo = fs::path(LUMIROAD_SOURCE_DEMO);
    fs::copy(demo / "C", c.path(), fs::copy_options::recursive);
    fs::copy(demo / "D", d.path(), fs::copy_options::recursive);
    d.Write("STERNE/STERNE.BAT", batch);
    d.Write("STERNE/HALLO.COM", support::DosProgram("HELLO"));
    options.extraDrives.push_back({'D', d.path(), false});
  }
  double Run(int cycles) {
    options.script = support::LaunchCyclesScript(cycles);
    auto start = Clock::now();
    support::RunMachine(c, options);
    return Since(start);
  }
  // One launch and return: the run with one cycle less the run without.
  double RoundTrip() { return Run(1) - Run(0); }
};

void BM_DosSessionRoundTrip(benchmark::State& state) {
  auto dosbox = machine::FindInPath("dosbox");
  if (!dosbox) {
    state.SkipWithError("DOSBox is not installed");
    return;
  }
  support::TempDir dir;
  Drives session("@ECHO OFF\r\nHALLO\r\nHALLO\r\nHALLO\r\n");
  // Each program through a second shell, in each of the ways an entry names it: still one DOSBox.
  Drives shells("@ECHO OFF\r\nCOMMAND /C HALLO\r\nCOMMAND.COM /C HALLO\r\n%COMSPEC% /C HALLO\r\n");
  double bare = 1e9, one = 1e9, shell = 1e9;
  for (auto _ : state) {
    bare = std::min(bare, BareDosBoxStart(*dosbox, dir));
    one = std::min(one, session.RoundTrip());
    shell = std::min(shell, shells.RoundTrip());
  }
  state.counters["bare_start_ms"] = bare * 1000;
  state.counters["session_ms"] = one * 1000;
  state.counters["shell_ms"] = shell * 1000;
  state.counters["session_per_bare_start"] = one / bare;
  state.counters["shell_per_bare_start"] = shell / bare;
}
BENCHMARK(BM_DosSessionRoundTrip)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

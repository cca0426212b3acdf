// What the sandbox costs: the start of a host program (a program that ends at once) and of a DOSBox
// session (a bare start that exits from its autoexec), each without and with the sandbox, taken in turns
// in one run. Counters: the mean of each in milliseconds and their ratio (aim: under 1.10 for DOSBox).
// And what the untrusted display costs on top (the SandboxCostUntrustedDisplay rows, on $DISPLAY): the
// same starts in the sandbox with the display, made each time as the machine makes it (xauth's own
// authorization for the start) against the display as the launcher has it (its socket and the user's
// authority file bound), the DOSBox start with its window (aim: at most 1.05). Run under an X server
// with access control that does not reset when its last client goes, as a desktop's does not:
//   xauth -f FILE add :N . $(mcookie); Xvfb :N -auth FILE -noreset & DISPLAY=:N XAUTHORITY=FILE ...
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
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

// A bare DOSBox that ends at once, with its configuration in `folder`.
machine::HostCommand DosBoxThatEnds(const std::filesystem::path& dosbox, const std::filesystem::path& folder,
                                    std::vector<std::string> environment) {
  std::ofstream(folder / "dosbox.conf")
      << "[sdl]\nfullscreen=false\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\nexit\n";
  machine::HostCommand command;
  command.program = dosbox;
  command.arguments = {"-conf", (folder / "dosbox.conf").string(), "-noprimaryconf", "-nolocalconf"};
  command.workingDirectory = folder;
  command.environment = std::move(environment);
  command.captureOutput = false;
  return command;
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
  machine::SandboxSpec box;
  box.binds = {{folder.path(), false}};
  Compare(state, DosBoxThatEnds(*dosbox, folder.path(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}),
          box);
}
BENCHMARK(BM_SandboxCostDosboxStart)->Iterations(8)->Unit(benchmark::kMillisecond);

// A start in the sandbox with the display, its sandbox made for each start as the machine makes it:
// with the program's own untrusted authorization (`untrusted`), or with the launcher's own display (its
// socket and authority file bound as any file). Milliseconds; negative where it could not be made.
double DisplayStartMs(const machine::HostCommand& command, const machine::SandboxSpec& base, bool untrusted) {
  auto start = Clock::now();
  machine::TempFolder folder("display");
  machine::SandboxSpec box = base;
  machine::HostCommand plain = command;
  if (untrusted) {
    box.display = true;
    box.folder = folder.path();
  } else {
    std::string display = std::getenv("DISPLAY");
    box.binds.push_back({"/tmp/.X11-unix/X" + display.substr(display.find(':') + 1), true});
    box.binds.push_back({std::getenv("XAUTHORITY"), false});
    plain.environment.push_back("DISPLAY=" + display);
    plain.environment.push_back(std::string("XAUTHORITY=") + std::getenv("XAUTHORITY"));
  }
  std::string why;
  auto boxed = machine::Sandboxed(plain, box, why);
  if (!boxed || !why.empty()) return -1;
  if (!machine::RunHostProcess(
          *boxed, [](std::string_view) {}, [] {}))
    return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void CompareDisplay(benchmark::State& state, const machine::HostCommand& command,
                    const machine::SandboxSpec& box) {
  const char* display = std::getenv("DISPLAY");
  const char* xauthority = std::getenv("XAUTHORITY");
  if (!display || !xauthority || !machine::SandboxAvailable(box.program)) {
    state.SkipWithError("needs DISPLAY, XAUTHORITY and a sandbox");
    return;
  }
  if (DisplayStartMs(command, box, true) < 0) {
    state.SkipWithError("no untrusted authorization can be made on this display");
    return;
  }
  double trustedMs = 0, untrustedMs = 0;
  for (auto _ : state) {
    trustedMs += DisplayStartMs(command, box, false);
    untrustedMs += DisplayStartMs(command, box, true);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["launchers_display_ms"] = trustedMs / n;
  state.counters["untrusted_display_ms"] = untrustedMs / n;
  state.counters["ratio"] = untrustedMs / trustedMs;
}

void BM_SandboxCostUntrustedDisplayHostProgram(benchmark::State& state) {
  machine::HostCommand command;
  command.program = "/bin/true";
  command.captureOutput = false;
  CompareDisplay(state, command, machine::SandboxSpec{});
}
BENCHMARK(BM_SandboxCostUntrustedDisplayHostProgram)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_SandboxCostUntrustedDisplayDosboxStart(benchmark::State& state) {
  auto dosbox = machine::FindInPath("dosbox");
  if (!dosbox) {
    state.SkipWithError("DOSBox is not installed");
    return;
  }
  machine::TempFolder folder("bench");
  machine::SandboxSpec box;
  box.binds = {{folder.path(), false}};
  // Its window on the display.
  CompareDisplay(state, DosBoxThatEnds(*dosbox, folder.path(), {"SDL_AUDIODRIVER=dummy"}), box);
}
BENCHMARK(BM_SandboxCostUntrustedDisplayDosboxStart)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

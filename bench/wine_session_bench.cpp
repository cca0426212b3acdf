// A Windows launch: from the start of a Wine session (warm: the base Windows PC and the title's layer
// made) to the console program's first output, against a bare start of the same program in the same
// sandbox over the same base (wine and the program, no session) measured in the same run; and the first
// start of all, which makes the base Windows PC; and how long a switch-off takes to end a session (its
// wineserver ended cleanly), the longest of the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine/host_process.h"
#include "machine/sandbox.h"
#include "machine/wine_session.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/script.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A headless PC whose current drive is D:, a CD-ROM drive on `d` in its folder GAME.
struct GamePc {
  GamePc(const support::TempDir& c, const support::TempDir& d)
      : backend(std::vector<pc::headless::ScriptEvent>{}, 12 * 3600 * 1000, out, c.path()),
        pc(backend, pc::PcConfig{}) {
    pc::DriveMapping dm;
    dm.letter = 'D';
    dm.hostRoot = d.path();
    dm.cdrom = true;
    pc.dos.Mount(dm);
    pc.dos.ChangeDirectory("D:\\GAME");
    pc.dos.ChangeDirectory("D:");
  }
  std::ostringstream out;
  pc::headless::HeadlessBackend backend;
  pc::Pc pc;
};

// Runs SAVEGAME.EXE from D: in a session; the seconds until its first output, and in `all` until the end.
double SessionToFirstOutput(const machine::WineSettings& settings, const support::TempDir& c,
                            const support::TempDir& d, double* all = nullptr) {
  GamePc game(c, d);
  pc::Pc& p = game.pc;
  machine::WineRequest request;
  request.session.lines = {"SAVEGAME.EXE"};
  request.windowsProgram = "D:\\GAME\\SAVEGAME.EXE";
  int errorlevel = 0;
  std::string why;
  double first = 0;
  auto start = Clock::now();
  machine::RunWineSession(
      p, settings, request,
      [&](std::string_view text) {
        if (first == 0 && !text.empty()) first = Since(start);
      },
      [] {}, errorlevel, why);
  if (all) *all = Since(start);
  return first;
}

// REGCOUNT.EXE, which waits after writing the registry, switched off (the idle callback throws, as for
// the window's close) once it has written: the seconds from the switch-off until the session is over.
double SwitchOff(const machine::WineSettings& settings, const support::TempDir& c,
                 const support::TempDir& d) {
  GamePc game(c, d);
  pc::Pc& p = game.pc;
  machine::WineRequest request;
  request.session.lines = {"REGCOUNT.EXE wait"};
  request.windowsProgram = "D:\\GAME\\REGCOUNT.EXE";
  int errorlevel = 0;
  std::string why, text;
  struct Off {};
  Clock::time_point off;
  try {
    machine::RunWineSession(
        p, settings, request, [&](std::string_view piece) { text += piece; },
        [&] {
          if (text.find("written") != std::string::npos) {
            off = Clock::now();
            throw Off{};
          }
        },
        errorlevel, why);
  } catch (const Off&) {
    return Since(off);
  }
  return 0;
}

// wine and the program in the sandbox over the same base, with a layer of its own; the seconds until the
// program's first output.
double BareWineToFirstOutput(const fs::path& wine, const fs::path& base, const support::TempDir& d) {
  support::TempDir layer;
  fs::create_directories(layer.path() / "upper");
  fs::create_directories(layer.path() / "work");
  machine::HostCommand command;
  command.program = wine;
  command.arguments = {(d.path() / "GAME" / "SAVEGAME.EXE").string()};
  command.environment = {"WINEPREFIX=/tmp/wine-prefix", "WINEDEBUG=-all", "USER=lumiroad",
                         "WINEDLLOVERRIDES=winemenubuilder.exe=d;mscoree=d;mshtml=d"};
  machine::SandboxSpec box;
  box.binds = {{d.path(), false}};
  box.overlays = {{base, layer.path() / "upper", layer.path() / "work", "/tmp/wine-prefix"}};
  std::string why;
  auto boxed = machine::Sandboxed(command, box, why);
  if (!boxed) return 0;
  double first = 0;
  auto start = Clock::now();
  machine::RunHostProcess(
      *boxed,
      [&](std::string_view text) {
        if (first == 0 && !text.empty()) first = Since(start);
      },
      [] {});
  return first;
}

void BM_WineLaunch(benchmark::State& state) {
  auto wine = machine::FindInPath("wine");
  if (!wine || !machine::SandboxAvailable("bwrap")) {
    state.SkipWithError("Wine or the sandbox is not here");
    return;
  }
  auto read = [](const char* name) {
#ifdef LUMIROAD_WIN_PROGRAM_DIR
    std::ifstream in(fs::path(LUMIROAD_WIN_PROGRAM_DIR) / name, std::ios::binary);
#else
    std::ifstream in;
    (void)name;
#endif
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  std::string program = read("SAVEGAME.EXE"), counting = read("REGCOUNT.EXE");
  if (program.empty() || counting.empty()) {
    state.SkipWithError("the MinGW programs are not built");
    return;
  }
  support::TempDir c, d, data;
  d.Write("DATA/X.TXT", "von der CD\r\n");
  d.Write("GAME/SAVEGAME.EXE", program);
  d.Write("GAME/REGCOUNT.EXE", counting);
  machine::WineSettings settings;
  settings.dataDirectory = data.path();
  settings.headless = true;
  double firstStart = 0;
  SessionToFirstOutput(settings, c, d, &firstStart);
  double warm = 0;
  SessionToFirstOutput(settings, c, d, &warm);
  double session = 1e9, bare = 1e9, off = 0;
  for (auto _ : state) {
    bare = std::min(bare, BareWineToFirstOutput(*wine, data.path() / "base", d));
    session = std::min(session, SessionToFirstOutput(settings, c, d));
    off = std::max(off, SwitchOff(settings, c, d));
  }
  state.counters["switch_off_ms"] = off * 1000;
  state.counters["first_start_s"] = firstStart;
  state.counters["prefix_creation_s"] = firstStart - warm;
  state.counters["bare_wine_ms"] = bare * 1000;
  state.counters["session_ms"] = session * 1000;
  state.counters["session_per_bare_wine"] = session / bare;
}
BENCHMARK(BM_WineLaunch)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

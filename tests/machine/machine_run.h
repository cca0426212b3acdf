// A machine on drive C: whose launcher is a small stand-in built from the real launch procedures, for
// the tests of what the machine runs after a hand-off.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/mouse_call.h"
#include "graphics/screen_mode.h"
#include "launch/launch.h"
#include "machine/machine.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/script.h"
#include "runlog/run_log.h"
#include "shell/program_main.h"
#include "state/launcher.h"
#include "tests/support/harness.h"

namespace support {

inline constexpr std::int64_t kNine = 9 * 3600 * 1000;

// A machine on drive C: whose launcher is a small stand-in built from the real launch procedures: it
// starts graphics, completes a pending run record, and then does what `body` says (launch, hand over, or
// end as the user's quit does). Host programs are on L:, read-only and native, whose root is on the PATH.
struct MachineRun {
  TempDir c;
  TempDir programs;  // L:
  std::ostringstream console;
  std::vector<std::string> params;    // the first parameter of every start of the launcher
  std::vector<std::int64_t> startMs;  // the clock at every start of the launcher
  std::function<void(lumiroad::Launcher&)> body;
  machine::MachineConfig config;

  MachineRun() {
    support::MakeInstallation(c);
    config.dosbox.headless = true;
    config.wine.headless = true;
    config.dosbox.userConfig = std::filesystem::path();  // not the tester's own DOSBox configuration
    config.environment.push_back("PATH=L:\\");
    config.launcher = [this](pc::Pc& p) {
      lumiroad::Launcher l(p);
      lumiroad::InstallLauncherHooks(l);
      params.push_back(p.ParamStr(1));
      startMs.push_back(p.backend.NowMs());
      lumiroad::StartGraphics(l);
      lumiroad::MouseCall(l, lumiroad::MouseService::Reset);
      lumiroad::MouseCall(l, lumiroad::MouseService::Show);
      lumiroad::LogRun(l);
      if (body) body(l);
      p.graph.CloseGraph();
      p.EndProgram(0);
    };
  }

  std::vector<pc::DriveMapping> extraDrives;

  int Run(const std::string& script, const std::string& command = "LUMIROAD.EXE") {
    std::vector<pc::headless::ScriptEvent> events;
    pc::headless::ScriptError error;
    EXPECT_TRUE(pc::headless::ParseScript(script, events, error)) << error.message;
    pc::headless::HeadlessBackend backend(std::move(events), kNine, console, c.path());
    pc::Pc p(backend, pc::PcConfig{});
    pc::DriveMapping drive;
    drive.letter = 'C';
    drive.hostRoot = c.path();
    EXPECT_TRUE(p.dos.Mount(drive));
    pc::DriveMapping l{.letter = 'L', .hostRoot = programs.path(), .readOnly = true, .native = true};
    EXPECT_TRUE(p.dos.Mount(l));
    for (const auto& d : extraDrives) EXPECT_TRUE(p.dos.Mount(d));
    config.command = command;
    machine::Machine m(p, config);
    return m.Run();
  }

  // A host program on L:.
  void HostScript(const std::string& relative, const std::string& text) {
    programs.Write(relative, text);
    ::chmod((programs.path() / relative).c_str(), 0755);
  }
};

// An entry to launch: its name, its batch lines and its system (an entry of a Windows system gets the
// launcher's question first, which the script answers).
struct Entry {
  std::string name;
  std::vector<std::string> batch;
  std::string system = "DOS";
};

// Launches the entries one after another, one per start of the launcher, and quits after the last.
// Returns the script that answers the question of a Windows entry and closes the log page each return
// shows.
inline std::string LaunchInTurn(MachineRun& run, const std::vector<Entry>& entries) {
  run.c.Write("INSPECT.LOG", "");
  auto starts = std::make_shared<std::size_t>(0);
  run.body = [entries, starts](lumiroad::Launcher& l) {
    std::size_t i = (*starts)++;
    if (i >= entries.size()) return;
    auto& cat = l.catalogue;
    cat.SelectedRow = 1;
    cat.RowNames[1] = entries[i].name;
    cat.System = entries[i].system;
    cat.Pruefdatei = "C:\\LUMIROAD.EXE";
    for (std::size_t n = 0; n < entries[i].batch.size(); ++n) cat.Batch[n + 1] = entries[i].batch[n];
    lumiroad::LaunchEntry(l);
  };
  std::string script;
  for (const Entry& e : entries)
    script += (e.system == "DOS" ? "" : "wait 1000\nkey Enter\n") + std::string("wait 20000\nkey Esc\n");
  return script;
}

}  // namespace support

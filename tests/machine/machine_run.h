// A machine on drive C: whose launcher is a small stand-in built from the real launch procedures, for
// the tests of what the machine runs after a hand-off.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/mouse_call.h"
#include "graphics/screen_mode.h"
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
      lumiroad::MouseCall(l, 0);
      lumiroad::MouseCall(l, 1);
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

}  // namespace support

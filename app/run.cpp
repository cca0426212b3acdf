#include "app/run.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "app/log_report.h"
#include "app/scan.h"
#include "machine/machine.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/script.h"
#include "platform/pc.h"
#include "shell/program_main.h"

namespace app {

namespace {

// Stops a hung run: after the time-out the process ends with an error, whatever the program is doing.
void StartWatchdog(int seconds) {
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::cerr << "lumiroad: time-out after " << seconds << " s\n";
    std::cerr.flush();
    _exit(3);
  }).detach();
}

bool MountDrives(pc::Pc& machinePc, const Options& options, std::ostream& err) {
  for (const auto& d : options.drives) {
    std::string why;
    if (!machinePc.dos.Mount(d, &why)) {
      err << "lumiroad: cannot map drive " << d.letter << ": " << why << "\n";
      return false;
    }
  }
  char startDrive = static_cast<char>(std::toupper(static_cast<unsigned char>(options.startDirectory[0])));
  if (!machinePc.dos.HasDrive(startDrive)) {
    err << "lumiroad: the start directory " << options.startDirectory << " is on a drive that is not mapped\n";
    return false;
  }
  auto attributes = machinePc.dos.GetAttributes(options.startDirectory);
  bool root = options.startDirectory.size() == 3;
  if (!root && (!attributes || !(*attributes & pc::kAttrDirectory))) {
    err << "lumiroad: the start directory " << options.startDirectory << " does not exist\n";
    return false;
  }
  return true;
}

machine::MachineConfig MachineConfigOf(const Options& options) {
  machine::MachineConfig config;
  config.startDirectory = options.startDirectory;
  config.command = options.command;
  config.launcher = [](pc::Pc& p) { lumiroad::ProgramMain(p); };
  return config;
}

}  // namespace

int RunHeadless(const Options& options, std::ostream& out, std::ostream& err) {
  std::vector<pc::headless::ScriptEvent> events;
  if (options.scriptFile) {
    std::ifstream in(*options.scriptFile, std::ios::binary);
    if (!in) {
      err << "lumiroad: cannot read the script " << *options.scriptFile << "\n";
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    pc::headless::ScriptError error;
    if (!pc::headless::ParseScript(text.str(), events, error)) {
      err << "lumiroad: " << *options.scriptFile << ":" << error.line << ": " << error.message << "\n";
      return 2;
    }
  }
  if (options.drives.empty()) {
    err << "lumiroad: no drive is mapped (use --drive C=DIR)\n";
    return 2;
  }
  pc::headless::HeadlessBackend backend(std::move(events), options.clockMs, out);
  pc::PcConfig config;
  config.heapBytes = options.heapBytes;
  if (!options.fontPath.empty()) config.fontPath = options.fontPath;
  pc::Pc machinePc(backend, config);
  if (!MountDrives(machinePc, options, err)) return 2;

  machine::Machine m(machinePc, MachineConfigOf(options));
  int status = m.Run();
  backend.TakeRemainingShots();
  if (!backend.ShotError().empty()) {
    err << "lumiroad: " << backend.ShotError() << "\n";
    return 2;
  }
  return status;
}

int Main(const std::vector<std::string>& args) {
  if (!args.empty() && (args[0] == "scan" || args[0] == "log")) {
    std::vector<std::string> rest(args.begin() + 1, args.end());
    std::string error;
    if (args[0] == "scan") {
      ScanOptions scan;
      if (!ParseScanOptions(rest, scan, error)) {
        std::cerr << "lumiroad scan: " << error << "\n" << kScanUsage;
        return 2;
      }
      return RunScan(scan, std::cout, std::cerr);
    }
    LogOptions log;
    if (!ParseLogOptions(rest, log, error)) {
      std::cerr << "lumiroad log: " << error << "\n" << kLogUsage;
      return 2;
    }
    return RunLogReport(log, std::cout, std::cerr);
  }
  Options options;
  std::string error;
  if (!ParseOptions(args, options, error)) {
    std::cerr << "lumiroad: " << error << "\n" << kUsage;
    return 2;
  }
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }
  if (options.headless) {
    StartWatchdog(options.timeoutSeconds);
    return RunHeadless(options, std::cout, std::cerr);
  }
  std::cerr << "lumiroad: the window is not built yet; use --headless\n";
  return 2;
}

}  // namespace app

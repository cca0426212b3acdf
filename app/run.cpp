#include "app/run.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "app/log_report.h"
#include "app/machine_config.h"
#include "app/scan.h"
#include "machine/machine.h"
#include "platform/cp437.h"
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
    err << "lumiroad: the start directory " << options.startDirectory
        << " is on a drive that is not mapped\n";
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

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// Today's local date in days since 1 January 1970: the window's clock starts at today's time of day.
std::int64_t LocalDay() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<std::int64_t>(timegm(&local) / 86400);
}

machine::DosBoxSettings DosBoxSettingsOf(const Options& options) {
  machine::DosBoxSettings dosbox;
  dosbox.program = options.dosboxProgram;
  if (options.dosboxConfig)
    dosbox.userConfig = std::filesystem::path(*options.dosboxConfig);
  else if (options.headless)
    dosbox.userConfig = std::filesystem::path();  // a scripted run does not depend on the user's DOSBox
  for (const std::string& line : options.dosboxAutoexec) dosbox.autoexec.push_back(pc::Utf8ToCp437(line));
  dosbox.headless = options.headless;
  // Screenshots, recordings and the key mapper file are kept with the user's data.
  dosbox.keptDirectory = DataDirectory() / "dosbox";
  std::ifstream keyboard("/etc/default/keyboard", std::ios::binary);
  std::stringstream system;
  system << keyboard.rdbuf();
  dosbox.desktopLayout =
      machine::DesktopKeyboardLayout([](const char* name) { return std::getenv(name); }, system.str());
  return dosbox;
}

machine::MachineConfig MachineConfigOf(const Options& options) {
  machine::MachineConfig config;
  config.startDirectory = options.startDirectory;
  config.command = options.command;
  config.dosbox = DosBoxSettingsOf(options);
  bool recordDates = !options.headless;
  config.launcher = [recordDates](pc::Pc& p) {
    // The run log holds times only; in real use its lines' dates are kept beside it for `lumiroad log`.
    struct DateRecorder {
      std::optional<std::filesystem::path> directory;
      ~DateRecorder() {
        if (directory) RecordLogDates(directory->string(), Today());
      }
    } recorder;
    if (recordDates) recorder.directory = p.dos.HostPath(p.dos.CurrentDirectory());
    lumiroad::ProgramMain(p);
  };
  return config;
}

}  // namespace

int RunOn(pc::Backend& backend, const Options& options, std::ostream& err,
          const std::function<void(pc::Pc&)>& ready) {
  pc::PcConfig config;
  config.heapBytes = options.heapBytes;
  if (!options.fontPath.empty()) config.fontPath = options.fontPath;
  if (!options.headless) config.bootDay = LocalDay();
  pc::Pc machinePc(backend, config);
  if (!MountDrives(machinePc, options, err)) return 2;
  if (ready) ready(machinePc);
  machine::MachineConfig machineConfig = MachineConfigOf(options);
  machineConfig.fullScreen = [&backend] { return backend.FullScreen(); };
  machine::Machine m(machinePc, machineConfig);
  return m.Run();
}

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
  int status = RunOn(backend, options, err);
  backend.TakeRemainingShots();
  if (!backend.ShotError().empty()) {
    err << "lumiroad: " << backend.ShotError() << "\n";
    return 2;
  }
  return status;
}

bool ResolveOptions(const std::vector<std::string>& args, Options& options, std::ostream& err) {
  // The machine configuration first, then the command line over it. A headless run reads one only when
  // it is named, so that scripted runs do not depend on the user's file.
  std::string error;
  std::optional<std::string> configFile = ConfigFileOption(args);
  if (configFile) {
    if (!LoadMachineConfig(*configFile, options, error)) {
      err << "lumiroad: " << error << "\n";
      return false;
    }
  } else if (!HeadlessOption(args)) {
    std::filesystem::path file = DefaultMachineConfigPath();
    std::error_code ec;
    if (std::filesystem::exists(file, ec) && !LoadMachineConfig(file, options, error)) {
      err << "lumiroad: " << error << "\n";
      return false;
    }
  }
  if (!ParseOptions(args, options, error)) {
    err << "lumiroad: " << error << "\n" << kUsage;
    return false;
  }
  if (options.help) return true;
  if (options.drives.empty()) {
    auto demo = DemoTemplate();
    if (!demo) {
      err << "lumiroad: no drive is mapped and the built-in drives are not installed (use --drive C=DIR)\n";
      return false;
    }
    if (!PrepareBuiltInDrives(*demo, DataDirectory(), options.drives, error)) {
      err << "lumiroad: " << error << "\n";
      return false;
    }
  }
  return true;
}

int Main(const std::vector<std::string>& args, const WindowRun& runWindow) {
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
  if (!ResolveOptions(args, options, std::cerr)) return 2;
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }
  if (options.headless) {
    StartWatchdog(options.timeoutSeconds);
    return RunHeadless(options, std::cout, std::cerr);
  }
  if (!runWindow) {
    std::cerr << "lumiroad: this build has no window; use --headless\n";
    return 2;
  }
  return runWindow(options);
}

}  // namespace app

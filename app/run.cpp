#include "app/run.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "app/data_dir.h"
#include "app/installation_lock.h"
#include "app/log_report.h"
#include "app/machine_config.h"
#include "app/map_search.h"
#include "app/open_map.h"
#include "app/scan.h"
#include "machine/host_process.h"
#include "machine/machine.h"
#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/script.h"
#include "platform/host_file.h"
#include "platform/pc.h"
#include "runlog/run_log.h"
#include "shell/program_main.h"

namespace app {

namespace {

// How long a switched-off run has to end on its own thread before the process is ended from outside.
constexpr auto kSwitchOffGrace = std::chrono::seconds(2);

// Switches the machine off with `status`: it ends as after the script's end (its children go, what it
// left is settled, a launch under way is logged); a run that does not come to its end within the grace
// is ended from here, with its child processes and their temporary folders.
[[noreturn]] void SwitchOff(int status) {
  pc::headless::RequestSwitchOff(status);
  std::this_thread::sleep_for(kSwitchOffGrace);
  machine::EndAllChildrenAndExit(status);
}

// Stops a hung run: after the time-out the process ends with an error, whatever the program is doing,
// and takes its child processes and their temporary folders with it.
void StartWatchdog(int seconds) {
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::cerr << "lumiroad: time-out after " << seconds << " s\n";
    std::cerr.flush();
    SwitchOff(3);
  }).detach();
}

// SIGTERM, SIGINT and SIGHUP end a headless run the same way (the window turns them into its close):
// they are taken by a thread of their own, which ends the children first. Called before any other
// thread starts, so that every thread leaves these signals to it; children get them back.
void StartSignalWatch() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, sig);
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  std::thread([signals] {
    int sig = 0;
    while (sigwait(&signals, &sig) != 0) {
    }
    SwitchOff(128 + sig);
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
  // Screenshots, recordings and the key mapper file are kept with the user's data; a headless run keeps
  // them in its session's temporary folder, unless machine.conf names a folder.
  if (options.dosboxFolder)
    dosbox.keptDirectory = *options.dosboxFolder;
  else if (!options.headless)
    dosbox.keptDirectory = DataDirectory() / "dosbox";
  std::ifstream keyboard("/etc/default/keyboard", std::ios::binary);
  std::stringstream system;
  system << keyboard.rdbuf();
  dosbox.desktopLayout =
      machine::DesktopKeyboardLayout([](const char* name) { return std::getenv(name); }, system.str());
  return dosbox;
}

}  // namespace

machine::WineSettings WineSettingsOf(const Options& options) {
  machine::WineSettings wine;
  wine.program = options.wineProgram;
  wine.dataDirectory = DataDirectory() / "wine";
  wine.discCache = CacheDirectory() / "discs";
  wine.discCacheBytes = options.wineDiscCacheBytes;
  wine.desktopWidth = options.wineDesktopWidth;
  wine.desktopHeight = options.wineDesktopHeight;
  wine.headless = options.headless;
  return wine;
}

namespace {

machine::MachineConfig MachineConfigOf(const Options& options) {
  machine::MachineConfig config;
  config.startDirectory = options.startDirectory;
  config.command = options.command;
  if (!options.dosPath.empty()) config.environment.push_back("PATH=" + options.dosPath);
  config.dosbox = DosBoxSettingsOf(options);
  config.wine = WineSettingsOf(options);
  config.allowUnsandboxed = options.sandboxOptional;
  config.stopAfterLauncher = options.closeAfterLauncher;
  bool recordDates = !options.headless;
  // The DOS directory the launcher last started in: its pending run record and log are there.
  auto launcherDirectory = std::make_shared<std::string>();
  config.launcher = [recordDates, launcherDirectory](pc::Pc& p) {
    *launcherDirectory = p.dos.CurrentDirectory();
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
  // A launch under way when the machine ends is logged with its real end now, not at the next start.
  config.ended = [recordDates, launcherDirectory](pc::Pc& p) {
    if (launcherDirectory->empty()) return;
    lumiroad::LogEndedRun(p, *launcherDirectory);
    if (recordDates)
      if (auto directory = p.dos.HostPath(*launcherDirectory)) RecordLogDates(directory->string(), Today());
  };
  return config;
}

}  // namespace

void ShowStartError(pc::Pc& machinePc, std::string_view utf8) {
  // Each line broken at blanks within the text screen's 80 columns (a word longer than a row where it must).
  std::string text, cp437 = pc::Utf8ToCp437(utf8);
  std::istringstream lines(cp437);
  for (std::string line; std::getline(lines, line);) {
    while (line.size() > 79) {
      std::size_t cut = line.rfind(' ', 79);
      if (cut == std::string::npos || cut == 0) cut = 79;
      text += line.substr(0, cut) + "\r\n";
      line.erase(0, line[cut] == ' ' ? cut + 1 : cut);
    }
    text += line + "\r\n";
  }
  machinePc.console.ClearScreen();
  machinePc.console.Write(text + "\r\n" + std::string("Eine beliebige Taste drücken . . ."_cp));
  try {
    while (!machinePc.bios.KeyAvailable()) machinePc.Poll();
    machinePc.bios.PopKey();
  } catch (const pc::MachineOff&) {
  }
}

int RunOn(pc::Backend& backend, const Options& options, std::ostream& err,
          const std::function<void(pc::Pc&)>& ready) {
  pc::PcConfig config;
  config.heapBytes = options.heapBytes;
  if (!options.fontPath.empty()) config.fontPath = options.fontPath;
  if (!options.headless) config.bootDay = LocalDay();
  pc::Pc machinePc(backend, config);
  {
    std::ostringstream problem;
    if (!MountDrives(machinePc, options, problem)) {
      err << problem.str();
      if (!options.headless) ShowStartError(machinePc, "Lumiroad kann nicht starten:\n" + problem.str());
      return 2;
    }
  }
  // One launcher per installation: a second one on it says so and changes nothing.
  InstallationLock lock;
  if (auto directory = machinePc.dos.HostPath(options.startDirectory); directory && !lock.Take(*directory)) {
    err << "lumiroad: " << InstallationInUse(*directory) << "\n";
    if (!options.headless)
      ShowStartError(machinePc, "Lumiroad läuft schon auf dieser Installation:\n" + directory->string() +
                                    "\nDieser Start ändert nichts und endet.");
    return 2;
  }
  if (ready) ready(machinePc);
  machine::MachineConfig machineConfig = MachineConfigOf(options);
  machineConfig.fullScreen = [&backend] { return backend.FullScreen(); };
  machine::Machine m(machinePc, machineConfig);
  return m.Run();
}

int RunHeadless(const Options& options, std::ostream& out, std::ostream& err) {
  std::vector<pc::headless::ScriptEvent> events;
  if (options.scriptFile) {
    std::string why;
    auto text = pc::ReadUserFile(*options.scriptFile, pc::kMaxScriptBytes, "script", &why);
    if (!text) {
      err << "lumiroad: " << why << "\n";
      return 2;
    }
    pc::headless::ScriptError error;
    if (!pc::headless::ParseScript(*text, events, error)) {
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
  // A run switched off by the time-out or a signal did not reach its script's end.
  if (pc::headless::SwitchOffRequested() < 0) backend.TakeRemainingShots();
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
  if (options.help || options.version) return true;
  if (!options.fontPath.empty() && !pc::Font::Load(options.fontPath, &error)) {
    err << "lumiroad: " << error << "\n";
    return false;
  }
  // Drives on the command line are all the run has; else the built-in drives take the letters that the
  // configuration leaves free.
  auto mapped = [&](char letter) {
    return std::any_of(options.drives.begin(), options.drives.end(),
                       [&](const pc::DriveMapping& d) { return d.letter == letter; });
  };
  bool builtInMissing = false;
  for (char letter : kBuiltInLetters) builtInMissing = builtInMissing || !mapped(letter);
  if (!DriveOption(args) && builtInMissing) {
    // The built-in host programs are found along the PATH (the hand-over to the file manager types
    // LC.EXE), unless the configuration maps that letter itself.
    bool hostPrograms = !mapped(kHostProgramsDrive);
    auto demo = DemoTemplate();
    if (!demo) {
      if (!options.drives.empty()) return true;
      err << "lumiroad: no drive is mapped and the built-in drives are not installed (use --drive C=DIR)\n";
      return false;
    }
    if (!PrepareBuiltInDrives(*demo, DataDirectory(), options.drives, error)) {
      err << "lumiroad: " << error << "\n";
      return false;
    }
    if (hostPrograms) options.dosPath = kHostProgramsPath;
  }
  return true;
}

std::string Directories() {
  std::ostringstream out;
  auto demo = DemoTemplate();
  out << "Built-in drives: C: " << (DataDirectory() / "C").string()
      << ", D: " << (DataDirectory() / "D").string() << " (CD-ROM),\n  " << kHostProgramsDrive << ": "
      << (DataDirectory() / std::string(1, kHostProgramsDrive)).string()
      << " (the host programs, read-only and native),\n  copied at the first run from "
      << (demo ? demo->string() : std::string("the template, which is not installed")) << ";\n"
      << "  a drive that the machine configuration maps replaces the built-in one of its letter.\n"
      << "Machine configuration: " << DefaultMachineConfigPath().string()
      << " (the window; or --config FILE).\n";
  return out.str();
}

namespace {

// The subcommands that do their work and end: scan, log, find, maps. -1 for any other command line.
int RunTool(const std::vector<std::string>& args) {
  if (args.empty()) return -1;
  const std::string& tool = args[0];
  const char* usage = tool == "scan"   ? kScanUsage
                      : tool == "log"  ? kLogUsage
                      : tool == "find" ? kFindUsage
                      : tool == "maps" ? kMapsUsage
                      : tool == "open" ? kOpenUsage
                                       : nullptr;
  if (!usage) return -1;
  std::vector<std::string> rest(args.begin() + 1, args.end());
  for (const std::string& a : rest)
    if (a == "--help" || a == "-h") {
      std::cout << usage;
      return 0;
    }
  if (tool == "open") return -1;
  std::string error;
  auto bad = [&] {
    std::cerr << "lumiroad " << tool << ": " << error << "\n" << usage;
    return 2;
  };
  if (tool == "scan") {
    ScanOptions scan;
    if (!ParseScanOptions(rest, scan, error)) return bad();
    // Scan rewrites maps of MAPS\ as the launcher does: not while a launcher runs on the installation.
    InstallationLock lock;
    const std::filesystem::path installation =
        scan.launcher.empty() ? UserLauncherDrive() : std::filesystem::path(scan.launcher);
    if (!scan.dryRun && !lock.Take(installation)) {
      std::cerr << "lumiroad scan: " << InstallationInUse(installation) << "\n";
      return 2;
    }
    return RunScan(scan, std::cout, std::cerr);
  }
  if (tool == "find") {
    FindOptions find;
    if (!ParseFindOptions(rest, find, error)) return bad();
    return RunFind(find, std::cout, std::cerr);
  }
  if (tool == "maps") {
    MapsOptions maps;
    if (!ParseMapsOptions(rest, maps, error)) return bad();
    return RunMaps(maps, std::cout, std::cerr);
  }
  LogOptions log;
  if (!ParseLogOptions(rest, log, error)) return bad();
  return RunLogReport(log, std::cout, std::cerr);
}

}  // namespace

int Main(const std::vector<std::string>& args, const WindowRun& runWindow, const WindowMessage& showMessage) {
  if (int status = RunTool(args); status >= 0) return status;
  // lumiroad open MAP [ENTRY] [options]: the launcher's own start, its configuration placed first.
  std::optional<OpenOptions> open;
  std::vector<std::string> launcherArgs = args;
  if (!args.empty() && args[0] == "open") {
    std::string error;
    open.emplace();
    if (!ParseOpenOptions({args.begin() + 1, args.end()}, *open, error)) {
      std::cerr << "lumiroad open: " << error << "\n" << kOpenUsage;
      return 2;
    }
    launcherArgs = open->run;
  }
  Options options;
  // What keeps a window run from starting is shown in a window too: it may be started from the
  // desktop's menu, where standard error is read by nobody.
  const bool windowRun = showMessage && !HeadlessOption(launcherArgs);
  auto startError = [&](const std::string& text) {
    std::cerr << text;
    if (!windowRun) return 2;
    std::string shown = text.substr(0, text.find(kUsage));
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    showMessage("Lumiroad kann nicht starten:\n" + shown);
    return 2;
  };
  {
    std::ostringstream problem;
    if (!ResolveOptions(launcherArgs, options, problem)) return startError(problem.str());
  }
  if (options.version) {
    std::cout << "lumiroad " << LUMIROAD_VERSION << "\n";
    return 0;
  }
  if (options.help) {
    std::cout << kUsage << Directories();
    return 0;
  }
  if (open) {
    std::string error;
    if (!PrepareOpen(*open, options, error)) return startError("lumiroad open: " + error + "\n");
  }
  if (options.headless) {
    StartSignalWatch();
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

/*
 * Gives tests a throwaway drive C: and three ways to use it or the program: RunMachine boots the
 * whole machine in-process on a scripted virtual clock, RunBinary spawns the real executable, and
 * LauncherFixture stops at a launcher with graphics on, so that single procedures can be called.
 * The in-process ways parse the script first and throw on a bad one, then build the backend, the
 * PC on it and the drive, in that order, since each step needs the one before.
 */
#include "tests/support/harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "graphics/palette.h"
#include "machine/machine.h"
#include "platform/cp437.h"
#include "platform/indexed_png.h"
#include "shell/program_main.h"

extern char** environ;

namespace support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  // The process number keeps parallel test processes apart, the counter separates objects within
  // one process, and the random number avoids a directory left by an earlier process with the same
  // number.
  path_ = fs::temp_directory_path() / ("lumiroad-test-" + std::to_string(getpid()) + "-" +
                                       std::to_string(counter++) + "-" + std::to_string(rd()));
  fs::create_directories(path_);
}

// Uses the error-code overloads throughout, because an exception leaving a destructor would end
// the test program. A directory gets its rights back in the loop body, before the increment goes
// down into it.
TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable again so that read-only fixtures can be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// A missing file reads as an empty string, just as an empty one does; Exists tells them apart.
std::string TempDir::Read(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  if (!in) return {};
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& relative) const { return fs::exists(path_ / relative); }

void TempDir::MakeDir(const std::string& relative) const { fs::create_directories(path_ / relative); }

// A directory that cannot be read gives an empty list. Sorting is needed because directory
// iteration has no fixed order, and tests compare the whole list.
std::vector<std::string> TempDir::Files(const std::string& relative) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(path_ / relative, ec))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The driver and the EXE hold only placeholder text; RunMachine hands the launcher's code to the
// machine as a function.
void MakeInstallation(const TempDir& dir, const std::string& sub) {
  std::string base = sub.empty() ? "" : sub + "/";
  dir.MakeDir(base + "TEMPORY");
  dir.MakeDir(base + "MAPS");
  dir.Write(base + "GRAPH/VGAVESA.BGI", "driver\r\n");
  dir.Write(base + "LUMIROAD.EXE", "launcher\r\n");
}

// The waits add up to 1000 ms before the first cycle and 1800 ms for each one, so three cycles
// need at least 6400 ms of virtual time.
std::string LaunchCyclesScript(int cycles) {
  std::string script = "wait 500\nkey Enter\nwait 500\n";
  for (int i = 0; i < cycles; ++i)
    script +=
        "move 300 300\nwait 100\nmove 20 470\nwait 100\ndown\nwait 100\nup\nwait 1000\nkey Enter\nwait 500\n";
  return script;
}

// Throws when the script does not parse or a drive cannot be mounted, so a faulty test setup is
// not mistaken for a result of the run. The backend and the PC are declared before the machine and
// so outlive it.
RunResult RunMachine(const TempDir& c, const RunOptions& options, const fs::path& shotDir) {
  std::vector<pc::headless::ScriptEvent> events;
  pc::headless::ScriptError error;
  if (!pc::headless::ParseScript(options.script, events, error))
    throw std::runtime_error("script line " + std::to_string(error.line) + ": " + error.message);
  std::ostringstream console;
  pc::headless::HeadlessBackend backend(std::move(events), options.clockMs, console,
                                        shotDir.empty() ? c.path() : shotDir);
  pc::PcConfig config;
  config.heapBytes = options.heapBytes;
  if (!options.fontPath.empty()) config.fontPath = options.fontPath;
  pc::Pc machinePc(backend, config);
  pc::DriveMapping drive;
  drive.letter = 'C';
  drive.hostRoot = c.path();
  std::string why;
  if (!machinePc.dos.Mount(drive, &why)) throw std::runtime_error(why);
  for (auto& d : options.extraDrives)
    if (!machinePc.dos.Mount(d, &why)) throw std::runtime_error(why);
  machine::MachineConfig mc;
  mc.startDirectory = options.startDirectory;
  mc.command = options.command;
  if (!options.dosPath.empty()) mc.environment.push_back("PATH=" + options.dosPath);
  mc.launcher = [](pc::Pc& p) { lumiroad::ProgramMain(p); };
  mc.dosbox = options.dosbox;
  machine::Machine m(machinePc, mc);
  RunResult result;
  result.status = m.Run();
  // Comes before the results are read, so that eventsLeft is counted after these shots.
  backend.TakeRemainingShots();
  result.console = console.str();
  result.tones = backend.Tones();
  result.endMs = backend.NowMs();
  result.eventsLeft = backend.EventsLeft();
  const std::uint8_t* text = machinePc.TextScreen();
  for (int row = 0; row < pc::kTextRows; ++row) {
    std::string chars;
    for (int col = 0; col < pc::kTextColumns; ++col) {
      // Each cell is two bytes, the character and then its attribute, hence the factor 2: row 1,
      // column 0 is at byte 160 on an 80-column screen. A zero character counts as a blank.
      char ch = static_cast<char>(text[(row * pc::kTextColumns + col) * 2]);
      chars += ch == 0 ? ' ' : ch;
    }
    while (!chars.empty() && chars.back() == ' ') chars.pop_back();
    // Converted only after trimming, while each character is still a single byte.
    result.textScreen += pc::Cp437ToUtf8(chars) + "\n";
  }
  return result;
}

// Stops at the end of the file and also on an error, so a descriptor of -1 gives an empty string.
static std::string ReadAll(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

std::string DosProgram(const std::string& name) {
  std::ifstream in(std::filesystem::path(LUMIROAD_DOS_PROGRAM_DIR) / (name + ".COM"), std::ios::binary);
  if (!in) throw std::runtime_error("no DOS program " + name + " in the build");
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Output goes to files and not to pipes: the child can write any amount without blocking while
// this process sits in wait4.
ProcessResult RunBinary(const std::vector<std::string>& args) {
  TempDir io;
  fs::path outFile = io.path() / "out", errFile = io.path() / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> all{LUMIROAD_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `all`, which must not change or go away before the
  // spawn.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  ProcessResult r;
  // When the spawn fails, status keeps its initial -1, which no exit code or signal gives.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return r;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  // Follows the shell's convention for a death by signal: SIGKILL (9) gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.peakKiB = usage.ru_maxrss;
  int fd = open(outFile.c_str(), O_RDONLY);
  r.out = ReadAll(fd);
  close(fd);
  fd = open(errFile.c_str(), O_RDONLY);
  r.err = ReadAll(fd);
  close(fd);
  return r;
}

Shot ReadShot(const fs::path& file) {
  Shot shot;
  if (!pc::ReadIndexedPng(file, shot.width, shot.height, shot.pixels, shot.palette))
    throw std::runtime_error("cannot read shot " + file.string());
  return shot;
}

// The order matters: the drive must be mounted before InitGraph looks for the driver in GRAPH, and
// the text style and colours are set once graphics is known to be on. The members are declared in
// the order they are built, so the launcher goes first at the end, then the PC, then the backend.
LauncherFixture::LauncherFixture(const std::string& script, std::int64_t clockMs) {
  MakeInstallation(drive);
  std::vector<pc::headless::ScriptEvent> events;
  pc::headless::ScriptError error;
  if (!pc::headless::ParseScript(script, events, error))
    throw std::runtime_error("script line " + std::to_string(error.line) + ": " + error.message);
  backend =
      std::make_unique<pc::headless::HeadlessBackend>(std::move(events), clockMs, console, drive.path());
  pc = std::make_unique<pc::Pc>(*backend, pc::PcConfig{});
  pc::DriveMapping c;
  c.letter = 'C';
  c.hostRoot = drive.path();
  pc->dos.Mount(c);
  launcher = std::make_unique<lumiroad::Launcher>(*pc);
  lumiroad::InstallLauncherHooks(*launcher);
  pc->graph.InitGraph(pc->graph.InstallUserDriver("VGAVESA"), 2, "GRAPH");
  if (pc->graph.GraphResult() != 0) throw std::runtime_error("graphics did not start");
  pc->graph.SetTextStyle(0, 0, 2);
  lumiroad::ApplyColourScheme(*launcher);
}

LauncherFixture::~LauncherFixture() = default;

// A bad script throws before the backend is touched, so the old one stays in place.
void LauncherFixture::SetScript(const std::string& script) {
  std::vector<pc::headless::ScriptEvent> events;
  pc::headless::ScriptError error;
  if (!pc::headless::ParseScript(script, events, error))
    throw std::runtime_error("script line " + std::to_string(error.line) + ": " + error.message);
  backend->SetScript(std::move(events));
}

// Only the two ways a program ends are turned into false; any other exception passes on to the
// test. Whatever fn changed before it was cut off stays for the test to check.
bool LauncherFixture::Run(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const pc::MachineOff&) {
    return false;
  } catch (const pc::ProgramEnd&) {
    return false;
  }
}

// The last line gets its CR LF too: A and B give "A\r\nB\r\n", and no lines give an empty file.
std::string MapText(const std::vector<std::string>& lines) {
  std::string s;
  for (auto& line : lines) s += line + "\r\n";
  return s;
}

}  // namespace support

// A Windows program runs in Wine, in the sandbox, over a layer of its title: with Windows programs of our
// own (tests/win/*.c) that read and write the drives, count their starts in the registry, try to leave
// the drives and leave a child running, checked by the console text they write and what is left
// afterwards. All tests of a build share one base Windows PC (made by the first of them).
#include "machine/wine_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "machine/host_process.h"
#include "platform/disc_cache.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/script.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using support::TempDir;

#ifdef LUMIROAD_WIN_PROGRAM_DIR
std::string WinProgram(const std::string& name) {
  std::ifstream in(fs::path(LUMIROAD_WIN_PROGRAM_DIR) / (name + ".EXE"), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
bool HaveWinPrograms() { return true; }
#else
std::string WinProgram(const std::string&) { return {}; }
bool HaveWinPrograms() { return false; }
#endif

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every Windows program's process that is still running and was started with `token` in its command
// line (the host's view of the sandbox's processes).
std::vector<int> ProcessesWith(const std::string& token) {
  std::vector<int> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == ::getpid()) continue;
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find(token) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// A PC with the machine's own C: and a CD-ROM drive D: of a medium (a host folder), and the Wine
// settings of the tests: headless, the build's shared data folder. The titles a test made are removed
// at its end.
struct WineRun {
  TempDir c, d, e, cache;  // the machine's C:, the medium's D:, a writable E:
  std::string console;
  int errorlevel = -1;
  std::string why;
  machine::WineSettings settings;
  std::vector<fs::path> media;  // whose titles are removed at the end

  WineRun() {
    settings.dataDirectory = LUMIROAD_WINE_DATA;
    settings.discCache = cache.path();
    settings.headless = true;
    media.push_back(d.path());
  }
  ~WineRun() {
    std::error_code ec;
    for (const auto& title : fs::directory_iterator(settings.dataDirectory / "titles", ec)) {
      std::ifstream in(title.path() / "title.txt");
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const fs::path& m : media)
        if (text.find(m.string() + "\n") != std::string::npos) fs::remove_all(title.path(), ec);
    }
  }

  // Runs the lines with D: on `medium` (default: d), the current directory D:\GAME.
  machine::SessionOutcome Run(
      const std::vector<std::string>& lines, const std::string& program,
      const std::function<void()>& idle = [] {}, const fs::path& medium = {}) {
    std::vector<pc::headless::ScriptEvent> events;
    pc::headless::ScriptError error;
    pc::headless::ParseScript("", events, error);
    std::ostringstream out;
    pc::headless::HeadlessBackend backend(std::move(events), 12 * 3600 * 1000, out, c.path());
    pc::Pc p(backend, pc::PcConfig{});
    pc::DriveMapping cm;
    cm.letter = 'C';
    cm.hostRoot = c.path();
    p.dos.Mount(cm);
    pc::DriveMapping dm;
    dm.letter = 'D';
    dm.hostRoot = medium.empty() ? d.path() : medium;
    dm.cdrom = true;
    p.dos.Mount(dm);
    pc::DriveMapping em;
    em.letter = 'E';
    em.hostRoot = e.path();
    p.dos.Mount(em);
    p.dos.ChangeDirectory("D:\\GAME");
    p.dos.ChangeDirectory("D:");
    machine::WineRequest request;
    request.session.lines = lines;
    request.session.environment = {"PATH=D:\\GAME", "SPIEL=ja"};
    request.windowsProgram = program;
    console.clear();
    why.clear();
    return machine::RunWineSession(
        p, settings, request, [&](std::string_view text) { console += text; }, idle, errorlevel, why);
  }
};

bool Skip() {
  return !machine::FindInPath("wine") || !HaveWinPrograms() || !machine::SandboxAvailable("bwrap");
}
#define SKIP_WITHOUT_WINE() \
  if (Skip()) GTEST_SKIP() << "Wine, the MinGW programs or the sandbox are not here"

TEST(WineSession, AProgramReadsTheCdWritesItsSaveAndItsExitStatusIsTheErrorlevel) {
  SKIP_WITHOUT_WINE();
  WineRun run;
  run.d.Write("DATA/X.TXT", "von der CD\r\n");
  run.d.Write("GAME/SAVEGAME.EXE", WinProgram("SAVEGAME"));
  // The label and serial as an extracted disc has them beside its files.
  run.d.Write(".windows-label", "SPIELCD");
  run.d.Write(".windows-serial", "1a2b3c4d");
  // CALL of a program keeps its exit status; the machine's variables are set; the current directory
  // is the machine's; the lines are CP437.
  const std::vector<std::string> lines = {"CALL SAVEGAME.EXE", "IF ERRORLEVEL 7 ECHO sieben f\x81r %SPIEL%",
                                          "CD", "SAVEGAME.EXE"};
  ASSERT_EQ(run.Run(lines, "D:\\GAME\\SAVEGAME.EXE"), machine::SessionOutcome::Ran) << run.why;
  EXPECT_EQ(run.errorlevel, 7);
  EXPECT_NE(run.console.find("read: von der CD"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("drive D: cdrom"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("label D: SPIELCD 1A2B3C4D"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("earlier save: no\r\n"), std::string::npos) << run.console;
  // The console text comes back in CP437.
  EXPECT_NE(run.console.find("sieben f\x81r ja\r\n"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("D:\\GAME\r\n"), std::string::npos) << run.console;
  // The machine's own C: is not the Windows drive: nothing lands there.
  EXPECT_FALSE(run.c.Exists("SAVES"));

  // The same title finds its save at the next start; another medium with the same program does not.
  ASSERT_EQ(run.Run({"SAVEGAME.EXE"}, "D:\\GAME\\SAVEGAME.EXE"), machine::SessionOutcome::Ran) << run.why;
  EXPECT_NE(run.console.find("earlier save: yes"), std::string::npos) << run.console;
  TempDir other;
  run.media.push_back(other.path());
  other.Write("DATA/X.TXT", "andere CD\r\n");
  other.Write("GAME/SAVEGAME.EXE", WinProgram("SAVEGAME"));
  ASSERT_EQ(run.Run(
                {"SAVEGAME.EXE"}, "D:\\GAME\\SAVEGAME.EXE", [] {}, other.path()),
            machine::SessionOutcome::Ran)
      << run.why;
  EXPECT_NE(run.console.find("read: andere CD"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("earlier save: no"), std::string::npos) << run.console;
}

// Wine cannot read a disc image: the disc is extracted, or the session says why it cannot start.
TEST(WineSession, ADiscImageIsExtractedForWineOrTheSessionSaysWhy) {
  SKIP_WITHOUT_WINE();
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  WineRun run;
  TempDir tree, images;
  tree.Write("DATA/X.TXT", "vom Abbild\r\n");
  tree.Write("GAME/SAVEGAME.EXE", WinProgram("SAVEGAME"));
  const fs::path image = images.path() / "spiel.iso";
  ASSERT_TRUE(support::MakeDiscImage(tree.path(), image, support::ImageNames::Plain, "SPIELCD"));
  run.media.push_back(image);
  auto outcome = run.Run(
      {"SAVEGAME.EXE"}, "D:\\GAME\\SAVEGAME.EXE", [] {}, image);
  if (pc::disc::ExtractedDisc(image, run.cache.path(), run.settings.discCacheBytes, {}, nullptr)) {
    ASSERT_EQ(outcome, machine::SessionOutcome::Ran) << run.why;
    EXPECT_NE(run.console.find("read: vom Abbild"), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("drive D: cdrom"), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("label D: SPIELCD"), std::string::npos) << run.console;
    EXPECT_EQ(run.errorlevel, 7);
  } else {
    EXPECT_EQ(outcome, machine::SessionOutcome::NotStarted);
    EXPECT_NE(run.why.find("Die CD in D:"), std::string::npos) << run.why;
  }
}

TEST(WineSession, AProgramReachesNoZDriveNoHostFileAndNoHomeDirectory) {
  SKIP_WITHOUT_WINE();
  WineRun run;
  TempDir outside;
  outside.Write("secret.txt", "geheim\n");
  run.d.Write("GAME/ESCAPE.EXE", WinProgram("ESCAPE"));
  const char* home = std::getenv("HOME");
  // The medium's own folder is reached the same way: the paths work, the sandbox shows nothing else.
  std::string line =
      "ESCAPE.EXE " + outside.path().string() + " " + (home ? home : "/root") + " " + run.d.path().string();
  ASSERT_EQ(run.Run({line}, "D:\\GAME\\ESCAPE.EXE"), machine::SessionOutcome::Ran) << run.why;
  for (const std::string& closed : {std::string("Z:\\"), std::string("\\\\?\\unix\\etc\\passwd"),
                                    outside.path().string(), std::string(home ? home : "/root")})
    EXPECT_NE(run.console.find("closed: " + closed + "\r\n"), std::string::npos) << closed << "\n"
                                                                                 << run.console;
  EXPECT_NE(run.console.find("open: " + run.d.path().string() + "\r\n"), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("open:"), run.console.rfind("open:")) << run.console;
}

// What a program left in its layer is read and replaced by the launcher before the next start: a link
// there in place of a registry file leads to no host file.
TEST(WineSession, ALinkLeftInTheLayerReachesNoHostFile) {
  SKIP_WITHOUT_WINE();
  WineRun run;
  TempDir outside;
  outside.Write("secret.reg", "geheim\n");
  run.d.Write("GAME/SAVEGAME.EXE", WinProgram("SAVEGAME"));
  ASSERT_EQ(run.Run({"SAVEGAME.EXE"}, "D:\\GAME\\SAVEGAME.EXE"), machine::SessionOutcome::Ran) << run.why;
  fs::path layer;
  for (const auto& e : fs::directory_iterator(run.settings.dataDirectory / "titles"))
    if (FileText(e.path() / "title.txt").find(run.d.path().string() + "\n") != std::string::npos)
      layer = e.path() / "upper";
  ASSERT_TRUE(fs::is_regular_file(layer / "system.reg"));
  fs::remove(layer / "system.reg");
  fs::create_symlink(outside.path() / "secret.reg", layer / "system.reg");
  ASSERT_EQ(run.Run({"SAVEGAME.EXE"}, "D:\\GAME\\SAVEGAME.EXE"), machine::SessionOutcome::Ran) << run.why;
  EXPECT_NE(run.console.find("earlier save: yes"), std::string::npos) << run.console;
  EXPECT_EQ(outside.Read("secret.reg"), "geheim\n");
  EXPECT_FALSE(fs::is_symlink(layer / "system.reg"));
  EXPECT_EQ(FileText(layer / "system.reg").find("geheim"), std::string::npos);
}

TEST(WineSession, NothingOfTheSessionIsLeftRunningAfterIt) {
  SKIP_WITHOUT_WINE();
  WineRun run;
  run.d.Write("GAME/DETACH.EXE", WinProgram("DETACH"));
  const std::string token = "detached-" + std::to_string(::getpid());
  ASSERT_EQ(run.Run({"DETACH.EXE " + token}, "D:\\GAME\\DETACH.EXE"), machine::SessionOutcome::Ran)
      << run.why;
  EXPECT_NE(run.console.find("child started"), std::string::npos) << run.console;
  EXPECT_TRUE(ProcessesWith(token).empty());
}

// The machine switched off while a program runs: by the idle callback (the window closed), by a
// signal and by the headless time-out (both end the whole program). The program's registry value is
// kept each time, and nothing is left running.
TEST(WineSession, EverySwitchOffEndsTheSessionAndKeepsTheRegistry) {
  SKIP_WITHOUT_WINE();
  WineRun run;
  run.d.Write("GAME/REGCOUNT.EXE", WinProgram("REGCOUNT"));
  // A word of this test's own on the program's command line tells its processes from any other's.
  const std::string token = "regcount-" + std::to_string(::getpid());
  const std::vector<std::string> lines = {"REGCOUNT.EXE wait " + token};

  struct SwitchedOff {};
  EXPECT_THROW(run.Run(lines, "D:\\GAME\\REGCOUNT.EXE",
                       [&] {
                         if (run.console.find("written") != std::string::npos) throw SwitchedOff{};
                       }),
               SwitchedOff);
  EXPECT_NE(run.console.find("starts before: 0"), std::string::npos) << run.console;
  EXPECT_TRUE(ProcessesWith(token).empty());

  // The program's end in a process of its own: SIGTERM from outside, or the time-out's end from inside.
  for (bool bySignal : {true, false}) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      sigset_t signals;
      sigemptyset(&signals);
      sigaddset(&signals, SIGTERM);
      pthread_sigmask(SIG_BLOCK, &signals, nullptr);
      std::thread([signals] {
        int sig = 0;
        while (sigwait(&signals, &sig) != 0) {
        }
        machine::EndAllChildrenAndExit(128 + sig);
      }).detach();
      std::atomic<bool> written = false;
      std::thread([&written] {
        while (!written) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        machine::EndAllChildrenAndExit(3);
      }).detach();
      int ignored;
      std::string why;
      machine::WineRequest request;
      request.session.lines = lines;
      request.windowsProgram = "D:\\GAME\\REGCOUNT.EXE";
      std::ostringstream out;
      std::vector<pc::headless::ScriptEvent> events;
      pc::headless::HeadlessBackend backend(std::move(events), 12 * 3600 * 1000, out, run.c.path());
      pc::Pc p(backend, pc::PcConfig{});
      pc::DriveMapping dm;
      dm.letter = 'D';
      dm.hostRoot = run.d.path();
      dm.cdrom = true;
      p.dos.Mount(dm);
      p.dos.ChangeDirectory("D:\\GAME");
      p.dos.ChangeDirectory("D:");
      machine::RunWineSession(
          p, run.settings, request,
          [&](std::string_view text) {
            if (::write(pipeFds[1], text.data(), text.size()) < 0) _exit(100);
            if (!bySignal && text.find("written") != std::string_view::npos) written = true;
          },
          [] {}, ignored, why);
      _exit(101);
    }
    ::close(pipeFds[1]);
    std::string seen;
    char buffer[256];
    ssize_t n;
    while (seen.find("written") == std::string::npos && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
      seen.append(buffer, static_cast<std::size_t>(n));
    if (bySignal) ::kill(child, SIGTERM);
    int status = 0;
    // A bound for a hung child only; how fast it ends is measured in bench/.
    for (int i = 0; i < 1000 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::waitpid(child, &status, WNOHANG) == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "the session did not end";
    }
    ::close(pipeFds[0]);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), bySignal ? 128 + SIGTERM : 3);
    EXPECT_NE(seen.find(bySignal ? "starts before: 1" : "starts before: 2"), std::string::npos) << seen;
    EXPECT_TRUE(ProcessesWith(token).empty());
  }
  ASSERT_EQ(run.Run({"REGCOUNT.EXE"}, "D:\\GAME\\REGCOUNT.EXE"), machine::SessionOutcome::Ran) << run.why;
  EXPECT_NE(run.console.find("starts before: 3"), std::string::npos) << run.console;
}

// Two sessions over one layer would spoil it: a title that runs is not started again meanwhile.
TEST(WineSession, ATitleThatRunsIsNotStartedAgainMeanwhile) {
  SKIP_WITHOUT_WINE();
  WineRun run, again;
  run.d.Write("GAME/REGCOUNT.EXE", WinProgram("REGCOUNT"));
  std::optional<machine::SessionOutcome> second;
  struct Done {};
  EXPECT_THROW(run.Run({"REGCOUNT.EXE wait"}, "D:\\GAME\\REGCOUNT.EXE",
                       [&] {
                         if (run.console.find("written") == std::string::npos) return;
                         second = again.Run(
                             {"REGCOUNT.EXE"}, "D:\\GAME\\REGCOUNT.EXE", [] {}, run.d.path());
                         throw Done{};
                       }),
               Done);
  EXPECT_EQ(second, machine::SessionOutcome::NotStarted);
  EXPECT_NE(again.why.find("schon"), std::string::npos) << again.why;
  // Once it has ended, it starts.
  EXPECT_EQ(again.Run(
                {"REGCOUNT.EXE"}, "D:\\GAME\\REGCOUNT.EXE", [] {}, run.d.path()),
            machine::SessionOutcome::Ran)
      << again.why;
  EXPECT_NE(again.console.find("starts before: 1"), std::string::npos) << again.console;
}

// A virtual X server of the test's own, with access control (so that the sandbox gives Wine an untrusted
// authorization), as DISPLAY and XAUTHORITY while it lives.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const fs::path& folder) {
    const fs::path cookie = folder / "cookie";
    {
      std::string bytes(16, '\0');
      std::ifstream("/dev/urandom", std::ios::binary).read(bytes.data(), 16);
      auto field = [](const std::string& f) {
        return std::string{static_cast<char>(f.size() >> 8), static_cast<char>(f.size() & 0xFF)} + f;
      };
      std::ofstream(cookie, std::ios::binary)
          << "\xFF\xFF" << field("") << field("") << field("MIT-MAGIC-COOKIE-1") << field(bytes);
    }
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 3);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-auth", cookie.c_str(),
               "-screen", "0", "800x600x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::setenv("XAUTHORITY", cookie.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }
  ~VirtualDisplay() {
    ::unsetenv("DISPLAY");
    ::unsetenv("XAUTHORITY");
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool up() const { return !display_.empty(); }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// What a command prints on the test's own connection to the display.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(("timeout 10 " + command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// In the window, a program shows in Wine's virtual desktop of the configured size, and the desktop goes
// with the session.
TEST(WineSession, AWindowShowsInTheVirtualDesktopAndGoesWithTheSession) {
  SKIP_WITHOUT_WINE();
  for (const char* tool : {"Xvfb", "xauth", "xwininfo"})
    if (!machine::FindInPath(tool)) GTEST_SKIP() << tool << " is not installed";
  WineRun run;
  VirtualDisplay display(run.cache.path());
  if (!display.up()) GTEST_SKIP() << "no virtual X server";
  run.settings.headless = false;
  run.settings.desktopWidth = 640;
  run.settings.desktopHeight = 400;
  run.d.Write("GAME/WINDOW.EXE", WinProgram("WINDOW"));
  std::string seen;
  auto last = std::chrono::steady_clock::now();
  auto idle = [&] {
    if (run.e.Exists("CLOSE.TXT") || std::chrono::steady_clock::now() - last < std::chrono::milliseconds(200))
      return;
    last = std::chrono::steady_clock::now();
    std::string tree = Output("xwininfo -root -tree");
    if (tree.find("Fenster von Windows") == std::string::npos) return;
    seen = tree;
    if (const char* shot = std::getenv("LUMIROAD_WINE_SHOT"); shot && *shot)
      Output(std::string("import -window root ") + shot);
    run.e.Write("CLOSE.TXT", "zu\r\n");
  };
  ASSERT_EQ(run.Run({"WINDOW.EXE"}, "D:\\GAME\\WINDOW.EXE", idle), machine::SessionOutcome::Ran) << run.why;
  EXPECT_EQ(run.errorlevel, 3);
  // The program's window lies in the desktop's window, of the desktop's size.
  EXPECT_NE(seen.find("lumiroad - Wine desktop"), std::string::npos) << seen;
  EXPECT_NE(seen.find("640x400+"), std::string::npos) << seen;
  EXPECT_EQ(Output("xwininfo -root -tree").find("Wine desktop"), std::string::npos);
}

// What cmd gets of a batch line: CALL of a program would lose the program's exit status.
TEST(WineSession, CallOfAProgramIsLeftOutOfItsLine) {
  auto isBatch = [](std::string_view name) { return name == "MENU" || name == "D:\\INSTALL\\SETUP"; };
  const std::pair<std::string, std::string> cases[] = {
      {"CALL SPIEL.EXE /X", "SPIEL.EXE /X"},
      {"@call d:\\demo\\spiel.com", "@d:\\demo\\spiel.com"},
      {"  CALL\tSPIEL", "  SPIEL"},
      {"CALL MENU", "CALL MENU"},
      {"CALL D:\\INSTALL\\SETUP 1", "CALL D:\\INSTALL\\SETUP 1"},
      {"CALL START.BAT", "CALL START.BAT"},
      {"CALL :LABEL", "CALL :LABEL"},
      {"CALL %PROG%", "CALL %PROG%"},
      {"CALLER.EXE", "CALLER.EXE"},
      {"ECHO CALL SPIEL.EXE", "ECHO CALL SPIEL.EXE"},
  };
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(machine::WineBatchLine(line, isBatch), expected) << line;
}

TEST(WineSession, ARegistrySectionIsReplacedWhateverItsCase) {
  const std::string registry =
      "WINE REGISTRY Version 2\n\n"
      "[Software\\\\Wine] 1\n\"Version\"=\"win98\"\n\n"
      "[software\\\\wine\\\\drives] 2\n\"e:\"=\"cdrom\"\n\n"
      "[Software\\\\Wine\\\\X11 Driver] 3\n\"UseTakeFocus\"=\"N\"\n";
  std::string out = machine::WithRegistrySection(registry, "Software\\Wine\\Drives", {{"d:", "cdrom"}});
  EXPECT_EQ(out.find("\"e:\""), std::string::npos) << out;
  EXPECT_NE(out.find("[Software\\\\Wine\\\\Drives] "), std::string::npos) << out;
  EXPECT_NE(out.find("\"d:\"=\"cdrom\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"UseTakeFocus\"=\"N\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"Version\"=\"win98\""), std::string::npos) << out;
  // As Wine writes it back: in its own place and with its own times, the same values: left as it is.
  const std::string rewritten =
      "WINE REGISTRY Version 2\n\n[Software\\\\Wine\\\\Drives] "
      "7\n#time=1d\n\"e:\"=\"cdrom\"\n\"d:\"=\"cdrom\"\n\n"
      "[Software\\\\Wine\\\\X11 Driver] 3\n\"UseTakeFocus\"=\"N\"\n";
  EXPECT_EQ(
      machine::WithRegistrySection(rewritten, "Software\\Wine\\Drives", {{"d:", "cdrom"}, {"e:", "cdrom"}}),
      rewritten);
  std::string none = machine::WithRegistrySection(out, "Software\\Wine\\Drives", {});
  EXPECT_EQ(none.find("Drives"), std::string::npos) << none;
  EXPECT_NE(none.find("UseTakeFocus"), std::string::npos) << none;
}

}  // namespace

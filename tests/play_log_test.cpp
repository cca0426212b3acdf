// The play log tells the truth: a run that the machine's end interrupts (the time-out, a signal) is
// logged at that end, so that the next start, whenever it comes, adds nothing; a start the machine could
// not make is not logged. One launcher per installation: a second one says so and changes nothing. What
// keeps a window run from starting is shown on the machine's text screen too.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "app/run.h"
#include "machine/host_process.h"
#include "machine/sandbox.h"
#include "tests/machine/machine_run.h"
#include "tests/support/harness.h"
#include "tests/support/run_binary.h"
#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::TempDir;

const fs::path kDemo = fs::path(LUMIROAD_SOURCE_DIR) / "demo";

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Seconds(const std::string& hhmmss) {
  return std::stoi(hhmmss.substr(0, 2)) * 3600 + std::stoi(hhmmss.substr(3, 2)) * 60 +
         std::stoi(hhmmss.substr(6, 2));
}

// Every file below `root` with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    files[fs::relative(e.path(), root).string()] = e.is_regular_file() ? FileText(e.path()) : "<dir>";
  return files;
}

// The names that are new, gone or changed from `before` to `after`, blank-separated.
std::string Changed(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
  std::string names;
  for (const auto& [name, bytes] : after)
    if (auto it = before.find(name); it == before.end() || it->second != bytes) names += name + " ";
  for (const auto& [name, bytes] : before)
    if (!after.count(name)) names += name + " ";
  return names;
}

// The demo installation on C: and the demo CD on D:, whose "Sternenflug" runs a host program that waits
// far longer than any test (the CD is marked native, so that it may start there).
struct DemoWithAHangingGame {
  TempDir c, d, tmp;
  DemoWithAHangingGame() {
    fs::copy(kDemo / "C", c.path(), fs::copy_options::recursive);
    fs::copy(kDemo / "D", d.path(), fs::copy_options::recursive);
    c.Write("INSPECT.LOG", "");
    d.Write("STERNE/STERNE.BAT", "@ECHO OFF\r\nECHO Sternenflug startet\r\nWARTET.EXE\r\n");
    d.Write("STERNE/WARTET.EXE", "#!/bin/sh\nexec sleep 300\n");
    fs::permissions(d.path() / "STERNE/WARTET.EXE", fs::perms::owner_exec, fs::perm_options::add);
  }
  std::vector<std::string> Args(const fs::path& drive, const std::string& script, const std::string& clock,
                                int timeout) const {
    const fs::path file = tmp.path() / ("script-" + clock.substr(0, 2) + clock.substr(3, 2) + ".txt");
    std::ofstream(file) << script;
    return {"--headless",
            "--drive",
            "C=" + drive.string(),
            "--drive",
            "D=" + d.path().string() + ",cdrom,native",
            "--clock",
            clock,
            "--script",
            file.string(),
            "--timeout",
            std::to_string(timeout)};
  }
};

// The credits closed, then "Start!" of the demo's first entry.
constexpr const char* kStartSternenflug = "wait 1000\nkey Esc\nwait 500\nclick 27 469\nwait 5000\n";

TEST(PlayLog, AnInterruptedRunIsLoggedAtItsEndAndNoLaterStartChangesThatLine) {
  if (!machine::SandboxAvailable("bwrap")) GTEST_SKIP() << "no sandbox for the host program";
  struct End {
    const char* what;
    int signal;  // 0: the time-out
    int status;
  };
  for (End end : {End{"the time-out", 0, 3}, End{"SIGTERM", SIGTERM, 128 + SIGTERM}}) {
    SCOPED_TRACE(end.what);
    DemoWithAHangingGame demo;
    const support::RunOutput output{demo.tmp.path() / "out.txt", "Sternenflug startet"};
    support::Ended r =
        support::RunBinary(demo.Args(demo.c.path(), kStartSternenflug, "12:00:00", end.signal ? 60 : 5),
                           demo.tmp.path(), end.signal, 1000ms, {}, output);
    EXPECT_EQ(r.status, end.status);
    ASSERT_NE(FileText(output.file).find("Sternenflug startet"), std::string::npos) << FileText(output.file);
    fs::remove(output.file);

    // Logged at once, with an end no later than the run really lasted, and no record left behind.
    const std::string log = demo.c.Read("INSPECT.LOG");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(log, m,
                                 std::regex("\xAFSternenflug\xAE von (\\d\\d:\\d\\d:\\d\\d) bis "
                                            "(\\d\\d:\\d\\d:\\d\\d)\r\n")))
        << log;
    const int length = Seconds(m[2]) - Seconds(m[1]);
    EXPECT_GE(length, 0) << log;
    EXPECT_LE(length, std::chrono::duration_cast<std::chrono::seconds>(r.took).count() + 1) << log;
    EXPECT_FALSE(demo.c.Exists("INSPECT.TMP"));

    // The next start later that day, the next morning, at the same clock, a few seconds earlier: each on
    // a copy of the installation as the run left it, and none adds a line.
    for (const char* clock : {"12:30:00", "08:00:00", "12:00:00", "11:59:57"}) {
      SCOPED_TRACE(clock);
      TempDir next;
      fs::copy(demo.c.path(), next.path(),
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      support::Ended again =
          support::RunBinary(demo.Args(next.path(), "wait 3000\n", clock, 60), demo.tmp.path());
      EXPECT_EQ(again.status, 0);
      EXPECT_EQ(next.Read("INSPECT.LOG"), log);
    }
  }
}

// The window closed while the launched game runs (SIGTERM, which the window takes as its close): the run
// is logged with its real end and dated for `lumiroad log`, and no record is left for the next start.
TEST(PlayLog, TheWindowsCloseDuringARunLogsItsEnd) {
  for (const char* tool : {"Xvfb", "xdotool"})
    if (!support::OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
  if (!machine::SandboxAvailable("bwrap")) GTEST_SKIP() << "no sandbox for the host program";
  DemoWithAHangingGame demo;
  std::unique_ptr<support::Child> xvfb;
  const std::string display =
      support::StartXvfb({"-screen", "0", "1024x768x24"}, demo.tmp.path() / "xvfb.log", xvfb);
  if (display.empty()) GTEST_SKIP() << "no virtual X server could be started";
  const fs::path log = demo.tmp.path() / "app.log";
  demo.tmp.Write("lsan.supp", "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n");
  support::Child app(
      {LUMIROAD_BINARY, "--drive", "C=" + demo.c.path().string(), "--drive",
       "D=" + demo.d.path().string() + ",cdrom,native", "--scale", "1"},
      {"DISPLAY=" + display, "LUMIROAD_REPORT_FIRST_FRAME=" + (demo.tmp.path() / "frames").string(),
       "XDG_CONFIG_HOME=" + (demo.tmp.path() / "config").string(),
       "XDG_DATA_HOME=" + (demo.tmp.path() / "data").string(),
       "LSAN_OPTIONS=suppressions=" + (demo.tmp.path() / "lsan.supp").string() + ":print_suppressions=0"},
      log);
  if (app.WaitExit(300ms) >= 0 && support::FileText(log).find("has no window") != std::string::npos)
    GTEST_SKIP() << "the binary is built without its window";
  auto xdo = [&](const std::string& args) {
    return std::system(("env DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1").c_str());
  };
  ASSERT_TRUE(support::WaitFor([&] { return xdo("search --name '^Lumiroad$'") == 0; }))
      << support::FileText(log);
  ASSERT_TRUE(support::WaitFor([&] {
    return support::FileText(demo.tmp.path() / "frames").find("first-graphics-frame") != std::string::npos;
  })) << support::FileText(log);
  std::this_thread::sleep_for(1500ms);
  // The credits closed, then "Start!".
  xdo("search --name '^Lumiroad$' key Escape");
  std::this_thread::sleep_for(700ms);
  xdo("search --name '^Lumiroad$' mousemove --window %1 27 469 click 1");
  ASSERT_TRUE(support::WaitFor([&] {
    return support::FileText(log).find("Sternenflug startet") != std::string::npos;
  })) << support::FileText(log);
  ASSERT_TRUE(demo.c.Exists("INSPECT.TMP"));
  std::this_thread::sleep_for(1000ms);
  app.Signal(SIGTERM);
  EXPECT_EQ(app.WaitExit(5s), 0) << support::FileText(log);

  const std::string line = demo.c.Read("INSPECT.LOG");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      line, m, std::regex("\xAFSternenflug\xAE von (\\d\\d:\\d\\d:\\d\\d) bis (\\d\\d:\\d\\d:\\d\\d)\r\n")))
      << line;
  // The window's clock is the local time of day: the run lasted the second or two it ran, also across
  // midnight.
  const int length = (Seconds(m[2]) - Seconds(m[1]) + 86400) % 86400;
  EXPECT_LE(length, 10) << line;
  EXPECT_FALSE(demo.c.Exists("INSPECT.TMP"));
  const std::string dates = demo.c.Read(".inspect-log-dates");
  EXPECT_EQ(std::count(dates.begin(), dates.end(), '\n'), 1) << dates;
}

// Starts the machine could not make, through the launcher's "Start!" on the in-process machine: none
// leaves a line, and none leaves its record for the next start, whether the launcher comes back or the
// machine is switched off while it shows why.
TEST(PlayLog, AStartTheMachineCouldNotMakeLeavesNoLine) {
  struct Case {
    const char* what;
    std::string dosbox;  // dosbox.program
    std::vector<std::string> batch;
  };
  const std::vector<Case> cases = {
      {"no DOSBox configured", "", {"C:", "HALLO.COM"}},
      {"DOSBox not on the PATH", "dosbox-ist-nicht-da", {"C:", "HALLO.COM"}},
      {"a program that is not there", "dosbox", {"C:", "CD \\", "FEHLT.EXE"}},
      {"a batch file that is not there", "dosbox", {"C:", "CALL FEHLT.BAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::MachineRun run;
    run.c.Write("HALLO.COM", support::DosProgram("HELLO"));
    run.config.dosbox.program = c.dosbox;
    std::string script = support::LaunchInTurn(run, {{"Spiel", c.batch}});
    EXPECT_EQ(run.Run(script + "wait 3600000\n"), 0);
    EXPECT_EQ(run.params.size(), 2u) << "the launcher came back\n" << run.console.str();
    EXPECT_EQ(run.c.Read("INSPECT.LOG"), "") << run.console.str();
    EXPECT_FALSE(run.c.Exists("INSPECT.TMP"));

    // Switched off while the machine's message of it is held: the machine's end drops it too.
    support::MachineRun off;
    off.c.Write("HALLO.COM", support::DosProgram("HELLO"));
    off.config.dosbox.program = c.dosbox;
    off.config.ended = [](pc::Pc& p) { lumiroad::LogEndedRun(p, "C:\\"); };
    support::LaunchInTurn(off, {{"Spiel", c.batch}});
    EXPECT_EQ(off.Run("wait 1000\n"), 0);
    EXPECT_EQ(off.params.size(), 1u) << "switched off before the launcher came back\n" << off.console.str();
    EXPECT_EQ(off.c.Read("INSPECT.LOG"), "") << off.console.str();
    EXPECT_FALSE(off.c.Exists("INSPECT.TMP"));
  }
}

// A second lumiroad on an installation that a running one holds: it says so, ends with status 2 and
// changes nothing; scan is refused too, the read-only subcommands are not. Once the first is gone (here
// killed, as a crash would end it), the installation is free again.
TEST(PlayLog, ASecondLauncherOnTheInstallationSaysSoAndChangesNothing) {
  TempDir c, tmp, medium;
  fs::copy(kDemo / "C", c.path(), fs::copy_options::recursive);
  c.Write("SCHLEIFE.BAT", ":A\r\nGOTO A\r\n");
  medium.Write("SPIEL/SPIEL.EXE", support::DosProgram("HELLO"));
  const std::string drive = "C=" + c.path().string();
  const support::RunOutput output{tmp.path() / "out.txt", "SCHLEIFE.BAT"};
  support::Ended first;
  std::thread holder([&] {
    first =
        support::RunBinary({"--headless", "--drive", drive, "--command", "SCHLEIFE.BAT", "--timeout", "60"},
                           tmp.path(), SIGKILL, 6000ms, {}, output);
  });
  // Until the first one runs.
  for (int i = 0; i < 500 && FileText(output.file).find("SCHLEIFE.BAT") == std::string::npos; ++i)
    std::this_thread::sleep_for(10ms);
  const auto before = Tree(c.path());
  const fs::path script = tmp.path() / "s.txt";
  std::ofstream(script) << "wait 1500\nkey Esc\nwait 500\nkey Alt+X\n";
  const std::vector<std::string> second = {"--headless", "--drive", drive, "--script", script.string()};

  support::ProcessResult r = support::RunBinary(second);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("another lumiroad runs on the installation " + c.path().string()), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  r = support::RunBinary({"scan", medium.path().string(), "--map", "NEU", "--launcher", c.path().string()});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("another lumiroad runs"), std::string::npos) << r.err;
  for (std::vector<std::string> reader : {std::vector<std::string>{"maps", "--launcher", c.path().string()},
                                          {"log", "--launcher", c.path().string()}})
    EXPECT_EQ(support::RunBinary(reader).status, 0) << reader[0];
  EXPECT_EQ(Changed(before, Tree(c.path())), "") << "the second one changed the first one's files";

  holder.join();
  EXPECT_EQ(first.status, 128 + SIGKILL);
  r = support::RunBinary(second);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(c.Exists("TEMPORY/FENSTER.TMP")) << "the launcher ran";
}

// A window run that cannot start says why on standard error and through the window's message; a
// headless run only on standard error.
TEST(StartError, AMachineConfigErrorReachesTheWindowAndTheTextScreenShowsItUntilAKey) {
  TempDir dir;
  dir.Write("machine.conf", "# die Maschine\nkeinschluessel\n");
  const std::string conf = (dir.path() / "machine.conf").string();
  std::vector<std::string> shown;
  auto show = [&](const std::string& text) { shown.push_back(text); };
  auto window = [](const app::Options&) { return 0; };
  EXPECT_EQ(app::Main({"--config", conf}, window, show), 2);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Lumiroad kann nicht starten:\n"
                           "lumiroad: ",
                           0),
            0u)
      << shown[0];
  EXPECT_NE(shown[0].find("machine.conf:2"), std::string::npos) << shown[0];
  EXPECT_EQ(app::Main({"--config", conf, "--headless"}, window, show), 2);
  EXPECT_EQ(shown.size(), 1u) << "a headless run has no window to show it in";

  // The text screen holds the message until a key (the script's wait has passed, the shot is of it).
  std::vector<pc::headless::ScriptEvent> events;
  pc::headless::ScriptError error;
  ASSERT_TRUE(pc::headless::ParseScript("wait 20000\ntextshot held.txt\nkey x\nkey y\n", events, error));
  std::ostringstream console;
  pc::headless::HeadlessBackend backend(std::move(events), 0, console, dir.path());
  pc::Pc p(backend, pc::PcConfig{});
  app::ShowStartError(p,
                      "Lumiroad kann nicht starten:\nlumiroad: /home/anna/.config/lumiroad/machine.conf:2: "
                      "expected 'key = value', got 'keinschluessel'");
  const std::string screen = dir.Read("held.txt");
  EXPECT_EQ(screen.substr(0, screen.find("\n\n\n")),
            "Lumiroad kann nicht starten:\nlumiroad: /home/anna/.config/lumiroad/machine.conf:2: expected "
            "'key = value',\n"
            "got 'keinschluessel'\n\nEine beliebige Taste drücken . . .");
}

}  // namespace

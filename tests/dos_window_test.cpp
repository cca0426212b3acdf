// A DOS program in the real window under a virtual X server with access control, once without a window
// manager and once with one: DOSBox's window opens at the launcher window's place, as wide as it (DOSBox
// keeps the text screen's 640:400 inside that size), while the launcher's window is hidden; a key typed
// with XTest, with the pointer away from every window, reaches the DOS program (tests/dos/KEYWAIT.asm);
// afterwards the launcher's window is back where it was, at its size, with the keyboard. Skipped without
// Xvfb, xauth, xdotool, xwininfo, DOSBox or a sandbox, and the second case without openbox.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/host_process.h"
#include "machine/sandbox.h"
#include "tests/support/harness.h"
#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Child;
using support::FileText;
using support::OnPath;
using support::WaitFor;

class DosWindow : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xauth", "xdotool", "xwininfo", "dosbox"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    if (GetParam() && !OnPath("openbox")) GTEST_SKIP() << "openbox is not installed";
    if (!machine::SandboxAvailable("bwrap")) GTEST_SKIP() << "no sandbox can be made here";
    cookie_ = scratch_.path() / "cookie";
    support::WriteCookie(cookie_);
    display_ = support::StartXvfb({"-auth", cookie_.string(), "-noreset", "-screen", "0", "1600x1200x24"},
                                  scratch_.path() / "xvfb.log", xvfb_);
    if (display_.empty()) GTEST_SKIP() << "no virtual X server: " << FileText(scratch_.path() / "xvfb.log");
    if (GetParam()) {
      wm_ = std::make_unique<Child>(std::vector<std::string>{"openbox"}, X(), scratch_.path() / "wm.log");
      std::this_thread::sleep_for(500ms);
    }
  }

  std::vector<std::string> X() const {
    return {"DISPLAY=" + display_, "XAUTHORITY=" + cookie_.string(), "WAYLAND_DISPLAY="};
  }

  std::string Run(const std::string& command) {
    std::string out;
    const std::string line = "env DISPLAY=" + display_ + " XAUTHORITY='" + cookie_.string() +
                             "' timeout 10 " + command + " 2>/dev/null";
    if (FILE* p = popen(line.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  std::string FirstWindow(const std::string& name) {
    std::string found = Run("xdotool search --name '" + name + "'");
    return found.substr(0, found.find('\n'));
  }
  // A window's inside on the screen, as xwininfo tells it: x, y, width, height.
  std::array<int, 4> Geometry(const std::string& window) {
    std::array<int, 4> g{-1, -1, -1, -1};
    std::stringstream info(Run("xwininfo -id " + window));
    std::string line;
    const char* keys[] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
    while (std::getline(info, line))
      for (int i = 0; i < 4; ++i)
        if (std::size_t at = line.find(keys[i]); at != std::string::npos)
          g[i] = std::atoi(line.c_str() + at + std::strlen(keys[i]));
    return g;
  }
  bool Shown(const std::string& window) {
    return Run("xwininfo -id " + window).find("IsViewable") != std::string::npos;
  }

  support::TempDir scratch_;
  fs::path cookie_;
  std::string display_;
  std::unique_ptr<Child> xvfb_, wm_;
};

TEST_P(DosWindow, DosBoxTakesTheLaunchersPlaceAndTheKeyboardAndTheLauncherComesBackWhereItWas) {
  support::TempDir drive;
  support::MakeInstallation(drive);
  drive.Write("KEYWAIT.COM", support::DosProgram("KEYWAIT"));
  // PAUSE holds the machine until the window has settled where the window manager put it.
  drive.Write("TASTE.BAT", "@ECHO OFF\r\nPAUSE\r\nKEYWAIT.COM C:\\TASTE.TXT\r\n");
  std::vector<std::string> env = X();
  for (const auto& [name, dir] : {std::pair{"HOME", "home"},
                                  {"XDG_CONFIG_HOME", "config"},
                                  {"XDG_DATA_HOME", "data"},
                                  {"XDG_CACHE_HOME", "cache"}}) {
    fs::create_directories(scratch_.path() / dir);
    env.push_back(std::string(name) + "=" + (scratch_.path() / dir).string());
  }
  // In a sanitizer build, what the desktop's libraries keep until the process ends is not our leak.
  scratch_.Write("lsan.supp", "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n");
  env.push_back("LSAN_OPTIONS=suppressions=" + (scratch_.path() / "lsan.supp").string() +
                ":print_suppressions=0");
  const fs::path log = scratch_.path() / "app.log";
  Child app(
      {LUMIROAD_BINARY, "--drive", "C=" + drive.path().string(), "--scale", "1", "--command", "TASTE.BAT"},
      env, log);
  if (app.WaitExit(300ms) >= 0 && FileText(log).find("has no window") != std::string::npos)
    GTEST_SKIP() << "the binary is built without its window";
  std::string launcher;
  ASSERT_TRUE(WaitFor([&] { return !(launcher = FirstWindow("^Lumiroad$")).empty(); }, 10s)) << FileText(log);
  std::this_thread::sleep_for(1500ms);
  const auto before = Geometry(launcher);
  Run("xdotool key --window " + launcher + " space");

  std::string dosbox;
  ASSERT_TRUE(WaitFor([&] { return !(dosbox = FirstWindow("^DOSBox")).empty(); }, 30s)) << FileText(log);
  std::this_thread::sleep_for(500ms);
  const auto place = Geometry(dosbox);
  EXPECT_EQ(place[0], before[0]);
  EXPECT_EQ(place[1], before[1]);
  EXPECT_EQ(place[2], before[2]);
  EXPECT_EQ(place[3], before[2] * 400 / 640);
  EXPECT_FALSE(Shown(launcher)) << "the launcher's window stays shown";

  // The keyboard's keys, with the pointer on no window: only the focus takes them there. One typed
  // while DOSBox still starts may be lost, so they go on until the program has one.
  Run("xdotool mousemove 1590 1190");
  const fs::path taste = drive.path() / "TASTE.TXT";
  EXPECT_TRUE(WaitFor(
      [&] {
        Run("xdotool key x");
        return fs::exists(taste);
      },
      20s));
  EXPECT_EQ(FileText(taste), "x") << FileText(log);

  EXPECT_TRUE(WaitFor([&] { return Shown(launcher); }, 10s)) << "the launcher's window did not come back";
  EXPECT_TRUE(WaitFor([&] { return Geometry(launcher) == before; }, 5s))
      << Geometry(launcher)[0] << "," << Geometry(launcher)[1] << " " << Geometry(launcher)[2] << "x"
      << Geometry(launcher)[3];
  EXPECT_TRUE(WaitFor([&] { return Run("xdotool getwindowfocus") == launcher; }, 5s))
      << "the launcher did not take the keyboard back";
  EXPECT_TRUE(app.Running()) << FileText(log);
  app.Signal(SIGTERM);
  EXPECT_EQ(app.WaitExit(5s), 0) << FileText(log);
}

INSTANTIATE_TEST_SUITE_P(, DosWindow, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "WithAWindowManager" : "WithoutOne"; });

}  // namespace

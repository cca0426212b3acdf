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
#include "tests/support/screen_test.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Child;
using support::FileText;
using support::OnPath;
using support::WaitFor;

class DosWindow : public support::ScreenTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xauth", "xdotool", "xwininfo", "dosbox"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    if (!machine::SandboxAvailable("bwrap")) GTEST_SKIP() << "no sandbox can be made here";
    if (std::string why = StartScreen("1600x1200x24"); !why.empty()) GTEST_SKIP() << why;
  }
};

TEST_P(DosWindow, DosBoxTakesTheLaunchersPlaceAndTheKeyboardAndTheLauncherComesBackWhereItWas) {
  support::TempDir drive;
  support::MakeInstallation(drive);
  drive.Write("KEYWAIT.COM", support::DosProgram("KEYWAIT"));
  // PAUSE holds the machine until the window has settled where the window manager put it.
  drive.Write("TASTE.BAT", "@ECHO OFF\r\nPAUSE\r\nKEYWAIT.COM C:\\TASTE.TXT\r\n");
  const std::vector<std::string> env = AppEnvironment();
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

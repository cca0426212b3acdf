// A Windows program from a disc image, started as a user starts it: the real window under a virtual X
// server with access control, the map made by `lumiroad scan`, opened with `lumiroad open`, "Start!" and
// "Ja" clicked. The program's window (tests/win/WINDOW.c) shows in Wine's virtual desktop, with the
// session's own untrusted authorization and no notice that the display is open; a key pressed on the
// keyboard reaches it (Escape closes it), and the launcher's window comes back with the keyboard. Closing
// the launcher's window while the program runs ends everything within a second. Once without a window
// manager and once with one. Skipped without Xvfb, xauth, xdotool, xwininfo, Wine, xorriso or the
// Windows fixtures, and the second case without openbox.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/disc_image.h"
#include "tests/support/harness.h"
#include "tests/support/screen_test.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Child;
using support::FileText;
using support::OnPath;
using support::WaitFor;

// The processes that hold `display` in their environment (the session's bubblewrap, Wine, wineserver
// and the Windows program all do), as "pid name" lines; but `except`.
std::string ProcessesOf(const std::string& display, const std::vector<pid_t>& except) {
  std::string found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::find(except.begin(), except.end(), std::stoi(name)) != except.end()) continue;
    std::string env = FileText(entry.path() / "environ");
    if (env.find("DISPLAY=" + display + '\0') == std::string::npos) continue;
    std::string comm = FileText(entry.path() / "comm");
    found += name + " " + comm;
  }
  return found;
}

// The XAUTHORITY of the process running the Windows program on `display`, empty when there is none.
std::string ProgramAuthority(const std::string& display) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string cmdline = FileText(entry.path() / "cmdline");
    for (char& c : cmdline) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (cmdline.find("WINDOW.EXE") == std::string::npos || cmdline.find("CMD") != std::string::npos) continue;
    std::string env = FileText(entry.path() / "environ");
    if (env.find("DISPLAY=" + display + '\0') == std::string::npos) continue;
    std::size_t at = env.find("XAUTHORITY=");
    if (at == std::string::npos) return "(none)";
    at += 11;
    return env.substr(at, env.find('\0', at) - at);
  }
  return "";
}

class WineWindow : public support::ScreenTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xauth", "xdotool", "xwininfo", "wine", "wineserver", "bwrap"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
#ifndef LUMIROAD_WIN_PROGRAM_DIR
    GTEST_SKIP() << "the Windows programs are not built (no MinGW)";
#else
    if (std::string why = StartScreen("1280x1024x24"); !why.empty()) GTEST_SKIP() << why;

    // The disc (its label tells the two cases' titles apart) and a launcher installation with its map.
    support::TempDir tree;
    fs::create_directories(tree.path() / "GAME");
    fs::copy_file(fs::path(LUMIROAD_WIN_PROGRAM_DIR) / "WINDOW.EXE", tree.path() / "GAME" / "WINDOW.EXE");
    disc_ = scratch_.path() / "disc.iso";
    ASSERT_TRUE(support::MakeDiscImage(tree.path(), disc_, support::ImageNames::Plain,
                                       GetParam() ? "FENSTER WM" : "FENSTER"));
    // The Windows PC of all Wine tests of this build, made once.
    fs::create_directories(scratch_.path() / "data" / "lumiroad");
    fs::create_directories(LUMIROAD_WINE_DATA);
    fs::create_directory_symlink(LUMIROAD_WINE_DATA, scratch_.path() / "data" / "lumiroad" / "wine");
#endif
  }

  // Catalogues the disc into a new launcher installation, opens the map in the launcher's window, starts
  // its entry ("Start!", then "Ja" to the Windows question) and waits for the Windows program's window;
  // `window` is the launcher's.
  void StartProgram(support::TempDir& drive, std::unique_ptr<Child>& app, std::string& window,
                    std::string& program) {
    fs::copy(fs::path(LUMIROAD_SOURCE_DIR) / "demo" / "C", drive.path(), fs::copy_options::recursive);
    const std::string scan = std::string(LUMIROAD_BINARY) + " scan '" + disc_.string() +
                             "' --map WINTEST --title Fenster --launcher '" + drive.path().string() + "' >'" +
                             (scratch_.path() / "scan.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(scan.c_str()), 0) << FileText(scratch_.path() / "scan.log");
    const fs::path log = scratch_.path() / "app.log";
    const std::vector<std::string> env = AppEnvironment();
    app = std::make_unique<Child>(std::vector<std::string>{LUMIROAD_BINARY, "open", "WINTEST", "1", "--drive",
                                                           "C=" + drive.path().string(), "--drive",
                                                           "D=" + disc_.string() + ",cdrom", "--scale", "1"},
                                  env, log);
    if (app->WaitExit(300ms) >= 0 && FileText(log).find("has no window") != std::string::npos)
      GTEST_SKIP() << "the binary is built without its window";
    ASSERT_TRUE(WaitFor([&] { return !(window = FirstWindow("^Lumiroad$")).empty(); }, 10s)) << FileText(log);
    std::this_thread::sleep_for(1500ms);
    // The credits go with Escape; "Start!" lies at the bottom left, "Ja" in the question's box.
    Run("xdotool key --window " + window + " Escape");
    std::this_thread::sleep_for(500ms);
    Run("xdotool mousemove --window " + window + " 20 460 click 1");
    std::this_thread::sleep_for(1000ms);
    Run("xdotool mousemove --window " + window + " 185 272 click 1");
    ASSERT_TRUE(WaitFor([&] { return !(program = FirstWindow("^Fenster von Windows$")).empty(); }, 120s))
        << FileText(log);
    std::this_thread::sleep_for(1000ms);
  }

  fs::path disc_;
};

TEST_P(WineWindow, TheProgramTakesKeysInItsDesktopAndTheLauncherComesBackOrEndsItAll) {
  support::TempDir first, second;
  std::unique_ptr<Child> app;
  std::string window, program;
  StartProgram(first, app, window, program);
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string log = FileText(scratch_.path() / "app.log");
  const std::string tree = Run("xwininfo -root -tree");
  EXPECT_NE(tree.find("\"lumiroad - Wine desktop\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("640x480+"), std::string::npos) << tree;
  // Without a window manager the desktop is moved over the launcher's window, centred (Xvfb's screen is
  // larger than both, so it does not start out there).
  if (!GetParam()) {
    const auto desktop = Geometry(FirstWindow("Wine desktop")), launcher = Geometry(window);
    EXPECT_EQ(desktop[2], 640);
    EXPECT_EQ(desktop[3], 480);
    EXPECT_NEAR(desktop[0] + desktop[2] / 2, launcher[0] + launcher[2] / 2, 3) << tree;
    EXPECT_NEAR(desktop[1] + desktop[3] / 2, launcher[1] + launcher[3] / 2, 3) << tree;
  }
  // The session's own authorization, not the user's, and no notice that it could not be restricted.
  std::string authority = ProgramAuthority(display_);
  EXPECT_NE(authority, "") << "no Windows program on the display";
  EXPECT_NE(authority, "(none)");
  EXPECT_NE(authority, cookie_.string());
  EXPECT_EQ(log.find("ganze Anzeige"), std::string::npos) << log;

  // A key typed on the keyboard (with the pointer over the program's window) goes to the program.
  Run("xdotool mousemove --window " + program + " 100 80");
  std::this_thread::sleep_for(300ms);
  Run("xdotool key Escape");
  EXPECT_TRUE(WaitFor([&] { return FirstWindow("^Fenster von Windows$").empty(); }, 10s))
      << "Escape did not reach the program";
  EXPECT_TRUE(
      WaitFor([&] { return Run("xwininfo -root -tree").find("Wine desktop") == std::string::npos; }, 10s));
  // The launcher is back, with the keyboard.
  EXPECT_TRUE(WaitFor([&] { return Run("xdotool getwindowfocus") == window; }, 5s))
      << "the launcher did not take the keyboard back";
  EXPECT_TRUE(app->Running()) << FileText(scratch_.path() / "app.log");
  app->Signal(SIGTERM);
  EXPECT_EQ(app->WaitExit(5s), 0);

  // Again, and the launcher's window is closed while the program runs: nothing of the session is left
  // a second later.
  StartProgram(second, app, window, program);
  if (IsSkipped() || HasFatalFailure()) return;
  const std::vector<pid_t> kept = {wm_ ? wm_->Pid() : -1};
  ASSERT_FALSE(ProcessesOf(display_, kept).empty());
  auto closed = std::chrono::steady_clock::now();
  if (GetParam())
    Run("xdotool windowactivate --sync " + window + " key alt+F4");
  else
    app->Signal(SIGTERM);
  int status = app->WaitExit(1s);
  EXPECT_EQ(status, 0) << FileText(scratch_.path() / "app.log");
  std::string left;
  EXPECT_TRUE(WaitFor(
      [&] {
        left = ProcessesOf(display_, kept);
        return left.empty();
      },
      std::max(0ms, 1000ms - std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - closed))))
      << "left running:\n"
      << left;
}

INSTANTIATE_TEST_SUITE_P(, WineWindow, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "WithAWindowManager" : "WithoutOne"; });

}  // namespace

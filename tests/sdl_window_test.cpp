// The real window under a virtual X server: the program in its window shows what the headless run
// shows for the same input, at scale 1 and letterboxed at scale 2 (a click through the letterbox lands
// on the same screen pixel), Ctrl+F5 writes the screen into the launcher's directory, and the end of
// the session ends the machine cleanly; the mouse wheel pages the list as the cursor keys do, and Alt+X
// closes the window. Skipped without Xvfb, xdotool and ImageMagick's import, or
// when the binary has no window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Child;
using support::FileText;
using support::OnPath;
using support::WaitFor;

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(("timeout 10 " + command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// A window's content as 8-bit RGB.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  std::uint32_t At(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return (static_cast<std::uint8_t>(rgb[i]) << 16) | (static_cast<std::uint8_t>(rgb[i + 1]) << 8) |
           static_cast<std::uint8_t>(rgb[i + 2]);
  }
};

Picture Grab(const std::string& display, const std::string& window, int width, int height,
             const fs::path& file) {
  Capture("env DISPLAY=" + display + " import -window " + window + " -depth 8 rgb:" + file.string());
  Picture p;
  p.rgb = FileText(file);
  if (p.rgb.size() == static_cast<std::size_t>(width) * height * 3) {
    p.width = width;
    p.height = height;
  }
  return p;
}

std::uint32_t ShotRgb(const support::Shot& shot, int x, int y) {
  std::uint8_t i = shot.At(x, y);
  return (shot.palette[i * 3] << 16) | (shot.palette[i * 3 + 1] << 8) | shot.palette[i * 3 + 2];
}

// The share of screen pixels the window shows in the shot's colour; the window picture has the screen
// at (left, top) at `scale`.
double Agreement(const Picture& window, const support::Shot& shot, int left, int top, int scale) {
  int same = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (window.At(left + x * scale + scale / 2, top + y * scale + scale / 2) == ShotRgb(shot, x, y)) ++same;
  return same / (640.0 * 480.0);
}

class SdlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    display_ = support::StartXvfb({"-screen", "0", "1600x1200x24"}, scratch_.path() / "xvfb.log", xvfb_);
    if (display_.empty())
      GTEST_SKIP() << "no virtual X server could be started: " << FileText(scratch_.path() / "xvfb.log");
  }

  std::string Xdo(const std::string& args) { return Capture("env DISPLAY=" + display_ + " xdotool " + args); }

  // Starts the window at scale 1 on a fresh installation in `drive` and waits until it has shown its first
  // frame and a second and a half more; `window` is its X id. Skips when the binary has no window. With
  // `command`, the machine types that instead of starting the launcher, and only the window is waited for.
  void StartWindow(support::TempDir& drive, std::unique_ptr<Child>& app, std::string& window,
                   const std::string& command = "") {
    support::MakeInstallation(drive);
    fs::path frames = scratch_.path() / "frames";
    std::vector<std::string> args = {LUMIROAD_BINARY, "--drive", "C=" + drive.path().string(), "--scale",
                                     "1"};
    if (!command.empty()) args.insert(args.end(), {"--command", command});
    // In a sanitizer build, what the desktop's libraries keep until the process ends is not our leak.
    scratch_.Write("lsan.supp", "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n");
    app = std::make_unique<Child>(
        args,
        std::vector<std::string>{"DISPLAY=" + display_,
                                 "XDG_CONFIG_HOME=" + (scratch_.path() / "config").string(),
                                 "LUMIROAD_REPORT_FIRST_FRAME=" + frames.string(),
                                 "LSAN_OPTIONS=suppressions=" + (scratch_.path() / "lsan.supp").string() +
                                     ":print_suppressions=0"},
        scratch_.path() / "app.log");
    if (app->WaitExit(300ms) >= 0 &&
        FileText(scratch_.path() / "app.log").find("has no window") != std::string::npos)
      GTEST_SKIP() << "the binary is built without its window";
    ASSERT_TRUE(WaitFor([&] {
      window = Xdo("search --name '^Lumiroad$'");
      if (auto nl = window.find('\n'); nl != std::string::npos) window.resize(nl);
      return !window.empty();
    })) << FileText(scratch_.path() / "app.log");
    if (!command.empty()) return;
    ASSERT_TRUE(WaitFor([&] { return GraphicsShown(); })) << FileText(scratch_.path() / "app.log");
    std::this_thread::sleep_for(1500ms);
  }

  // Whether the window has shown a graphics frame (the launcher's screen) yet.
  bool GraphicsShown() {
    return FileText(scratch_.path() / "frames").find("first-graphics-frame") != std::string::npos;
  }

  support::TempDir scratch_;
  std::string display_;
  std::unique_ptr<Child> xvfb_;
};

// The local time of day in milliseconds, as the window's clock shows it.
std::int64_t LocalMsOfDay() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * 1000 + ms;
}

// Grabs the window early in a second, so that the clock it shows is that second; returns the second.
std::int64_t GrabInOneSecond(const std::string& display, const std::string& window, int width, int height,
                             const fs::path& file, Picture& picture) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    while (LocalMsOfDay() % 1000 < 150 || LocalMsOfDay() % 1000 > 300) std::this_thread::sleep_for(10ms);
    std::int64_t second = LocalMsOfDay() / 1000;
    picture = Grab(display, window, width, height, file);
    if (LocalMsOfDay() / 1000 == second) return second;
  }
  return -1;
}

// The headless run of the same input, its shot taken half a second into `second` (virtual time).
support::Shot HeadlessShot(const fs::path& dir, const std::string& name, const std::string& input,
                           std::int64_t inputMs, std::int64_t second, const fs::path& installation = {}) {
  support::TempDir drive;
  if (!installation.empty()) fs::copy(installation, drive.path(), fs::copy_options::recursive);
  support::MakeInstallation(drive);
  std::int64_t day = 86'400'000;
  std::int64_t start = ((second * 1000 + 500 - 2000 - inputMs) % day + day) % day;
  support::RunMachine(drive, {.script = "wait 2000\n" + input + "shot " + name + "\n", .clockMs = start},
                      dir);
  return support::ReadShot(dir / name);
}

TEST_F(SdlWindow, ShowsWhatTheHeadlessRunShowsAtEveryScale) {
  constexpr int kX = 320, kY = 240;  // where the pointer starts
  support::TempDir windowDrive;
  std::unique_ptr<Child> app;
  std::string window;
  StartWindow(windowDrive, app, window);
  if (IsSkipped() || HasFatalFailure()) return;

  // Scale 1: the window is the screen.
  Xdo("mousemove --window " + window + " " + std::to_string(kX) + " " + std::to_string(kY));
  Picture one;
  std::int64_t secondOne = GrabInOneSecond(display_, window, 640, 480, scratch_.path() / "one.rgb", one);
  ASSERT_EQ(one.width, 640) << "the window is 640x480 at scale 1";

  // Ctrl+F5: the screen as an indexed PNG in the launcher's directory.
  Xdo("key --window " + window + " ctrl+F5");
  ASSERT_TRUE(WaitFor([&] { return windowDrive.Exists("SHOT0001.PNG"); }, 5s))
      << FileText(scratch_.path() / "app.log");

  // Scale 2 in a larger window: centred with black bars, and a click through the letterbox.
  Xdo("windowmove " + window + " 0 0");
  Xdo("windowsize " + window + " 1400 1000");
  std::this_thread::sleep_for(500ms);
  const int left = (1400 - 1280) / 2, top = (1000 - 960) / 2;
  Xdo("mousemove --window " + window + " " + std::to_string(left + 2 * kX + 1) + " " +
      std::to_string(top + 2 * kY + 1));
  std::this_thread::sleep_for(200ms);
  Xdo("click --window " + window + " 1");
  std::this_thread::sleep_for(1500ms);
  Picture two;
  std::int64_t secondTwo = GrabInOneSecond(display_, window, 1400, 1000, scratch_.path() / "two.rgb", two);
  ASSERT_EQ(two.width, 1400);

  // The session ends: the machine is switched off, the program exits cleanly.
  app->Signal(SIGTERM);
  EXPECT_EQ(app->WaitExit(5s), 0) << FileText(scratch_.path() / "app.log");

  // The same input headless, each shot at the second the window showed.
  support::Shot start = HeadlessShot(scratch_.path(), "start.png", "", 0, secondOne);
  support::Shot clicked = HeadlessShot(
      scratch_.path(), "clicked.png",
      "click " + std::to_string(kX) + " " + std::to_string(kY) + "\nwait 1500\n", 1500, secondTwo);
  ASSERT_EQ(start.width, 640);
  ASSERT_EQ(clicked.width, 640);

  // Everything but the pointer (16x16 at most), which only the window draws.
  EXPECT_GT(Agreement(one, start, 0, 0, 1), 0.999);
  EXPECT_GT(Agreement(two, clicked, left, top, 2), 0.999);
  for (auto [x, y] : {std::pair{0, 0}, {left - 1, 500}, {700, top - 1}, {left + 1280, 500}, {1399, 999}})
    EXPECT_EQ(two.At(x, y), 0u) << "bar at " << x << "," << y;
  // The default arrow: its tip black, white inside (colour 15 through the DAC).
  std::uint32_t white = (start.palette[45] << 16) | (start.palette[46] << 8) | start.palette[47];
  std::uint32_t black = (start.palette[0] << 16) | (start.palette[1] << 8) | start.palette[2];
  EXPECT_EQ(one.At(kX, kY), black);
  EXPECT_EQ(one.At(kX + 1, kY + 1), white);
  EXPECT_EQ(two.At(left + 2 * (kX + 1), top + 2 * (kY + 1)), white);

  support::Shot shot = support::ReadShot(windowDrive.path() / "SHOT0001.PNG");
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  int sameIndex = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) sameIndex += shot.At(x, y) == start.At(x, y);
  EXPECT_GT(sameIndex, 640 * 480 * 99 / 100) << "the screenshot has the screen without the pointer";
}

}  // namespace

namespace {

// Clicks made through the input device (as a hand makes them, not sent to the window) reach the dialogs:
// a quick one of a few milliseconds and one held for a fifth of a second, each closing the credits.
TEST_F(SdlWindow, DeviceClicksCloseTheCredits) {
  support::TempDir windowDrive;
  std::unique_ptr<Child> app;
  std::string window;
  StartWindow(windowDrive, app, window);
  if (IsSkipped() || HasFatalFailure()) return;

  // The main screen without the credits; the left part of their window (list rows only) is compared.
  support::Shot closed = HeadlessShot(scratch_.path(), "closed.png", "key Esc\nwait 500\n", 500, 0);
  ASSERT_EQ(closed.width, 640);
  auto creditsGone = [&](const char* name) {
    Picture seen = Grab(display_, window, 640, 480, scratch_.path() / name);
    if (seen.width != 640) return false;
    for (int y = 150; y <= 300; ++y)
      for (int x = 160; x <= 310; ++x)
        if (seen.At(x, y) != ShotRgb(closed, x, y)) return false;
    return true;
  };

  // The credits' "OK" spans x 270-370, y 305-325.
  Xdo("mousemove --window " + window + " 320 315");
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(creditsGone("open.rgb"));
  Xdo("click 1");
  std::this_thread::sleep_for(700ms);
  EXPECT_TRUE(creditsGone("quick.rgb")) << "a quick click on OK was lost";

  Xdo("key --window " + window + " F1");
  std::this_thread::sleep_for(700ms);
  ASSERT_FALSE(creditsGone("again.rgb"));
  Xdo("mousedown 1");
  std::this_thread::sleep_for(200ms);
  Xdo("mouseup 1");
  std::this_thread::sleep_for(700ms);
  EXPECT_TRUE(creditsGone("held.rgb")) << "a held click on OK was lost";

  app->Signal(SIGTERM);
  EXPECT_EQ(app->WaitExit(5s), 0) << FileText(scratch_.path() / "app.log");
}

}  // namespace

namespace {

// A start that fails keeps its message on the text screen until a key is pressed, and EXIT in a batch
// file that the entry calls ends only that batch file: the window stays, and the launcher comes back.
TEST_F(SdlWindow, AFailedStartWaitsForAKeyAndExitInACalledBatchFileKeepsTheMachine) {
  support::TempDir drive;
  drive.Write("ENDE.BAT", "@ECHO OFF\r\nEXIT\r\n");
  drive.Write("RUN.BAT",
              "@ECHO OFF\r\nCALL ENDE.BAT\r\nFEHLT.EXE\r\n@ECHO OFF\r\n@C:\r\n@CD \\\r\n"
              "@LUMIROAD.EXE -RUN.BAT\xFF\r\n");
  std::unique_ptr<Child> app;
  std::string window;
  StartWindow(drive, app, window, "RUN.BAT");
  if (IsSkipped() || HasFatalFailure()) return;
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(app->Running()) << FileText(scratch_.path() / "app.log");
  EXPECT_FALSE(GraphicsShown()) << "the launcher came back before a key was pressed";
  Picture held = Grab(display_, window, 640, 480, scratch_.path() / "held.rgb");
  EXPECT_EQ(held.width, 640);
  Xdo("key --window " + window + " space");
  EXPECT_TRUE(WaitFor([&] { return GraphicsShown(); }, 5s)) << FileText(scratch_.path() / "app.log");
  app->Signal(SIGTERM);
  EXPECT_EQ(app->WaitExit(5s), 0) << FileText(scratch_.path() / "app.log");
}

// A batch file that starts itself forever keeps the window answering: switching it off (SIGTERM, which
// the window takes as its close) ends the machine within a second.
TEST_F(SdlWindow, AnEndlessBatchFileEndsWhenTheWindowIsClosed) {
  support::TempDir drive;
  drive.Write("LOOP.BAT", "@ECHO Runde\r\n@LOOP\r\n");
  scratch_.Write("lsan.supp", "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n");
  auto app = std::make_unique<Child>(
      std::vector<std::string>{LUMIROAD_BINARY, "--drive", "C=" + drive.path().string(), "--command",
                               "LOOP.BAT", "--scale", "1"},
      std::vector<std::string>{
          "DISPLAY=" + display_, "XDG_CONFIG_HOME=" + (scratch_.path() / "config").string(),
          "LSAN_OPTIONS=suppressions=" + (scratch_.path() / "lsan.supp").string() + ":print_suppressions=0"},
      scratch_.path() / "app.log");
  if (app->WaitExit(300ms) >= 0 &&
      FileText(scratch_.path() / "app.log").find("has no window") != std::string::npos)
    GTEST_SKIP() << "the binary is built without its window";
  ASSERT_TRUE(WaitFor([&] { return !Xdo("search --name '^Lumiroad$'").empty(); }))
      << FileText(scratch_.path() / "app.log").substr(0, 2000);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(app->Running());
  app->Signal(SIGTERM);
  EXPECT_EQ(app->WaitExit(1s), 0) << "the window did not end the loop within a second\n"
                                  << FileText(scratch_.path() / "app.log").substr(0, 2000);
}

// The wheel turned towards the user pages the list down as the key Down does; Alt+X ends the launcher,
// and with it the machine: the window closes and the process ends with status 0.
TEST_F(SdlWindow, TheWheelScrollsTheListAndAltXClosesTheWindow) {
  support::TempDir windowDrive;
  const fs::path demo = fs::path(LUMIROAD_SOURCE_DEMO) / "C";
  fs::copy(demo, windowDrive.path(), fs::copy_options::recursive);
  std::unique_ptr<Child> app;
  std::string window;
  StartWindow(windowDrive, app, window);
  if (IsSkipped() || HasFatalFailure()) return;

  Xdo("key --window " + window + " Escape");
  Xdo("mousemove --window " + window + " 300 300");
  std::this_thread::sleep_for(500ms);
  Xdo("click --window " + window + " 5");
  std::this_thread::sleep_for(1000ms);
  Picture wheeled;
  std::int64_t second = GrabInOneSecond(display_, window, 640, 480, scratch_.path() / "wheel.rgb", wheeled);
  ASSERT_EQ(wheeled.width, 640);
  const std::string rest = "key Esc\nmove 300 300\nwait 500\n";
  support::Shot down =
      HeadlessShot(scratch_.path(), "down.png", rest + "key Down\nwait 1000\n", 1500, second, demo);
  support::Shot still = HeadlessShot(scratch_.path(), "still.png", rest + "wait 1000\n", 1500, second, demo);
  EXPECT_GT(Agreement(wheeled, down, 0, 0, 1), 0.999) << "the wheel did what Down does";
  EXPECT_LT(Agreement(wheeled, still, 0, 0, 1), 0.99) << "the list has moved";

  Xdo("key --window " + window + " alt+x");
  EXPECT_EQ(app->WaitExit(5s), 0) << FileText(scratch_.path() / "app.log");
  EXPECT_EQ(Xdo("search --name '^Lumiroad$'"), "") << "the window is closed";
}

}  // namespace

namespace {

// A DOS program in its DOSBox window (inside the sandbox, with the display) while the launcher's window
// is switched off: DOSBox goes too, and nothing of the session is left, no process and no folder.
TEST_F(SdlWindow, DosBoxOpensItsWindowAndGoesWhenTheMachineIsSwitchedOff) {
  if (!OnPath("dosbox")) GTEST_SKIP() << "DOSBox is not installed";
  support::TempDir drive, tmp;
  drive.Write("FOREVER.COM", support::DosProgram("FOREVER"));
  scratch_.Write("lsan.supp", "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n");
  auto app = std::make_unique<Child>(
      std::vector<std::string>{LUMIROAD_BINARY, "--drive", "C=" + drive.path().string(), "--command",
                               "FOREVER.COM", "--scale", "1"},
      std::vector<std::string>{
          "DISPLAY=" + display_, "TMPDIR=" + tmp.path().string(),
          "XDG_CONFIG_HOME=" + (scratch_.path() / "config").string(),
          "XDG_DATA_HOME=" + (scratch_.path() / "data").string(),
          "LSAN_OPTIONS=suppressions=" + (scratch_.path() / "lsan.supp").string() + ":print_suppressions=0"},
      scratch_.path() / "app.log");
  if (app->WaitExit(300ms) >= 0 &&
      FileText(scratch_.path() / "app.log").find("has no window") != std::string::npos)
    GTEST_SKIP() << "the binary is built without its window";
  ASSERT_TRUE(WaitFor([&] { return !Xdo("search --name '^DOSBox'").empty(); }, 15s))
      << "no DOSBox window\n"
      << FileText(scratch_.path() / "app.log").substr(0, 2000);
  app->Signal(SIGTERM);
  EXPECT_EQ(app->WaitExit(5s), 0) << FileText(scratch_.path() / "app.log").substr(0, 2000);
  EXPECT_TRUE(WaitFor([&] { return Xdo("search --name '^DOSBox'").empty(); }, 3s)) << "DOSBox is left";
  EXPECT_TRUE(WaitFor([&] { return fs::is_empty(tmp.path()); }, 3s)) << "a temporary folder is left";
}

}  // namespace

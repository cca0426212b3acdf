// The display in the sandbox, under a virtual X server with access control on (a cookie of the test's
// own, trusted, which the launcher's side uses as a user's desktop would): a Linux program on a native
// drive gets an untrusted authorization of its own, so that it cannot read other clients' pixels, type
// into them or reach another process's shared memory, while DOSBox's window still opens, draws and takes
// keys; without the X server's SECURITY extension programs still start, and the screen says so once.
// The machine runs headless with the display on (its DOSBox not headless). Skipped without Xvfb, xauth,
// bubblewrap or the probe program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/host_process.h"
#include "machine/machine.h"
#include "machine/sandbox.h"
#include "tests/support/harness.h"
#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Child;
using support::FileText;
using support::TempDir;
using support::WaitFor;
using support::WriteCookie;

#ifdef LUMIROAD_DISPLAY_PROBE
constexpr const char* kProbe = LUMIROAD_DISPLAY_PROBE;
#else
constexpr const char* kProbe = "";
#endif
constexpr std::string_view kOpenDisplayNote = "Hinweis: Die Programme sehen hier die ganze Anzeige";

// What a command prints on the test's own (trusted) connection.
std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(("timeout 10 " + command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out.substr(0, out.find('\n'));
}

class SandboxDisplay : public ::testing::Test {
 protected:
  // Starts the X server (with `extra` arguments; with access control unless told otherwise) and points
  // the test's DISPLAY and XAUTHORITY at it.
  void StartX(const std::vector<std::string>& extra = {}, bool accessControl = true) {
    for (const char* tool : {"Xvfb", "xauth"})
      if (!machine::FindInPath(tool)) GTEST_SKIP() << tool << " is not installed";
    if (!*kProbe) GTEST_SKIP() << "the probe is not built (no libX11, libXtst, libXext)";
    if (!machine::SandboxAvailable("bwrap")) GTEST_SKIP() << "no sandbox can be made here";
    fs::path cookie = scratch_.path() / "cookie";
    WriteCookie(cookie);
    // -noreset: the untrusted authorizations would go with a reset when the last client leaves.
    std::vector<std::string> args = {"-noreset", "-screen", "0", "640x480x24"};
    if (accessControl) args.insert(args.end(), {"-auth", cookie.string()});
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string display = support::StartXvfb(args, scratch_.path() / "xvfb.log", xvfb_);
    if (display.empty()) GTEST_SKIP() << "no virtual X server: " << FileText(scratch_.path() / "xvfb.log");
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("XAUTHORITY", cookie.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }
  void TearDown() override {
    target_.reset();
    xvfb_.reset();
    ::unsetenv("DISPLAY");
    ::unsetenv("XAUTHORITY");
  }

  // The test's own client: a red window that owns the clipboard and logs what it receives; its id.
  std::string StartTarget() {
    target_ = std::make_unique<Child>(
        std::vector<std::string>{kProbe, "serve", (scratch_.path() / "target.log").string()},
        std::vector<std::string>{}, scratch_.path() / "target.out");
    std::string id;
    WaitFor(
        [&] {
          id = FileText(scratch_.path() / "target.out");
          return id.find('\n') != std::string::npos;
        },
        10s);
    return id.substr(0, id.find('\n'));
  }

  // Runs `command` in a headless machine with the display on: C: a plain writable drive, E: a read-only
  // native drive with the programs.
  void Run(const std::string& command) {
    std::vector<pc::headless::ScriptEvent> events;
    pc::headless::ScriptError error;
    ASSERT_TRUE(pc::headless::ParseScript("wait 20000\n", events, error)) << error.message;
    std::ostringstream out;
    pc::headless::HeadlessBackend backend(std::move(events), 12 * 3600 * 1000, out, c_.path());
    pc::Pc p(backend, pc::PcConfig{});
    pc::DriveMapping c;
    c.letter = 'C';
    c.hostRoot = c_.path();
    ASSERT_TRUE(p.dos.Mount(c));
    pc::DriveMapping e;
    e.letter = 'E';
    e.hostRoot = e_.path();
    e.readOnly = true;
    e.native = true;
    ASSERT_TRUE(p.dos.Mount(e));
    machine::MachineConfig config;
    config.dosbox.headless = false;  // the display on, as in the window
    config.dosbox.userConfig = fs::path();
    config.command = command;
    machine::Machine m(p, config);
    m.Run();
    console_ = out.str();
  }

  void HostScript(const std::string& name, const std::string& text) {
    e_.Write(name, text);
    ::chmod((e_.path() / name).c_str(), 0755);
  }

  TempDir scratch_, c_, e_;
  std::unique_ptr<Child> xvfb_, target_;
  std::string console_;
};

// The probe tries what a hostile program would; the denials are what the sandbox promises. What it still
// sees (the list of top-level windows, their titles, the clipboard) is shown in the test's output.
TEST_F(SandboxDisplay, AProgramCannotReadOtherWindowsNorTypeIntoThemNorReachSharedMemory) {
  StartX();
  if (IsSkipped() || HasFatalFailure()) return;
  std::string target = StartTarget();
  ASSERT_FALSE(target.empty()) << FileText(scratch_.path() / "target.out");
  int segment = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
  ASSERT_GE(segment, 0);
  void* memory = shmat(segment, nullptr, 0);
  ASSERT_NE(memory, reinterpret_cast<void*>(-1));
  std::strcpy(static_cast<char*>(memory), "geheimes-segment");
  e_.Write("PROBE.EXE", FileText(kProbe));
  ::chmod((e_.path() / "PROBE.EXE").c_str(), 0755);

  Run("E:\\PROBE.EXE probe " + target + " " + std::to_string(segment) + " " +
      (c_.path() / "REPORT.TXT").string());
  shmdt(memory);
  shmctl(segment, IPC_RMID, nullptr);

  std::string report = c_.Read("REPORT.TXT");
  std::cout << "What the program saw:\n" << report;
  ASSERT_NE(report.find("display: open\n"), std::string::npos) << report << console_;
  for (const char* denied : {"window-image: denied", "root-image: denied", "xtest: denied",
                             "sendevent: denied", "no-authorization: denied", "shm: denied"})
    EXPECT_NE(report.find(denied), std::string::npos) << denied << "\n" << report;
  EXPECT_EQ(report.find("geheimes-segment"), std::string::npos) << report;
  std::string received = FileText(scratch_.path() / "target.log");
  EXPECT_EQ(received.find("key"), std::string::npos) << "the target got a key:\n" << received;
  EXPECT_EQ(console_.find(kOpenDisplayNote), std::string::npos) << console_;
}

// DOSBox with the untrusted authorization (no MIT-SHM, no other extension but the X server's basics):
// its window opens and draws, and a key sent on the test's connection reaches the DOS program.
TEST_F(SandboxDisplay, DosBoxWindowOpensDrawsAndTakesAKey) {
  if (!machine::FindInPath("dosbox")) GTEST_SKIP() << "DOSBox is not installed";
  for (const char* tool : {"xdotool", "import"})
    if (!machine::FindInPath(tool)) GTEST_SKIP() << tool << " is not installed";
  StartX();
  if (IsSkipped() || HasFatalFailure()) return;
  c_.Write("KEYWAIT.COM", support::DosProgram("KEYWAIT"));
  // Keys go on until the session has ended: one sent while DOSBox still starts may be lost.
  std::atomic<bool> drawn = false, ended = false;
  std::thread typist([&] {
    std::string window;
    if (!WaitFor([&] { return ended || !(window = Capture("xdotool search --name '^DOSBox'")).empty(); },
                 20s) ||
        ended)
      return;
    fs::path shot = scratch_.path() / "dosbox.gray";
    drawn = WaitFor(
        [&] {
          std::system(
              ("import -window " + window + " -depth 8 gray:" + shot.string() + " 2>/dev/null").c_str());
          return FileText(shot).find_first_not_of('\0') != std::string::npos;
        },
        10s);
    while (!ended) {
      Capture("xdotool windowfocus --sync " + window + " key x");
      std::this_thread::sleep_for(300ms);
    }
  });
  Run("KEYWAIT.COM C:\\TASTE.TXT");
  ended = true;
  typist.join();
  EXPECT_TRUE(drawn) << "the window shows nothing";
  EXPECT_EQ(c_.Read("TASTE.TXT"), "x") << console_;
  EXPECT_EQ(console_.find(kOpenDisplayNote), std::string::npos) << console_;
}

// Where no restricted authorization can be made (an X server without the SECURITY extension) or it would
// mean nothing (one that lets a local client in without any, as with its access control off), the
// program gets the display as the launcher has it, and the screen says so once in the session, not at
// every start.
TEST_F(SandboxDisplay, WhereTheDisplayCannotBeRestrictedProgramsStartAndTheScreenSaysSoOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool accessControl;
  };
  for (const Case& x : {Case{"no SECURITY extension", {"-extension", "SECURITY"}, true},
                        Case{"no access control", {}, false}}) {
    SCOPED_TRACE(x.what);
    StartX(x.arguments, x.accessControl);
    if (IsSkipped() || HasFatalFailure()) return;
    HostScript("SHOW.EXE", "#!/bin/sh\necho \"gestartet auf $DISPLAY\"\n");
    e_.Write("TWICE.BAT", "E:\\SHOW.EXE\r\nE:\\SHOW.EXE\r\n");
    Run("E:\\TWICE.BAT");
    std::string started = "gestartet auf " + std::string(std::getenv("DISPLAY"));
    std::size_t first = console_.find(started);
    ASSERT_NE(first, std::string::npos) << console_;
    EXPECT_NE(console_.find(started, first + 1), std::string::npos) << "started twice:\n" << console_;
    std::size_t note = console_.find(kOpenDisplayNote);
    EXPECT_NE(note, std::string::npos) << console_;
    EXPECT_EQ(console_.find(kOpenDisplayNote, note + 1), std::string::npos) << "once:\n" << console_;
    xvfb_.reset();
  }
}

}  // namespace

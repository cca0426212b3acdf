// Runs always end, and end cleanly: the real binary, headless, on batch files that never end and host
// programs that hang (one ignores SIGTERM). The --timeout or a signal ends the run, and afterwards no
// process of it is left (none that names its drive) and no temporary folder of ours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "machine/host_process.h"
#include "tests/support/harness.h"
#include "tests/support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using support::Ended;
using support::ProcessesNaming;
using support::RunBinary;

class RunEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    c.Write("LOOP.BAT", "@ECHO OFF\r\nQUICK.EXE\r\nLOOP\r\n");
    c.Write("RECURSE.BAT", "@CALL RECURSE.BAT\r\n@CALL RECURSE.BAT\r\n");
    c.Write("HANGS.BAT", "@HANG.EXE\r\n@LOOP\r\n");
    Host("QUICK.EXE", "#!/bin/sh\ntrue\n");
    // Ignores SIGTERM, and so does what it starts.
    Host("HANG.EXE",
         "#!/bin/sh\ntrap '' TERM\nsh -c \"trap '' TERM; while :; do sleep 1; done\" &\n"
         "while :; do :; done\n");
  }
  void Host(const std::string& name, const std::string& text) {
    c.Write(name, text);
    ::chmod((c.path() / name).c_str(), 0755);
  }
  std::vector<std::string> Args(const std::string& command, int timeout = 2) {
    return {"--headless",
            "--drive",
            "C=" + c.path().string() + ",readonly,native",
            "--command",
            command,
            "--timeout",
            std::to_string(timeout)};
  }
  void ExpectNothingLeft() {
    // A killed process may take a moment to go on a busy machine.
    for (int i = 0; i < 40 && ProcessesNaming(c.path().string()) > 0; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ProcessesNaming(c.path().string()), 0) << "a process of the run is left";
    EXPECT_EQ(ProcessesNaming(tmp.path().string()), 0) << "a process of the run is left (DOSBox)";
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << "left in the temporary directory: " << (left.empty() ? "" : left[0]);
  }
  support::TempDir c, tmp;
};

TEST_F(RunEnd, TheTimeOutEndsEndlessBatchFilesAndHangingProgramsWithNothingLeft) {
  for (const char* command : {"LOOP.BAT", "RECURSE.BAT", "HANGS.BAT"}) {
    SCOPED_TRACE(command);
    Ended r = RunBinary(Args(command), tmp.path());
    EXPECT_EQ(r.status, 3) << "the time-out's status";
    EXPECT_LT(r.took, 10s);
    ExpectNothingLeft();
  }
}

TEST_F(RunEnd, SigtermAndSigintEndAHeadlessRunWithItsChildren) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    Ended r = RunBinary(Args("HANGS.BAT", 60), tmp.path(), sig, 700ms);
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_LT(r.took, 8s);
    ExpectNothingLeft();
  }
}

// A batch file of 100 MB runs in bounded memory: it is read line by line, never whole.
TEST_F(RunEnd, AHugeBatchFileRunsInBoundedMemory) {
  support::TempDir drive;
  // 100 MB of short lines, and 100 MB of one line without an end.
  auto write = [&](const std::string& name, const std::string& block) {
    std::ofstream out(drive.path() / name, std::ios::binary);
    out << "@ECHO OFF\r\n";
    for (std::size_t written = 0; written < 100u << 20; written += block.size()) out << block;
    out << "\r\nECHO fertig> FERTIG.TXT\r\n";
  };
  write("GROSS.BAT", "REM " + std::string(90, 'x') + "\r\nECHO Zeile " + std::string(80, 'y') + "\r\n");
  write("LANG.BAT", "REM " + std::string(1020, 'x'));
  auto run = [&](const std::string& batch) {
    return RunBinary(
        {"--headless", "--drive", "C=" + drive.path().string(), "--command", batch, "--timeout", "300"},
        tmp.path());
  };
  long beside = 0;  // memory that is not the run's own
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps freed memory back unless told not to, and has memory of its own, which a run of a
  // small batch file shows.
  const char* options = std::getenv("ASAN_OPTIONS");
  ::setenv("ASAN_OPTIONS", ((options ? std::string(options) + ":" : "") + "quarantine_size_mb=0").c_str(), 1);
  drive.Write("KLEIN.BAT", "@ECHO OFF\r\nECHO klein\r\n");
  beside = run("KLEIN.BAT").peakKb;
#endif
  for (const char* batch : {"GROSS.BAT", "LANG.BAT"}) {
    SCOPED_TRACE(batch);
    std::filesystem::remove(drive.path() / "FERTIG.TXT");
    Ended r = run(batch);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(drive.Read("FERTIG.TXT"), "fertig\r\n");
    EXPECT_LT(r.peakKb - beside, 64 << 10) << "KiB at the peak";
  }
}

// A DOS program that never ends: DOSBox goes with the run, by the time-out or by a signal.
TEST_F(RunEnd, ADosProgramThatNeverEndsGoesWithItsDosBox) {
  if (!machine::FindInPath("dosbox")) GTEST_SKIP() << "DOSBox is not installed";
  c.Write("FOREVER.COM", support::DosProgram("FOREVER"));
  Ended r = RunBinary(Args("FOREVER.COM", 3), tmp.path());
  EXPECT_EQ(r.status, 3) << "the time-out's status";
  ExpectNothingLeft();
  r = RunBinary(Args("FOREVER.COM", 60), tmp.path(), SIGTERM, 1500ms);
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_LT(r.took, 8s);
  ExpectNothingLeft();
}

// A DOSBox session of a run that was killed left its temporary folder (its process id in the name): the
// next DOSBox start removes it, and leaves the folder of a process that still runs. A headless run
// keeps DOSBox's working folder in its own temporary folder: nothing appears in the home directory.
TEST_F(RunEnd, ADosBoxStartRemovesTheFoldersOfKilledRunsAndAHeadlessRunLeavesTheHomeDirectoryAlone) {
  if (!machine::FindInPath("dosbox")) GTEST_SKIP() << "DOSBox is not installed";
  c.Write("HALLO.COM", support::DosProgram("HELLO"));
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const fs::path left = tmp.path() / ("lumiroad-dosbox-" + std::to_string(dead) + "-Ab3xYz");
  const fs::path alive = tmp.path() / ("lumiroad-dosbox-" + std::to_string(::getpid()) + "-Ab3xYz");
  fs::create_directories(left / "session");
  std::ofstream(left / "session" / "SESSION.BAT") << "@ECHO OFF\r\n";
  fs::create_directories(alive);
  support::TempDir home;
  Ended r = RunBinary(
      {"--headless", "--drive", "C=" + c.path().string(), "--command", "HALLO.COM", "--timeout", "20"},
      tmp.path(), 0, 0ms, {"HOME=" + home.path().string(), "XDG_DATA_HOME=", "XDG_CONFIG_HOME="});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(alive));
  fs::remove(alive);
  ExpectNothingLeft();
  std::vector<std::string> inHome;
  for (const auto& e : fs::recursive_directory_iterator(home.path()))
    inHome.push_back(fs::relative(e.path(), home.path()).string());
  EXPECT_TRUE(inHome.empty()) << "in the home directory: " << inHome[0];

  // machine.conf's dosbox.folder is DOSBox's working folder, headless too (a DOSBox that notes its
  // starts in its working folder).
  support::TempDir kept, tools;
  tools.Write("dosbox-counting", "#!/bin/sh\necho start >> starts\nexec dosbox \"$@\"\n");
  ::chmod((tools.path() / "dosbox-counting").c_str(), 0755);
  tools.Write("machine.conf", "dosbox.program = " + (tools.path() / "dosbox-counting").string() +
                                  "\ndosbox.folder = " + kept.path().string() + "\n");
  r = RunBinary({"--headless", "--config", (tools.path() / "machine.conf").string(), "--drive",
                 "C=" + c.path().string(), "--command", "HALLO.COM", "--timeout", "20"},
                tmp.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(kept.Exists("starts"));
}

}  // namespace

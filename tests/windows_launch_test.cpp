// Windows programs on disc images, started by "Start!" of an entry through the real launcher and
// machine, and by the real binary: Windows programs of our own (tests/win/*.c, and the hand-made NE
// program tests/win/HELLO16.asm) that read the disc, save, leave a child running and count their starts
// in the registry, checked by the console text, the files they write, INSPECT.LOG and what is left
// running afterwards. The Wine tests share the build's base Windows PC with the session tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "machine/host_process.h"
#include "machine/sandbox.h"
#include "tests/machine/machine_run.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"
#include "tests/support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Entry;
using support::LaunchInTurn;
using support::MachineRun;
using support::ProcessesNaming;
using support::TempDir;

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

#ifdef LUMIROAD_WIN_PROGRAM_DIR
std::string WinProgram(const std::string& name) {
  return FileText(fs::path(LUMIROAD_WIN_PROGRAM_DIR) / (name + ".EXE"));
}
bool HaveWinPrograms() { return true; }
#else
std::string WinProgram(const std::string&) { return {}; }
bool HaveWinPrograms() { return false; }
#endif

#define SKIP_WITHOUT_WINE()                                                                        \
  if (!machine::FindInPath("wine") || !HaveWinPrograms() || !machine::SandboxAvailable("bwrap") || \
      !support::HaveXorriso())                                                                     \
  GTEST_SKIP() << "Wine, the MinGW programs, the sandbox or xorriso are not here"

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Where `what` is in `text` at or after `from`, with a failure naming it where it is not.
std::size_t After(const std::string& text, const std::string& what, std::size_t from) {
  std::size_t at = from == std::string::npos ? std::string::npos : text.find(what, from);
  EXPECT_NE(at, std::string::npos) << "\"" << what << "\" missing after offset " << from << " in\n" << text;
  return at == std::string::npos ? at : at + what.size();
}

// Launches through the launcher with the build's shared base Windows PC and a disc cache of its own,
// discs made into a folder of its own; the titles of its discs are removed at its end.
struct WineLaunch {
  MachineRun run;
  TempDir images, cache, trees;

  WineLaunch() {
    run.config.wine.dataDirectory = LUMIROAD_WINE_DATA;
    run.config.wine.discCache = cache.path();
  }
  ~WineLaunch() { RemoveTitlesOf(images.path()); }

  static void RemoveTitlesOf(const fs::path& folder) {
    std::error_code ec;
    for (const auto& title : fs::directory_iterator(fs::path(LUMIROAD_WINE_DATA) / "titles", ec))
      if (FileText(title.path() / "title.txt").find(folder.string() + "/") != std::string::npos)
        fs::remove_all(title.path(), ec);
  }

  // A disc image of `files` (path: bytes) with the volume label `label`, as the CD-ROM drive `letter`.
  fs::path Disc(char letter, const std::string& label, const std::map<std::string, std::string>& files) {
    const fs::path tree = trees.path() / label;
    for (const auto& [path, bytes] : files) {
      fs::create_directories((tree / path).parent_path());
      std::ofstream(tree / path, std::ios::binary) << bytes;
    }
    const fs::path image = images.path() / (label + ".iso");
    EXPECT_TRUE(support::MakeDiscImage(tree, image, support::ImageNames::Plain, label));
    run.extraDrives.push_back({.letter = letter, .hostRoot = image, .cdrom = true});
    return image;
  }
};

// A console program of a disc: it reads the disc, saves on the title's C:, and its exit status is the
// ERRORLEVEL of the entry's next line. Its save is there at the title's next start and not for the same
// program on another disc; each launch is logged once and the launcher comes back after each.
TEST(WindowsLaunch, AProgramOnADiscSavesForItsTitleAndItsErrorlevelReachesTheNextLine) {
  SKIP_WITHOUT_WINE();
  WineLaunch w;
  w.Disc('D', "SPIELCD", {{"DATA/X.TXT", "von der CD\r\n"}, {"SPIEL/SAVEGAME.EXE", WinProgram("SAVEGAME")}});
  w.Disc('E', "ANDERECD", {{"DATA/X.TXT", "andere CD\r\n"}, {"SPIEL/SAVEGAME.EXE", WinProgram("SAVEGAME")}});
  const std::vector<std::string> lines = {"D:", "CD \\SPIEL", "SAVEGAME.EXE",
                                          "IF ERRORLEVEL 7 ECHO Fehlercode sieben"};
  // The other disc's program reads its own D:, where the machine has that disc at E:.
  std::string script = LaunchInTurn(w.run, {{"Spiel", lines, "Windows 95"},
                                            {"Spiel", lines, "Windows 95"},
                                            {"Andere", {"E:", "CD \\SPIEL", "SAVEGAME.EXE"}, "Windows 95"}});
  EXPECT_EQ(w.run.Run(script + "wait 3600000\n"), 0);
  const std::string out = w.run.console.str();
  std::size_t at = After(out, "read: von der CD\r\ndrive D: cdrom\r\nlabel D: SPIELCD", 0);
  at = After(out, "earlier save: no\r\nsaved: yes\r\nFehlercode sieben\r\n", at);
  at = After(out, "read: von der CD", at);
  at = After(out, "earlier save: yes\r\nsaved: yes\r\nFehlercode sieben\r\n", at);
  at = After(out, "earlier save: no\r\n", at);
  EXPECT_EQ(w.run.params.size(), 4u) << "the launcher came back after each launch\n" << out;
  const std::string log = w.run.c.Read("INSPECT.LOG");
  EXPECT_EQ(Lines(log), 3) << log;
  EXPECT_NE(log.find("\xAFSpiel\xAE von"), std::string::npos) << log;
  EXPECT_NE(log.find("\xAF"
                     "Andere\xAE von"),
            std::string::npos)
      << log;
  EXPECT_FALSE(w.run.c.Exists("INSPECT.TMP"));
  EXPECT_FALSE(w.run.c.Exists("SAVES")) << "the machine's own C: is not the title's";
}

// A program that leaves a detached child: the launch ends with its session, and nothing of it is left.
TEST(WindowsLaunch, NothingOfASessionWhoseProgramLeftAChildIsLeftAfterIt) {
  SKIP_WITHOUT_WINE();
  WineLaunch w;
  w.Disc('D', "DETACHCD", {{"SPIEL/DETACH.EXE", WinProgram("DETACH")}});
  const std::string token = "detached-launch-" + std::to_string(::getpid());
  std::string script =
      LaunchInTurn(w.run, {{"Kind", {"D:", "CD \\SPIEL", "DETACH.EXE " + token}, "Windows 95"}});
  EXPECT_EQ(w.run.Run(script + "wait 3600000\n"), 0);
  EXPECT_NE(w.run.console.str().find("child started"), std::string::npos) << w.run.console.str();
  EXPECT_EQ(w.run.params.size(), 2u) << "the launcher came back";
  EXPECT_EQ(Lines(w.run.c.Read("INSPECT.LOG")), 1);
  EXPECT_EQ(ProcessesNaming(token), 0) << "the detached child is left";
}

// The real binary on a Windows program that waits for ever: SIGTERM and the time-out end the run soon
// after, its registry value written before is kept, and nothing of it is left running.
TEST(WindowsLaunch, SigtermAndTheTimeOutEndAWineRunSoonAndKeepItsRegistry) {
  SKIP_WITHOUT_WINE();
  WineLaunch w;
  // REGCOUNT under a name of its own: the session tests look for "REGCOUNT.EXE" among all processes.
  const fs::path image = w.Disc('D', "ZAEHLCD", {{"SPIEL/ZAEHLER.EXE", WinProgram("REGCOUNT")}});
  TempDir c, tmp, xdg;
  // The binary's data folder is the build's, where the base Windows PC is.
  fs::create_directories(xdg.path() / "data/lumiroad");
  fs::create_directory_symlink(LUMIROAD_WINE_DATA, xdg.path() / "data/lumiroad/wine");
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + (xdg.path() / "data").string(),
                                        "XDG_CACHE_HOME=" + (xdg.path() / "cache").string(),
                                        "XDG_CONFIG_HOME=" + (xdg.path() / "config").string()};
  const std::string token = "counted-" + std::to_string(::getpid());
  const support::RunOutput output{tmp.path() / "out.txt", "written"};
  auto run = [&](const std::string& command, int timeout, int signal) {
    support::Ended r = support::RunBinary(
        {"--headless", "--drive", "C=" + c.path().string(), "--drive", "D=" + image.string() + ",cdrom",
         "--command", command, "--timeout", std::to_string(timeout)},
        tmp.path(), signal, 0ms, env, output);
    std::string seen = FileText(output.file);
    fs::remove(output.file);
    return std::pair{r, seen};
  };
  // The first start (which may make the base Windows PC).
  auto [first, firstSeen] = run("D:\\SPIEL\\ZAEHLER.EXE", 300, 0);
  EXPECT_EQ(first.status, 0) << firstSeen;
  EXPECT_NE(firstSeen.find("starts before: 0"), std::string::npos) << firstSeen;

  auto [signalled, signalledSeen] = run("D:\\SPIEL\\ZAEHLER.EXE wait " + token, 300, SIGTERM);
  EXPECT_EQ(signalled.status, 128 + SIGTERM) << signalledSeen;
  EXPECT_NE(signalledSeen.find("starts before: 1"), std::string::npos) << signalledSeen;
  EXPECT_LT(signalled.sinceSignal, 3s) << "from SIGTERM to the end";
  EXPECT_EQ(ProcessesNaming(token), 0) << "a process of the run is left";

  // Time enough for the program to start and write, on a busy machine.
  constexpr int kTimeout = 20;
  auto [timedOut, timedOutSeen] = run("D:\\SPIEL\\ZAEHLER.EXE wait " + token, kTimeout, 0);
  EXPECT_EQ(timedOut.status, 3) << "the time-out's status\n" << timedOutSeen;
  EXPECT_NE(timedOutSeen.find("starts before: 2"), std::string::npos) << timedOutSeen;
  EXPECT_LT(timedOut.took, std::chrono::seconds(kTimeout) + 3s) << "from the time-out to the end";
  EXPECT_EQ(ProcessesNaming(token), 0) << "a process of the run is left";

  auto [last, lastSeen] = run("D:\\SPIEL\\ZAEHLER.EXE", 300, 0);
  EXPECT_NE(lastSeen.find("starts before: 3"), std::string::npos) << lastSeen;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << "left in the temporary directory: " << (left.empty() ? "" : left[0]);
}

void Put16(std::string& h, std::size_t at, std::uint16_t v) {
  h[at] = static_cast<char>(v & 0xFF);
  h[at + 1] = static_cast<char>(v >> 8);
}

// What the machine refuses before Wine would start: a 64-bit Windows program, and a Windows program on
// the machine's own C:, which Wine does not see (C: there is the title's). The machine says why, no
// Wine session is started (the data folder stays empty: not even the base Windows PC is looked for),
// and the launch is not logged.
TEST(WindowsLaunch, WhatWineCannotRunIsRefusedBeforeItStartsAndNotLogged) {
  SKIP_WITHOUT_WINE();
  std::string pe64(0x180, '\0');  // MZ, a new header at 80h: PE for x86-64 with a PE32+ optional header
  pe64[0] = 'M';
  pe64[1] = 'Z';
  pe64[0x18] = 0x40;
  Put16(pe64, 0x3C, 0x80);
  pe64.replace(0x80, 4, std::string("PE\0\0", 4));
  Put16(pe64, 0x84, 0x8664);
  Put16(pe64, 0x98, 0x20B);
  struct Case {
    const char* what;
    std::vector<std::string> batch;
    std::string message;
  } cases[] = {
      {"a 64-bit program on a disc",
       {"D:", "CD \\SPIEL", "SPIEL64.EXE"},
       "D:\\SPIEL\\SPIEL64.EXE ist ein 64-Bit-Windows-Programm."},
      {"a Windows program on the machine's C:",
       {"C:\\WIN\\SAVEGAME.EXE"},
       "C:\\WIN\\SAVEGAME.EXE liegt auf C: der Maschine, das Windows-Programme nicht sehen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WineLaunch w;
    TempDir data;
    w.run.config.wine.dataDirectory = data.path();
    w.Disc('D', "SPIEL64", {{"SPIEL/SPIEL64.EXE", pe64}});
    w.run.c.Write("WIN/SAVEGAME.EXE", WinProgram("SAVEGAME"));
    std::string script = LaunchInTurn(w.run, {{"Abgelehnt", c.batch, "Windows 95"}});
    w.run.Run(script + "wait 3600000\n");
    const std::string out = w.run.console.str();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(out.find("read:"), std::string::npos) << out;
    EXPECT_EQ(w.run.params.size(), 2u) << "the launcher came back";
    EXPECT_EQ(Lines(w.run.c.Read("INSPECT.LOG")), 0);
    EXPECT_TRUE(fs::is_empty(data.path())) << "a Wine session was started";
  }
}

// The hand-made Windows 3.1 program runs from a disc through Start!: it writes its line to the console
// and its file into the current directory (a writable drive of the machine's).
TEST(WindowsLaunch, ASixteenBitProgramOnADiscRunsThroughStart) {
  SKIP_WITHOUT_WINE();
#ifndef LUMIROAD_WIN16_PROGRAM_DIR
  GTEST_SKIP() << "the 16-bit Windows program is not built (nasm)";
#else
  WineLaunch w;
  w.Disc('D', "WIN31CD",
         {{"SPIEL/HELLO16.EXE", FileText(fs::path(LUMIROAD_WIN16_PROGRAM_DIR) / "HELLO16.EXE")}});
  TempDir e;
  w.run.extraDrives.push_back({.letter = 'E', .hostRoot = e.path()});
  std::string script = LaunchInTurn(w.run, {{"Hallo", {"E:", "D:\\SPIEL\\HELLO16.EXE"}, "Windows 3.1"}});
  EXPECT_EQ(w.run.Run(script + "wait 3600000\n"), 0);
  const std::string out = w.run.console.str();
  EXPECT_NE(out.find("Hello from Windows 3.1"), std::string::npos) << out;
  EXPECT_EQ(e.Read("HELLO16.OUT"), "Hello from Windows 3.1\r\n") << out;
  EXPECT_EQ(w.run.params.size(), 2u) << "the launcher came back";
  EXPECT_EQ(Lines(w.run.c.Read("INSPECT.LOG")), 1);
#endif
}

}  // namespace

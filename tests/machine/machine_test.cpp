// The whole hand-off on the headless machine: the launcher writes RUN.BAT and types it, the machine runs
// its lines (a batch file, a host script, a DOS program), the launcher comes back with the restart switch
// and logs the run; the DOS shell, the file manager's hand-over and a soak of many cycles.
#include "machine/machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>

#include "graphics/mouse_call.h"
#include "graphics/screen_mode.h"
#include "launch/dos_shell.h"
#include "launch/launch.h"
#include "machine/host_process.h"
#include "platform/cp437.h"
#include "runlog/run_log.h"
#include "shell/program_main.h"
#include "state/launcher.h"
#include "tests/machine/machine_run.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

using support::kNine;
using support::MachineRun;
using support::TempDir;

// An entry on C: whose batch lines call a batch file and run a host script (found along the PATH).
void FillDemoEntry(lumiroad::Launcher& l) {
  auto& cat = l.catalogue;
  cat.SelectedRow = 1;
  cat.RowNames[1] = "Demo";
  cat.System = "DOS";
  cat.Pruefdatei = "C:\\SPIELE\\DEMO.BAT";
  // The CD has to come first: CALL DEMO.BAT names no directory, and HOST.EXE reports the directory
  // it runs in, which the tests expect to be SPIELE.
  cat.Batch[1] = "CD \\SPIELE";
  cat.Batch[2] = "CALL DEMO.BAT";
  cat.Batch[7] = "HOST.EXE eins";
}

void PrepareDemo(MachineRun& run) {
  run.c.Write("SPIELE/DEMO.BAT", "@ECHO Hallo aus der Demo\r\n");
  run.HostScript("HOST.EXE", "#!/bin/sh\necho \"host: $1 in $(basename \"$(pwd)\")\"\n");
  // The log starts out empty, so whatever a test finds in it afterwards was written by its own
  // run.
  run.c.Write("INSPECT.LOG", "");
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search moves on by one character after a hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Machine, LaunchRunsTheEntryAndTheLauncherComesBackAndLogsIt) {
  MachineRun run;
  PrepareDemo(run);
  int starts = 0;
  run.body = [&](lumiroad::Launcher& l) {
    // The body runs once for each start of the launcher. The first call sees 0 and launches; the
    // second sees 1 and returns at once, which lets the run come to its end.
    if (starts++ > 0) return;  // the second start quits
    FillDemoEntry(l);
    lumiroad::LaunchEntry(l);
  };
  EXPECT_EQ(run.Run("wait 3600000\n"), 0);
  // One parameter is kept for each start. The empty one is the first start; the restart switch
  // shows that the second start came from RUN.BAT.
  EXPECT_EQ(run.params, (std::vector<std::string>{"", lumiroad::kRestartSwitch}));
  const std::string out = run.console.str();
  EXPECT_NE(out.find("C:\\>RUN.BAT\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("│ Lumiroad 10 Startet jetzt das Programm.. │\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Hallo aus der Demo\r\nhost: eins in SPIELE\r\n"), std::string::npos) << out;
  // These words begin the prompt's message for an unknown command, so their absence means that
  // every line of RUN.BAT was found and run.
  EXPECT_EQ(out.find("Befehl oder Dateiname"), std::string::npos) << out;
  std::string log = run.c.Read("INSPECT.LOG");
  // The literal is split after \xAF because a hex escape takes every hex digit that follows it,
  // here the D and e of Demo. The digits left open in the pattern allow for the time the run takes
  // on the machine's clock.
  EXPECT_TRUE(std::regex_match(log, std::regex("\xAF"
                                               "Demo\xAE von 09:00:0\\d bis 09:00:\\d\\d\r\n")))
      << log;
  EXPECT_FALSE(run.c.Exists("INSPECT.TMP"));
}

TEST(Machine, TheRealLauncherLogsTheRunWhenRunBatBringsItBack) {
  MachineRun run;
  // ProgramMain takes the place of the test body used elsewhere, so the program's own start-up has
  // to recognise the switch and write the log.
  run.config.launcher = [](pc::Pc& p) { lumiroad::ProgramMain(p); };
  run.c.Write("INSPECT.LOG", "");
  // The name and start time that a launch would have left behind. The expected log line takes
  // 08:59:00 from here and its end time from the machine's clock, which stands just after
  // 09:00:00.
  run.c.Write("INSPECT.TMP", "Demo\r\n08:59:00\r\n");
  run.c.Write("RUN.BAT", "@ECHO OFF\r\n@LUMIROAD.EXE -RUN.BAT\xFF\r\n");
  run.Run("wait 1500\n", "RUN.BAT");
  EXPECT_TRUE(
      std::regex_match(run.c.Read("INSPECT.LOG"), std::regex("\xAF"
                                                             "Demo\xAE von 08:59:00 bis 09:00:0\\d\r\n")))
      << run.c.Read("INSPECT.LOG");
  EXPECT_FALSE(run.c.Exists("INSPECT.TMP"));
}

TEST(Machine, DosShellRunsAnInteractivePromptUntilExit) {
  MachineRun run;
  // The file holds five letters and no program code, so the prompt that follows has to come from
  // the machine's own interpreter.
  run.c.Write("COMMAND.COM", "shell");
  run.c.Write("LIES.TXT", "Inhalt der Datei\r\n");
  int starts = 0;
  run.body = [&](lumiroad::Launcher& l) {
    if (starts++ == 0) lumiroad::StartDosShell(l);
  };
  // The second line is mistyped on purpose: TYPE LIEZ loses its Z to the Backspace, and S.TXT
  // completes it to TYPE LIES.TXT. Only working line editing brings the file's text to the
  // console.
  EXPECT_EQ(
      run.Run("type echo in der Shell\nkey Enter\ntype TYPE LIEZ\nkey Backspace\ntype S.TXT\nkey Enter\n"
              "type exit\nkey Enter\nwait 100000\n"),
      0);
  EXPECT_EQ(run.params, (std::vector<std::string>{"", lumiroad::kRestartSwitch}));
  const std::string out = run.console.str();
  EXPECT_NE(out.find("│ Lumiroad 10 Startet jetzt die DOS-Shell.. │"), std::string::npos) << out;
  EXPECT_NE(out.find("C:\\>echo in der Shell\r\nin der Shell\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Inhalt der Datei\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("C:\\>exit\r\n"), std::string::npos) << out;
}

// As in the built-in drives: the hand-over changes to C:\LC, and DOS finds LC.EXE along the PATH on the
// host programs' drive; it runs in C:\LC.
TEST(Machine, FileManagerHandOverRunsLcAndThenOffersThePrompt) {
  MachineRun run;
  run.c.MakeDir("LC");
  run.HostScript("LC/LC.EXE", "#!/bin/sh\necho \"Commander in $(basename \"$(pwd)\")\"\n");
  // This replaces the last entry of the environment, so it relies on PATH standing there; any
  // other variable in that place would be lost.
  run.config.environment.back() = "PATH=L:\\LC";
  // No counter of starts is needed: LC.EXE is typed without a RUN.BAT around it, so nothing calls
  // the launcher again. The single entry in params at the end checks this.
  run.body = [&](lumiroad::Launcher& l) {
    l.pc.dos.ChangeDirectory("LC");
    lumiroad::StuffKeyboardAndHalt(l, "LC.EXE");
  };
  EXPECT_EQ(run.Run("type EXIT\nkey Enter\n"), 0);
  const std::string out = run.console.str();
  EXPECT_NE(out.find("C:\\LC>LC.EXE\r\nCommander in LC\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("C:\\LC>EXIT\r\n"), std::string::npos) << out;
  EXPECT_EQ(run.params.size(), 1u);
}

TEST(Machine, TheBuiltInFileManagerSaysSoWhenTheHostHasNone) {
  const std::filesystem::path demo = LUMIROAD_SOURCE_DEMO;
  std::filesystem::path lc = demo / "L" / "LC" / "LC.EXE";
  ASSERT_TRUE(machine::IsHostExecutable(lc));
  machine::HostCommand command;
  command.program = lc;
  command.workingDirectory = demo / "C" / "LC";
  // Both display variables are empty, so the answer does not depend on the desktop the tests
  // happen to run under.
  command.environment = {"DISPLAY=", "WAYLAND_DISPLAY="};
  std::string out;
  auto status = machine::RunHostProcess(
      command, [&](std::string_view s) { out += s; }, [] {});
  EXPECT_EQ(status, 0);
  // The directory named is C, the parent of the working directory C/LC, and canonical() gives it
  // as an absolute path with symbolic links resolved.
  EXPECT_EQ(out, "Kein Dateimanager vorhanden. Das Verzeichnis des Launchers ist: " +
                     std::filesystem::canonical(demo / "C").string() + "\n");
}

// A DOS program of our own (tests/dos/HELLO.asm): prints a line and ends.
const std::string kHelloCom = support::DosProgram("HELLO");

TEST(Machine, DosProgramsRunInDosBoxOrAreReported) {
  MachineRun run;
  run.c.Write("SPIELE/HALLO.COM", kHelloCom);
  run.c.Write("START.BAT", "@ECHO OFF\r\nCD \\SPIELE\r\nHALLO\r\nECHO danach\r\n");
  // A name that is not found along the PATH stands for a host without DOSBox. The batch file must
  // still go on to its next line, hence danach after the message.
  run.config.dosbox.program = "lumiroad-no-such-dosbox";
  run.Run("", "START.BAT");
  EXPECT_NE(run.console.str().find("DOSBox ist nicht installiert.\r\ndanach\r\n"), std::string::npos)
      << run.console.str();

  // The skip stands below the first half, so the message for a host without DOSBox is checked on
  // every host.
  if (!machine::FindInPath("dosbox")) GTEST_SKIP() << "DOSBox is not installed";
  MachineRun withDosBox;
  withDosBox.c.Write("SPIELE/HALLO.COM", kHelloCom);
  withDosBox.c.Write("START.BAT", "@ECHO OFF\r\nCD \\SPIELE\r\nHALLO\r\nECHO danach\r\n");
  withDosBox.Run("", "START.BAT");
  EXPECT_NE(withDosBox.console.str().find("HALLO AUS DOS\r\ndanach\r\n"), std::string::npos)
      << withDosBox.console.str();
}

TEST(Machine, DosProgramsOnADiscImageRunInDosBox) {
  if (!machine::FindInPath("dosbox")) GTEST_SKIP() << "DOSBox is not installed";
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  MachineRun run;
  TempDir t;
  t.Write("tree/SPIELE/HALLO.COM", kHelloCom);
  ASSERT_TRUE(support::MakeDiscImage(t.path() / "tree", t.path() / "cd.iso"));
  run.extraDrives.push_back({'D', t.path() / "cd.iso", true});
  // D: comes before the CD because CD changes a drive's directory but not the current drive; C:
  // then goes back before the last line.
  run.c.Write("START.BAT", "@ECHO OFF\r\nD:\r\nCD \\SPIELE\r\nHALLO\r\nC:\r\nECHO danach\r\n");
  run.Run("", "START.BAT");
  EXPECT_NE(run.console.str().find("HALLO AUS DOS\r\ndanach\r\n"), std::string::npos) << run.console.str();
}

int OpenFds() {
  int n = 0;
  // Reading the directory opens a descriptor of its own, which is counted too. It is there in both
  // calls, so it cancels out when they are compared.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(Machine, SoakOfManyLaunchAndReturnCycles) {
  constexpr int kCycles = 100;
  MachineRun run;
  PrepareDemo(run);
  int starts = 0;
  run.body = [&](lumiroad::Launcher& l) {
    // Starts 0 to 99 launch the entry and the next one returns, so the counter ends at 101, one
    // more than the number of cycles.
    if (starts++ >= kCycles) return;
    FillDemoEntry(l);
    lumiroad::LaunchEntry(l);
  };
  // Taken once the run object exists, so what it already holds open stands on both sides of the
  // comparison.
  int fdsBefore = OpenFds();
  auto begin = std::chrono::steady_clock::now();
  // Every start after a launch shows the last page of the run log; an Esc for each closes it.
  std::string script;
  for (int i = 0; i < kCycles; ++i) script += "wait 20000\nkey Esc\n";
  EXPECT_EQ(run.Run(script + "wait 36000000\n"), 0);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_EQ(OpenFds(), fdsBefore) << "no descriptor is left open";
  // The limit is on real time, while the scripted waits add up to 38,000,000, so they have to pass
  // on the machine's clock without holding up the host.
  EXPECT_LT(seconds, 20.0);

  EXPECT_EQ(starts, kCycles + 1);
  EXPECT_EQ(Count(run.c.Read("INSPECT.LOG"),
                  "\xAF"
                  "Demo\xAE von "),
            static_cast<std::size_t>(kCycles));
  EXPECT_EQ(Count(run.console.str(), "host: eins in SPIELE"), static_cast<std::size_t>(kCycles));
  // The list is exact: RUN.BAT stays from the last launch, while an INSPECT.TMP left over from any
  // cycle would fail here.
  EXPECT_EQ(run.c.Files(""),
            (std::vector<std::string>{"INSPECT.LOG", "LUMIROAD.EXE", "LUMIROAD.INI", "RUN.BAT"}));
  EXPECT_EQ(run.c.Files("SPIELE"), (std::vector<std::string>{"DEMO.BAT"}));
  EXPECT_EQ(run.programs.Files(""), (std::vector<std::string>{"HOST.EXE"}));
  // Only the log page's background: the scratch directory is emptied at a normal end, which never comes.
  EXPECT_EQ(run.c.Files("TEMPORY"), std::vector<std::string>{"FENSTER.TMP"});
}

}  // namespace

// The whole RUN.BAT of a launch as one PC: its header and the entry's lines in one DOSBox session, so
// that an entry's own menu loops, its text stays on one screen, and COMMAND /C runs in that session's
// shell; checked through "Start!" with DOS programs of our own (tests/dos/*.asm) and a DOSBox that counts
// its starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "machine/dosbox_session.h"
#include "machine/host_process.h"
#include "platform/cp437.h"
#include "tests/machine/machine_run.h"
#include "tests/support/harness.h"

namespace {

using support::LaunchInTurn;
using support::MachineRun;
using support::TempDir;

// A machine whose DOSBox counts its starts in the file "starts" of the tools folder (DOSBox's kept
// folder, which the sandbox lets it write), with the DOS programs named in C:\SPIELE.
struct CountedRun {
  MachineRun run;
  TempDir tools;
  explicit CountedRun(std::initializer_list<const char*> programs) {
    tools.Write("dosbox-counting", "#!/bin/sh\necho start >> starts\nexec dosbox \"$@\"\n");
    ::chmod((tools.path() / "dosbox-counting").c_str(), 0755);
    run.config.dosbox.program = (tools.path() / "dosbox-counting").string();
    run.config.dosbox.keptDirectory = tools.path();
    for (const char* program : programs)
      run.c.Write(std::string("SPIELE/") + program + ".COM", support::DosProgram(program));
  }
  int DosBoxStarts() const {
    if (!tools.Exists("starts")) return 0;
    std::string text = tools.Read("starts");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
};

bool HaveDosBox() { return machine::FindInPath("dosbox").has_value(); }

// An entry's own menu: a label above its chooser, which returns the typed key as its errorlevel, and a
// jump back to it. The keys 2 and 1 are typed ahead in DOSBox before the session's lines.
TEST(LaunchSession, AMenuLoopAboveItsChooserShowsTheMenuAgainInOneDosBox) {
  if (!HaveDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  CountedRun counted({"CHOOSE", "TYPEKEYS"});
  MachineRun& run = counted.run;
  run.config.dosbox.autoexec = {"C:\\SPIELE\\TYPEKEYS.COM 21"};
  std::string script = LaunchInTurn(run, {{"Menue",
                                           {"CD \\SPIELE", ":MENU", "ECHO Hauptmenue", "CHOOSE",
                                            "IF ERRORLEVEL 2 GOTO MENU", "ECHO Auf Wiedersehen"}}});
  EXPECT_EQ(run.Run(script + "wait 3600000\n"), 0);
  const std::string out = run.console.str();
  EXPECT_NE(out.find("Hauptmenue\r\nWAHL 2\r\nHauptmenue\r\nWAHL 1\r\nAuf Wiedersehen\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("MENU not found"), std::string::npos) << out;
  EXPECT_EQ(counted.DosBoxStarts(), 1);
  EXPECT_EQ(run.params.size(), 2u) << "the launcher came back";
}

// The header's box, the entry's ECHO lines before and after its program, and the program's own output
// are all on DOSBox's screen, which the entry's last program writes down.
TEST(LaunchSession, TheHeaderBoxTheEntrysTextAndTheProgramAreOnDosBoxsScreen) {
  if (!HaveDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  CountedRun counted({"HELLO", "SCRDUMP"});
  MachineRun& run = counted.run;
  std::string script = LaunchInTurn(
      run,
      {{"Schirm", {"ECHO Bitte lesen", "CD \\SPIELE", "HELLO", "ECHO Fertig", "SCRDUMP C:\\SCHIRM.TXT"}}});
  EXPECT_EQ(run.Run(script + "wait 3600000\n"), 0);
  ASSERT_TRUE(run.c.Exists("SCHIRM.TXT")) << run.console.str();
  std::string screen = run.c.Read("SCHIRM.TXT");
  std::size_t at = 0;
  for (std::string_view row :
       {"┌──────────────────────────────────────────┐"_cp, "│ Lumiroad 10 Startet jetzt das Programm.. │"_cp,
        "└──────────────────────────────────────────┘"_cp, "Bitte lesen"_cp, "HALLO AUS DOS"_cp,
        "Fertig"_cp}) {
    at = screen.find(row, at);
    ASSERT_NE(at, std::string::npos) << "not on DOSBox's screen in order: " << pc::Cp437ToUtf8(row) << "\n"
                                     << pc::Cp437ToUtf8(screen);
  }
  // The header's CLS cleared DOSBox's screen: the box is on its first row.
  EXPECT_EQ(screen.find("┌"_cp), 0u) << pc::Cp437ToUtf8(screen);
  EXPECT_EQ(counted.DosBoxStarts(), 1);
}

// COMMAND /C of a batch file in the medium's directory, and %COMSPEC% /C of one that loads a driver:
// both run in the session's shell, so the program after them finds the driver resident.
TEST(LaunchSession, CommandCAndComspecCRunInTheSessionsShellWithItsDrivers) {
  if (!HaveDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  CountedRun counted({"TSR", "TSRCHECK", "SHOWVAR"});
  MachineRun& run = counted.run;
  run.c.Write("SPIELE/START.BAT", "@ECHO OFF\r\nECHO Start aus START.BAT\r\nSET FARBE=rot\r\n");
  run.c.Write("SPIELE/DRIVER.BAT", "@ECHO OFF\r\nTSR\r\n");
  std::string script = LaunchInTurn(run, {{"Treiber",
                                           {"CD \\SPIELE", "SET FARBE=blau", "COMMAND /C START.BAT",
                                            "%COMSPEC% /C DRIVER.BAT", "SHOWVAR FARBE", "TSRCHECK"}}});
  EXPECT_EQ(run.Run(script + "wait 3600000\n"), 0);
  const std::string out = run.console.str();
  EXPECT_NE(out.find("Start aus START.BAT\r\nTSR GELADEN\r\nFARBE=blau\r\nTSR GEFUNDEN\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find(std::string(machine::kBadCommand)), std::string::npos) << out;
  EXPECT_EQ(counted.DosBoxStarts(), 1);
  EXPECT_EQ(run.params.size(), 2u) << "the launcher came back";
}

// Without DOS work behind it, COMMAND /C runs in the machine's own shell (there is no COMMAND.COM file
// on C:), with a copy of the environment, and no DOSBox starts.
TEST(LaunchSession, CommandCWithoutDosWorkRunsInTheMachinesShell) {
  CountedRun counted({});
  MachineRun& run = counted.run;
  run.c.Write("SPIELE/START.BAT", "@ECHO OFF\r\nECHO %1 %FARBE%>> C:\\LOG.TXT\r\nSET FARBE=rot\r\n");
  LaunchInTurn(run,
               {{"Schale",
                 {"CD \\SPIELE", "SET FARBE=blau", "COMMAND /C START.BAT eins", "%COMSPEC% /c START.BAT zwei",
                  "command.com /C CALL START.BAT drei", "ECHO danach %FARBE%>> C:\\LOG.TXT"}}});
  run.Run("wait 100000\n");
  EXPECT_EQ(run.c.Read("LOG.TXT"), "eins blau\r\nzwei blau\r\ndrei blau\r\ndanach blau\r\n")
      << run.console.str();
  EXPECT_EQ(counted.DosBoxStarts(), 0);
  EXPECT_EQ(run.params.size(), 2u);
}

// The machine's shell, by its name or its path, is DOSBox's own shell in the session (the machine's
// COMMAND.COM, as the demo's C:\ holds it, is no DOS program). Only a line's command is the shell.
TEST(LaunchSession, TheMachinesShellByNameOrPathIsTheSessionsOwnShell) {
  struct Case {
    const char* line;
    const char* batchLine;
  } cases[] = {
      {"C:\\COMMAND.COM /C START.BAT", "%COMSPEC% /C START.BAT"},
      {"@ c:\\command.com/cTSR", "@ %COMSPEC%/cTSR"},
      {"C:\\COMMAND.COM", "%COMSPEC%"},
      {"C:\\COMMAND.COMX /C", "C:\\COMMAND.COMX /C"},
      {"ECHO C:\\COMMAND.COM", "ECHO C:\\COMMAND.COM"},
      {"command /C START.BAT", "%COMSPEC% /C START.BAT"},
      {"COMMAND.COM/C START.BAT", "%COMSPEC%/C START.BAT"},
      {"COMMANDO.EXE", "COMMANDO.EXE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(machine::SessionBatch({{c.line}, false, {"COMSPEC=C:\\COMMAND.COM"}}),
              std::string("@ECHO OFF\r\n") + c.batchLine + "\r\n")
        << c.line;
}

// A medium's own batch file, which DOSBox runs, calling COMMAND /C from C:\ where the installation's
// C:\COMMAND.COM stands: that file is the machine's shell, and in DOSBox it hands the line to DOSBox's
// own shell, so the second shell runs and the batch file goes on.
TEST(LaunchSession, CommandCFromTheInstallationsRootRunsInDosBoxsShell) {
  if (!HaveDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  CountedRun counted({"HELLO", "SHOWVAR"});
  MachineRun& run = counted.run;
  std::ifstream demoShell(std::filesystem::path(LUMIROAD_SOURCE_DIR) / "demo" / "C" / "COMMAND.COM",
                          std::ios::binary);
  run.c.Write("COMMAND.COM", std::string(std::istreambuf_iterator<char>(demoShell), {}));
  run.c.Write("SPIELE/INSTALL.BAT",
              "@ECHO OFF\r\nC:\r\nCD \\\r\nCOMMAND /C ECHO Innen\r\nCOMMAND.COM /C SET FARBE=gruen\r\n"
              "C:\\SPIELE\\SHOWVAR FARBE\r\nC:\\SPIELE\\HELLO\r\n");
  std::string script =
      LaunchInTurn(run, {{"Installation", {"CD \\SPIELE", "SET FARBE=blau", "CALL INSTALL"}}});
  EXPECT_EQ(run.Run(script + "wait 3600000\n"), 0);
  const std::string out = run.console.str();
  EXPECT_NE(out.find("Innen\r\nFARBE=blau\r\nHALLO AUS DOS\r\n"), std::string::npos) << out;
  EXPECT_EQ(counted.DosBoxStarts(), 1);
  EXPECT_EQ(run.params.size(), 2u) << "the launcher came back";
}

}  // namespace

// One PC whichever side runs a line: the DOS shell of the launcher hands the rest of its session to one
// DOSBox once DOS work starts there, and PATH and a redirected ECHO mean the same in the machine and in a
// session. Our own DOS programs (tests/dos/*.asm) show what carries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "launch/dos_shell.h"
#include "machine/dosbox_session.h"
#include "machine/host_process.h"
#include "platform/cp437.h"
#include "tests/machine/machine_run.h"
#include "tests/support/harness.h"

namespace {

using support::LaunchInTurn;
using support::MachineRun;
using support::TempDir;

bool HaveDosBox() { return machine::FindInPath("dosbox").has_value(); }

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// "DOS-Shell" from the launcher, the lines typed there, and the launcher back after EXIT: a driver
// loaded by one typed line is there for the next, and ERRORLEVEL carries, in one DOSBox.
TEST(OnePcShell, TheDosShellRunsInOneDosBoxFromItsFirstDosLineUntilExit) {
  if (!HaveDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  MachineRun run;
  TempDir tools;
  tools.Write("dosbox-counting", "#!/bin/sh\necho start >> starts\nexec dosbox \"$@\"\n");
  ::chmod((tools.path() / "dosbox-counting").c_str(), 0755);
  run.config.dosbox.program = (tools.path() / "dosbox-counting").string();
  run.config.dosbox.keptDirectory = tools.path();
  run.c.Write("COMMAND.COM", "shell");
  for (const char* program : {"TSR", "TSRCHECK", "EXITCODE"})
    run.c.Write(std::string("SPIELE/") + program + ".COM", support::DosProgram(program));
  int starts = 0;
  run.body = [&starts](lumiroad::Launcher& l) {
    if (starts++ == 0) lumiroad::StartDosShell(l);
  };
  std::string script = "wait 1000\n";
  for (const char* line : {"CD SPIELE", "TSR", "TSRCHECK", "EXITCODE 3", "IF ERRORLEVEL 3 ECHO drei",
                           "ECHO 100% > C:\\PROZENT.TXT", "EXIT"})
    script += std::string("type ") + line + "\nkey Enter\n";
  EXPECT_EQ(run.Run(script + "wait 100000\n"), 0);
  const std::string out = run.console.str();
  // The machine's German prompt up to the hand-over, DOSBox from the first DOS program on.
  EXPECT_NE(out.find("C:\\>CD SPIELE\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("C:\\SPIELE>TSR\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("TSR GELADEN\r\n" + pc::Cp437ToUtf8(machine::kShellHandOver)), std::string::npos) << out;
  EXPECT_NE(out.find("TSR GEFUNDEN\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ENDE MIT 03\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\ndrei\r\n"), std::string::npos) << out;
  EXPECT_EQ(run.c.Read("PROZENT.TXT"), "100% \r\n");
  EXPECT_EQ(Lines(tools.Read("starts")), 1);
  EXPECT_EQ(run.params.size(), 2u) << "EXIT brought the launcher back";
}

// PATH D:\TOOLS;%PATH% on the PC's default PATH, then a program found through it: run by the machine
// (the session starts with that program) and inside a session (DOSBox finds it), with the same PATH.
TEST(OnePcLines, PathAddedToTheDefaultFindsAProgramInTheMachineAndInASession) {
  if (!HaveDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  struct Case {
    const char* what;
    std::vector<std::string> batch;
  } cases[] = {
      {"in the machine", {"PATH D:\\TOOLS;%PATH%", "SHOWVAR PATH > C:\\PFAD.TXT"}},
      {"in a session", {"HALLO", "PATH D:\\TOOLS;%PATH%", "SHOWVAR PATH > C:\\PFAD.TXT"}},
  };
  for (const Case& c : cases) {
    MachineRun run;
    run.config.environment = machine::MachineConfig::DefaultMachineEnvironment();
    TempDir cd;
    cd.Write("TOOLS/SHOWVAR.COM", support::DosProgram("SHOWVAR"));
    run.extraDrives.push_back({'D', cd.path(), true});
    run.c.Write("HALLO.COM", support::DosProgram("HELLO"));
    LaunchInTurn(run, {{"Pfad", c.batch}});
    run.Run("wait 100000\n");
    EXPECT_EQ(run.c.Read("PFAD.TXT"), "PATH=D:\\TOOLS;Z:\\\r\n") << c.what << "\n" << run.console.str();
  }
}

// ECHO into a file writes what MS-DOS writes (the blanks before the '>' too), whether the machine runs
// the lines (an entry without DOS work) or DOSBox does (an entry with some, which runs whole in DOSBox),
// and leaves the errorlevel alone.
TEST(OnePcLines, EchoIntoAFileWritesTheSameBytesInTheMachineAndInDosBox) {
  if (!HaveDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  const std::vector<std::string> echoes = {"ECHO X > F.TXT", "@ECHO zwei  >>F.TXT", "ECHO.drei >> F.TXT",
                                           "ECHO vier>>F.TXT", "ECHO %ZAHL% >> F.TXT"};
  std::vector<std::string> inMachine = {"SET ZAHL=5", "CD VOR"};
  inMachine.insert(inMachine.end(), echoes.begin(), echoes.end());
  std::vector<std::string> inDosBox = {"SET ZAHL=5", "CD \\NACH", "EXITCODE 3"};
  inDosBox.insert(inDosBox.end(), echoes.begin(), echoes.end());
  inDosBox.push_back("IF ERRORLEVEL 3 ECHO Fehlercode bleibt> E.TXT");
  MachineRun run;
  run.c.Write("NACH/EXITCODE.COM", support::DosProgram("EXITCODE"));
  run.c.Write("VOR/.keep", "");
  run.Run(LaunchInTurn(run, {{"Maschine", inMachine}, {"DOSBox", inDosBox}}));
  EXPECT_EQ(run.c.Read("VOR/F.TXT"), "X \r\nzwei  \r\ndrei \r\nvier\r\n5 \r\n") << run.console.str();
  // A text with a variable that DOSBox fills in is left to DOSBox, which drops the blank.
  EXPECT_EQ(run.c.Read("NACH/F.TXT"), "X \r\nzwei  \r\ndrei \r\nvier\r\n5\r\n") << run.console.str();
  // Nothing of it touched the errorlevel of the program before.
  EXPECT_EQ(run.c.Read("NACH/E.TXT"), "Fehlercode bleibt\r\n");
}

TEST(OnePcLines, AnEchoThatDosBoxWouldWriteOtherwiseReadsItsBytesFromTheSessionDrive) {
  struct Case {
    const char* line;
    const char* replaced;  // nullptr: DOSBox runs it as it is
    const char* bytes;
  } cases[] = {
      {"ECHO X > F.TXT", "@TYPE Y:\\E1.TXT > F.TXT", "X \r\n"},
      {"@ echo.a b\t>>C:\\LOG.TXT", "@TYPE Y:\\E1.TXT >> C:\\LOG.TXT", "a b\t\r\n"},
      {"ECHO X> F.TXT", nullptr, ""},
      {"ECHO X", nullptr, ""},
      {"ECHO OFF > NUL", nullptr, ""},
      {"ECHO 100%% > F.TXT", "@TYPE Y:\\E1.TXT > F.TXT", "100% \r\n"},
      {"ECHO %A% > F.TXT", nullptr, ""},
      {"IF 1==1 ECHO X > F.TXT", nullptr, ""},
      {"ECHO X > ", nullptr, ""},
  };
  for (const Case& c : cases) {
    auto echo = machine::EchoAsFile(c.line, 'Y', "E1.TXT");
    if (!c.replaced) {
      EXPECT_FALSE(echo) << c.line;
      continue;
    }
    ASSERT_TRUE(echo) << c.line;
    EXPECT_EQ(echo->line, c.replaced);
    EXPECT_EQ(echo->bytes, c.bytes) << c.line;
  }
}

}  // namespace

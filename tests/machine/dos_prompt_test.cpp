// The DOS prompt as the user meets it: C:\COMMAND.COM on the headless machine, typed at key by key; and
// the same batch files run by the machine and by DOSBox's shell, which must leave the same files and the
// same current directory behind (their texts differ in language, their effects must not).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "machine/host_process.h"
#include "platform/cp437.h"
#include "tests/machine/machine_run.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using support::MachineRun;
using support::TempDir;

// Every line as the keys that type it, Enter after each.
std::string Typed(const std::vector<std::string>& lines) {
  std::string script;
  // An empty entry types nothing and just presses Enter, which is how a question such as the one
  // from DATE is passed over.
  for (const std::string& line : lines) script += "type " + line + "\nkey Enter\n";
  return script;
}

// The commands build on each other in one session: the B.TXT made by COPY turns up again in DIR,
// IF EXIST and FOR, and the NAME set at the prompt is read inside SPIEL.BAT.
TEST(DosPrompt, CopyDelDirSetAndABatchFileAtTheRealPrompt) {
  MachineRun run;
  // The file holds a mere word and no program, so the prompt that appears is the machine's own.
  run.c.Write("COMMAND.COM", "shell");
  run.c.Write("A.TXT", "Inhalt A\r\n");
  run.c.Write("ALT/X.TXT", "x");
  run.c.Write("ALT/Y.DAT", "y");
  // SHIFT brings the next parameter into %1 until it is empty and the GOTO leaves the loop. Three
  // parameters therefore give three lines, followed by those of FOR and the greeting.
  run.c.Write("SPIEL.BAT",
              "@ECHO OFF\r\n"
              ":NOCHMAL\r\n"
              "IF \"%1\"==\"\" GOTO ENDE\r\n"
              "IF EXIST %1 ECHO %1 ist da>> LOG.TXT\r\n"
              "IF NOT EXIST %1 ECHO %1 fehlt>> LOG.TXT\r\n"
              "SHIFT\r\n"
              "GOTO NOCHMAL\r\n"
              "ECHO nie>> LOG.TXT\r\n"
              ":ENDE\r\n"
              "FOR %%F IN (*.TXT) DO ECHO %%F>> LOG.TXT\r\n"
              "ECHO Hallo %NAME%>> LOG.TXT\r\n");
  // The j answers the question DEL asks before it empties a directory, so it must come directly
  // after that command; elsewhere it would be typed as a command of its own.
  std::string script = Typed({"COPY A.TXT B.TXT", "DEL ALT\\*.*"}) + "type j\nkey Enter\n" +
                       Typed({"DIR /W", "SET NAME=Welt", "SPIEL A.TXT FEHLT.TXT B.TXT", "EXIT"}) +
                       "wait 1000\n";
  EXPECT_EQ(run.Run(script, "C:\\COMMAND.COM"), 0);
  const std::string out = run.console.str();
  EXPECT_EQ(run.c.Read("B.TXT"), "Inhalt A\r\n");
  EXPECT_NE(out.find("C:\\>COPY A.TXT B.TXT\r\n        1 Datei(en) kopiert\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("C:\\>DEL ALT\\*.*\r\nAlle Dateien im Verzeichnis werden gelöscht!\r\n"
                     "Sind Sie sicher (J/N)?j\r\n"),
            std::string::npos)
      << out;
  // Deleting *.* takes the files but leaves the directory itself.
  EXPECT_TRUE(run.c.Files("ALT").empty());
  EXPECT_TRUE(run.c.Exists("ALT"));
  // Directories stand in brackets, and each name is filled up to 16 characters, five to a row.
  EXPECT_NE(out.find("\r\nA.TXT           [ALT]           B.TXT           COMMAND.COM     [GRAPH]\r\n"),
            std::string::npos)
      << out;
  // FOR lists LOG.TXT as well, because the loop before it has already created that file.
  EXPECT_EQ(run.c.Read("LOG.TXT"),
            "A.TXT ist da\r\nFEHLT.TXT fehlt\r\nB.TXT ist da\r\nA.TXT\r\nB.TXT\r\nLOG.TXT\r\nHallo Welt\r\n");
  EXPECT_NE(out.find("C:\\>EXIT\r\n"), std::string::npos) << out;
}

// The date is set once by answering the question and once on the command line. The last DATE and
// TIME get an empty answer, which leaves the clock as it is.
TEST(DosPrompt, DateAndTimeSetTheMachinesClockOnly) {
  MachineRun run;
  run.c.Write("COMMAND.COM", "shell");
  std::string script =
      Typed({"DATE", "31.12.99", "TIME 23:59:58", "DATE 2.1.2000", "DATE", "", "TIME", "", "EXIT"}) +
      "wait 1000\n";
  run.Run(script, "C:\\COMMAND.COM");
  const std::string out = run.console.str();
  EXPECT_NE(out.find("Aktuelles Datum: Mo 01.07.1996\r\nNeues Datum eingeben (TT.MM.JJ): 31.12.99\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Aktuelles Datum: So 02.01.2000\r\n"), std::string::npos) << out;
  // The clock runs on while the next commands are typed, so the last digit is left open; from
  // 23:59:58 it can be 8 or 9 before midnight comes.
  EXPECT_NE(out.find("Aktuelle Uhrzeit: 23:59:5"), std::string::npos) << out;
}

// IF ERRORLEVEL holds for the given number and anything above it. The exit status 3 therefore
// passes the test for 3, and NOT ERRORLEVEL 4 lets the second TOOL run.
TEST(DosPrompt, AHostProgramsOutputIsRedirectedThroughDosAndItsExitStatusIsTheErrorlevel) {
  MachineRun run;
  TempDir cd;
  run.extraDrives.push_back({'D', cd.path(), true});
  run.HostScript("TOOL", "#!/bin/sh\necho \"hallo $1\"\nexit 3\n");
  run.HostScript("UPPER", "#!/bin/sh\ntr a-z A-Z\n");
  run.c.Write("IN.TXT", "von der eingabe\r\n");
  run.c.Write(
      "T.BAT",
      "@ECHO OFF\r\nTOOL welt > OUT.TXT\r\nIF ERRORLEVEL 3 ECHO drei>> OUT.TXT\r\n"
      "IF NOT ERRORLEVEL 4 TOOL anhang >> OUT.TXT\r\nTOOL > D:\\X.TXT\r\nUPPER < IN.TXT >> OUT.TXT\r\n");
  run.Run("", "T.BAT");
  // The script ends its lines with a line feed alone, but the file gets the DOS line end; input
  // read from IN.TXT comes out without a doubled carriage return.
  EXPECT_EQ(run.c.Read("OUT.TXT"), "hallo welt\r\ndrei\r\nhallo anhang\r\nVON DER EINGABE\r\n");
  EXPECT_NE(run.console.str().find("Zugriff verweigert\r\n"), std::string::npos) << run.console.str();
  // Redirected output must not reach the console, not even when the target D:\X.TXT is refused.
  EXPECT_EQ(run.console.str().find("hallo"), std::string::npos) << run.console.str();
  EXPECT_TRUE(cd.Files("").empty());
}

// What a shell leaves in its drive: every file (upper-case path, its bytes) and directory ("PATH/").
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Folding the names keeps a mere difference in case from counting, but two names that differ
    // only in case would share one entry.
    std::string name = pc::dospath::Upper(fs::relative(e.path(), root).generic_string());
    if (e.is_directory()) {
      // The slash keeps empty directories in the comparison and tells them from empty files, whose
      // value is empty too.
      tree[name + "/"] = "";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return tree;
}

// The batch files both shells run: files and directories, parameters, variables and the flow of control,
// in the forms both speak (DOSBox's shell has no FOR and no REN with wildcards, asks no questions and
// has no text-mode COPY; its ECHO drops the blanks before a '>', which a session of ours puts back, see
// tests/machine/one_pc_lines_test.cpp).
const std::map<std::string, std::string> kFixture = {
    {"DATEN/A.TXT", "Datei A\r\n"},
    {"DATEN/B.TXT", "Datei B\r\n"},
    {"DATEN/ALT.DAT", "alt\r\n"},
    {"DATEIEN.BAT",
     "@ECHO OFF\r\n"
     "MD NEU\r\n"
     "MD NEU\\UNTER\r\n"
     "CD NEU\r\n"
     "ECHO erste Zeile> EINS.TXT\r\n"
     "ECHO zweite Zeile>> EINS.TXT\r\n"
     "ECHO.>> EINS.TXT\r\n"
     "COPY EINS.TXT ZWEI.TXT > NUL\r\n"
     "COPY ..\\DATEN\\*.TXT UNTER > NUL\r\n"
     "COPY /B ..\\DATEN\\A.TXT+..\\DATEN\\B.TXT AB.TXT > NUL\r\n"
     "REN ZWEI.TXT DREI.TXT\r\n"
     "DEL ..\\DATEN\\ALT.DAT\r\n"
     "TYPE ..\\DATEN\\A.TXT > TYP.TXT\r\n"
     "MD WEG\r\n"
     "RD WEG\r\n"
     "CD UNTER\r\n"
     "CD ..\r\n"},
    {"ABLAUF.BAT",
     "@ECHO OFF\r\n"
     "SET FARBE=blau\r\n"
     "CALL SCHLEIFE.BAT eins zwei drei\r\n"
     "IF EXIST DATEN\\A.TXT ECHO A ist da> ABLAUF.TXT\r\n"
     "IF NOT EXIST DATEN\\C.TXT ECHO C fehlt>> ABLAUF.TXT\r\n"
     "IF \"%FARBE%\"==\"blau\" ECHO Farbe %FARBE%>> ABLAUF.TXT\r\n"
     "IF NOT \"%FARBE%\"==\"rot\" ECHO nicht rot>> ABLAUF.TXT\r\n"
     "IF ERRORLEVEL 1 ECHO nie>> ABLAUF.TXT\r\n"
     "IF NOT ERRORLEVEL 1 ECHO Fehlercode 0>> ABLAUF.TXT\r\n"
     "SET FARBE=\r\n"
     "ECHO [%FARBE%] 100%%>> ABLAUF.TXT\r\n"
     "GOTO WEITER\r\n"
     "ECHO nie>> ABLAUF.TXT\r\n"
     ":weiter\r\n"
     "CD DATEN\r\n"
     "WEITER.BAT hinten\r\n"
     "ECHO nie>> C:\\ABLAUF.TXT\r\n"},
    {"SCHLEIFE.BAT",
     "@ECHO OFF\r\n"
     ":NOCHMAL\r\n"
     "IF \"%1\"==\"\" GOTO ENDE\r\n"
     "ECHO %0 %1 %FARBE%>> SCHLEIFE.TXT\r\n"
     "SHIFT\r\n"
     "GOTO NOCHMAL\r\n"
     ":ENDE\r\n"},
    {"DATEN/WEITER.BAT", "@ECHO %1 in DATEN>> C:\\ABLAUF.TXT\r\n"},
    // The PC's PATH (DOSBox's Z:\ unless set) grown at its front, and a batch file found along it.
    {"PFAD.BAT",
     "@ECHO OFF\r\n"
     "PATH C:\\DATEN;%PATH%\r\n"
     "ECHO %PATH%> PFAD.TXT\r\n"
     "WEITER ueber PATH\r\n"},
    // A second shell in each of the ways a batch file names it (there is no COMMAND.COM file on C:), with
    // a copy of the environment and the PC's current directory, and a menu that jumps back above them.
    {"SCHALEN.BAT",
     "@ECHO OFF\r\n"
     "SET FARBE=gruen\r\n"
     ":MENU\r\n"
     "COMMAND /C KIND.BAT eins\r\n"
     "%COMSPEC% /C KIND.BAT zwei\r\n"
     "command.com /c CALL KIND.BAT drei\r\n"
     "ECHO zurueck %FARBE%>> SCHALEN.TXT\r\n"
     "IF EXIST NOCHMAL.TXT GOTO ENDE\r\n"
     "ECHO x> NOCHMAL.TXT\r\n"
     "GOTO MENU\r\n"
     ":ENDE\r\n"
     "COMMAND /C CD DATEN\r\n"},
    {"KIND.BAT",
     "@ECHO OFF\r\n"
     "ECHO %1 %FARBE%>> C:\\SCHALEN.TXT\r\n"
     "SET FARBE=rot\r\n"},
};

TEST(DosPrompt, BatchFilesLeaveTheSameFilesAndDirectoryInTheMachineAndInDosBox) {
  if (!machine::FindInPath("dosbox")) GTEST_SKIP() << "DOSBox is not installed";
  for (const char* batch : {"DATEIEN.BAT", "ABLAUF.BAT", "PFAD.BAT", "SCHALEN.BAT"}) {
    SCOPED_TRACE(batch);
    // The machine: the batch file typed at its prompt, then the directory it ended in written down.
    TempDir ours;
    for (const auto& [name, content] : kFixture) ours.Write(name, content);
    ours.Write("START.BAT", std::string("@CALL ") + batch + "\r\n@CD > C:\\ENDE.TXT\r\n");
    support::RunOptions options;
    options.command = "START.BAT";
    support::RunMachine(ours, options);

    // DOSBox's shell on a copy of the same files.
    TempDir theirs, session;
    for (const auto& [name, content] : kFixture) theirs.Write(name, content);
    theirs.Write("START.BAT", std::string("@CALL ") + batch + "\r\n@CD > C:\\ENDE.TXT\r\n");
    session.Write("test.conf",
                  "[sdl]\nfullscreen=false\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
                  "[autoexec]\nmount c \"" +
                      theirs.path().string() + "\"\nc:\ncall START.BAT\nexit\n");
    machine::HostCommand dosbox;
    dosbox.program = *machine::FindInPath("dosbox");
    dosbox.arguments = {"-conf", (session.path() / "test.conf").string()};
    dosbox.workingDirectory = session.path();
    dosbox.environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    dosbox.captureOutput = false;
    ASSERT_TRUE(machine::RunHostProcess(
                    dosbox, [](std::string_view) {}, [] {})
                    .has_value());

    auto machineTree = Tree(ours.path());
    auto dosboxTree = Tree(theirs.path());
    EXPECT_EQ(machineTree, dosboxTree);
    EXPECT_GT(machineTree.size(), kFixture.size()) << "the batch file wrote something";
    if (std::string(batch) == "ABLAUF.BAT") {
      EXPECT_EQ(
          machineTree["ABLAUF.TXT"],
          "A ist da\r\nC fehlt\r\nFarbe blau\r\nnicht rot\r\nFehlercode 0\r\n[] 100%\r\nhinten in DATEN\r\n");
      EXPECT_EQ(machineTree["SCHLEIFE.TXT"],
                "SCHLEIFE.BAT eins blau\r\neins zwei blau\r\nzwei drei blau\r\n");
      EXPECT_EQ(machineTree["ENDE.TXT"], "C:\\DATEN\r\n");
    }
    if (std::string(batch) == "PFAD.BAT") {
      EXPECT_EQ(machineTree["PFAD.TXT"], "C:\\DATEN;Z:\\\r\n");
      EXPECT_EQ(machineTree["ABLAUF.TXT"], "ueber in DATEN\r\n");
    }
    if (std::string(batch) == "SCHALEN.BAT")
      EXPECT_EQ(machineTree["SCHALEN.TXT"],
                "eins gruen\r\nzwei gruen\r\ndrei gruen\r\nzurueck gruen\r\n"
                "eins gruen\r\nzwei gruen\r\ndrei gruen\r\nzurueck gruen\r\n");
    if (std::string(batch) == "SCHALEN.BAT") EXPECT_EQ(machineTree["ENDE.TXT"], "C:\\DATEN\r\n");
  }
}

}  // namespace

// What an entry starts from its medium runs as on one PC: one DOSBox session per launch, with DOS programs
// of our own (tests/dos/*.asm) that show what carries from line to line, checked by the files they write
// and the text they show; and what the user sees when a program cannot be started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "launch/launch.h"
#include "machine/dosbox_session.h"
#include "machine/host_process.h"
#include "platform/cp437.h"
#include "tests/machine/machine_run.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

using support::LaunchInTurn;
using support::MachineRun;
using support::TempDir;

bool HaveDosBox() { return machine::FindInPath("dosbox").has_value(); }

// A DOSBox that counts its starts in the file "starts" of its working directory (DOSBox's kept folder,
// which the sandbox lets it write).
std::string CountingDosBox(const TempDir& dir) {
  std::string script = "#!/bin/sh\necho start >> starts\nexec dosbox \"$@\"\n";
  dir.Write("dosbox-counting", script);
  ::chmod((dir.path() / "dosbox-counting").c_str(), 0755);
  return (dir.path() / "dosbox-counting").string();
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(DosSession, EachLaunchIsOneDosBoxInWhichDriversVariablesAndErrorlevelsCarry) {
  if (!HaveDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  MachineRun run;
  TempDir tools;
  run.config.dosbox.program = CountingDosBox(tools);
  run.config.dosbox.keptDirectory = tools.path();
  for (const char* program : {"TSR", "TSRCHECK", "SHOWVAR", "EXITCODE"})
    run.c.Write(std::string("SPIELE/") + program + ".COM", support::DosProgram(program));
  // A medium's menu batch: without a parameter it would install; with SPIEL it plays and logs.
  run.c.Write("SPIELE/START.BAT",
              "@ECHO OFF\r\n"
              "IF \"%1\"==\"\" GOTO MENU\r\n"
              "IF \"%1\"==\"SPIEL\" GOTO SPIEL\r\n"
              "GOTO ENDE\r\n"
              ":MENU\r\n"
              "ECHO installiert > C:\\INSTALL.TXT\r\n"
              "GOTO ENDE\r\n"
              ":SPIEL\r\n"
              "IF EXIST SPIEL.DAT ECHO Daten gefunden> C:\\LOG.TXT\r\n"
              "IF NOT EXIST FEHLT.DAT ECHO ohne FEHLT.DAT>> C:\\LOG.TXT\r\n"
              "EXITCODE 3\r\n"
              "IF ERRORLEVEL 4 ECHO Fehlercode 4>> C:\\LOG.TXT\r\n"
              "IF ERRORLEVEL 3 ECHO Fehlercode 3>> C:\\LOG.TXT\r\n"
              ":ENDE\r\n");
  run.c.Write("SPIELE/SPIEL.DAT", "daten");
  std::string script = LaunchInTurn(
      run, {
               {"Treiber", {"CD \\SPIELE", "TSR", "TSRCHECK"}},
               {"Variable", {"CD \\SPIELE", "SET X=1", "SHOWVAR X"}},
               {"Menue", {"CD \\SPIELE", "CALL START.BAT SPIEL"}},
               {"Fehlercode", {"CD \\SPIELE", "EXITCODE 3", "IF ERRORLEVEL 3 ECHO Fehlercode drei"}},
           });
  EXPECT_EQ(run.Run(script + "wait 3600000\n"), 0);
  const std::string out = run.console.str();
  EXPECT_NE(out.find("TSR GELADEN\r\nTSR GEFUNDEN\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("X=1\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ENDE MIT 03\r\nFehlercode drei\r\n"), std::string::npos) << out;
  EXPECT_EQ(run.c.Read("LOG.TXT"), "Daten gefunden\r\nohne FEHLT.DAT\r\nFehlercode 3\r\n");
  EXPECT_FALSE(run.c.Exists("INSTALL.TXT"));
  // DOSBox shows none of our own start lines: no mount, no host path.
  EXPECT_EQ(out.find("mount"), std::string::npos) << out;
  EXPECT_EQ(out.find(run.c.path().string()), std::string::npos) << out;
  // The launcher came back after each launch, logged each once, and each launch was one DOSBox.
  EXPECT_EQ(run.params.size(), 5u);
  std::string log = run.c.Read("INSPECT.LOG");
  EXPECT_EQ(Lines(log), 4) << log;
  EXPECT_NE(log.find("\xAFMenue\xAE von"), std::string::npos) << log;
  EXPECT_EQ(Lines(tools.Read("starts")), 4);
}

TEST(DosSession, EntriesOfHostProgramsAndHostOnlyBatchFilesStartNoDosBox) {
  MachineRun run;
  TempDir tools;
  run.config.dosbox.program = CountingDosBox(tools);
  run.config.dosbox.keptDirectory = tools.path();
  run.c.Write("SPIELE/DEMO.BAT", "@ECHO OFF\r\nECHO Hallo aus der Demo\r\n");
  LaunchInTurn(run, {{"Demo", {"CD \\SPIELE", "CALL DEMO.BAT"}}});
  run.Run("wait 100000\n");
  EXPECT_NE(run.console.str().find("Hallo aus der Demo\r\n"), std::string::npos) << run.console.str();
  EXPECT_FALSE(tools.Exists("starts"));
  EXPECT_EQ(run.params.size(), 2u);
}

// A launch whose line starts a Linux program on a disc image (directly or from the medium's batch file):
// that is no DOS work, so no DOSBox is started; the machine refuses the program, as on a host directory.
TEST(DosSession, ALaunchOfALinuxProgramOnADiscImageStartsNoDosBox) {
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  TempDir tree, images, tools;
  tree.Write("SPIEL/TUX2.EXE", std::string("\177ELF\x02\x01\x01") + std::string(64, '\0'));
  tree.Write("SPIEL/START.BAT", "@ECHO OFF\r\nTUX2\r\n");
  ASSERT_TRUE(support::MakeDiscImage(tree.path(), images.path() / "disc.iso"));
  tools.Write("dosbox", "#!/bin/sh\necho start >> starts\n");
  ::chmod((tools.path() / "dosbox").c_str(), 0755);
  for (const char* line : {"TUX2.EXE", "CALL START.BAT"}) {
    SCOPED_TRACE(line);
    MachineRun run;
    run.config.dosbox.program = (tools.path() / "dosbox").string();
    run.config.dosbox.keptDirectory = tools.path();
    run.extraDrives.push_back({.letter = 'F', .hostRoot = images.path() / "disc.iso", .cdrom = true});
    std::string script = LaunchInTurn(run, {{"Tux", {"F:", "CD \\SPIEL", line}}});
    run.Run(script + "wait 100000\n");
    EXPECT_NE(run.console.str().find("F:\\SPIEL\\TUX2.EXE ist ein Linux-Programm, kein DOS-Programm."),
              std::string::npos)
        << run.console.str();
    EXPECT_FALSE(tools.Exists("starts")) << "a DOSBox was started";
    EXPECT_EQ(run.params.size(), 2u) << "the launcher came back";
  }
}

// A batch file of the medium that CALLs itself: the look at Start! follows it as deep as CALL nests, so
// the machine runs it and stops it with its message, and no DOSBox is started for it.
TEST(DosSession, CallRecursionAtStartEndsWithTheMachinesMessageAndNoDosBox) {
  MachineRun run;
  TempDir tools, cd;
  tools.Write("dosbox-counting", "#!/bin/sh\necho start >> starts\n");
  ::chmod((tools.path() / "dosbox-counting").c_str(), 0755);
  run.config.dosbox.program = (tools.path() / "dosbox-counting").string();
  run.config.dosbox.keptDirectory = tools.path();
  cd.Write("REC.BAT", "@ECHO OFF\r\nCALL REC.BAT\r\n");
  run.extraDrives.push_back({'D', cd.path(), true});
  LaunchInTurn(run, {{"Rekursion", {"D:", "CALL REC.BAT"}}});
  run.Run("wait 100000\n");
  const std::string out = run.console.str();
  EXPECT_NE(out.find(std::string(machine::kNestedTooDeep)), std::string::npos) << out;
  EXPECT_FALSE(tools.Exists("starts")) << "a DOSBox was started";
  EXPECT_EQ(run.params.size(), 2u) << "the launcher came back";
}

// The user's DOSBox configuration comes first; where it sets no keyboard layout, the desktop's is used,
// with code page 437 (the launcher's text), also in a German locale, whose layout DOSBox would load
// with 858; the user's own layout keeps the code page DOSBox gives it.
TEST(DosSession, TheUsersDosBoxConfigurationAndTheDesktopsKeyboardLayoutReachDosPrograms) {
  if (!HaveDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  struct Case {
    const char* what;
    const char* userConfig;  // nullptr: none
    const char* desktopLayout;
    bool germanLocale;     // LANG=de_DE.UTF-8 in DOSBox's environment
    const char* codePage;  // as CODEPAGE.COM prints it
    const char* layout;    // in what DOSBox's KEYB says, or "" for none
  } cases[] = {
      {"the user's layout and cycles", "[cpu]\ncycles=max\n[dos]\nkeyboardlayout=fr\n", "gr", false, "858",
       "fr"},
      {"no layout of the user's: the desktop's", "[cpu]\ncycles=max\n", "gr", false, "437", "gr"},
      {"a German desktop and locale", nullptr, "gr", true, "437", "gr"},
      {"no configuration, a US desktop", nullptr, "", false, "437", ""},
  };
  for (const Case& c : cases) {
    MachineRun run;
    TempDir home;
    if (c.germanLocale) {
      home.Write("dosbox-de", "#!/bin/sh\nLANG=de_DE.UTF-8 exec dosbox \"$@\"\n");
      ::chmod((home.path() / "dosbox-de").c_str(), 0755);
      run.config.dosbox.program = (home.path() / "dosbox-de").string();
    }
    if (c.userConfig) {
      home.Write("dosbox.conf", c.userConfig);
      run.config.dosbox.userConfig = home.path() / "dosbox.conf";
    } else {
      run.config.dosbox.userConfig = std::filesystem::path();
    }
    run.config.dosbox.desktopLayout = c.desktopLayout;
    run.c.Write("CODEPAGE.COM", support::DosProgram("CODEPAGE"));
    LaunchInTurn(run, {{"Tastatur", {"CODEPAGE", "KEYB > C:\\KEYB.TXT"}}});
    run.Run("wait 100000\n");
    EXPECT_NE(run.console.str().find(std::string(c.codePage) + "\r\n"), std::string::npos)
        << c.what << "\n"
        << run.console.str();
    std::string keyb = run.c.Read("KEYB.TXT");
    if (*c.layout)
      EXPECT_NE(keyb.find(std::string("layout ") + c.layout), std::string::npos) << c.what << ": " << keyb;
    else
      EXPECT_EQ(keyb.find("layout"), std::string::npos) << c.what << ": " << keyb;
  }
}

// A start that fails leaves its message on the text screen until a key is pressed, or ten seconds.
TEST(DosSession, AFailedStartKeepsItsMessageUntilAKeyOrTenSeconds) {
  struct Case {
    const char* what;
    std::vector<std::string> batch;
    const char* dosbox;
    const char* message;
  } cases[] = {
      {"a program that is not there", {"FEHLT.EXE"}, "dosbox", "Befehl oder Dateiname nicht gefunden."},
      {"no DOSBox", {"HALLO.COM"}, "lumiroad-no-such-dosbox", "DOSBox ist nicht installiert."},
  };
  for (const Case& c : cases) {
    for (bool key : {true, false}) {
      MachineRun run;
      run.config.dosbox.program = c.dosbox;
      run.c.Write("HALLO.COM", support::DosProgram("HELLO"));
      LaunchInTurn(run, {{"Fehler", c.batch}});
      run.Run(key ? "wait 3000\ntextshot screen.txt\nkey Space\nwait 100000\n" : "wait 100000\n");
      ASSERT_EQ(run.startMs.size(), 2u) << c.what;
      std::int64_t held = run.startMs[1] - run.startMs[0];
      if (key) {
        EXPECT_GE(held, 3000) << c.what;
        EXPECT_LT(held, 4000) << c.what;
        std::string screen = run.c.Read("screen.txt");
        EXPECT_NE(screen.find(c.message), std::string::npos) << c.what << "\n" << screen;
        EXPECT_NE(screen.find("Eine beliebige Taste drücken . . ."), std::string::npos) << screen;
      } else {
        EXPECT_GE(held, 10000) << c.what;
        EXPECT_LT(held, 11000) << c.what;
      }
      EXPECT_NE(run.console.str().find(c.message), std::string::npos) << run.console.str();
    }
  }
}

// '%' is a character of DOS names. A program whose path holds it starts in DOSBox when typed at the
// prompt and from a batch file the machine runs (which has filled in its variables already), with its
// redirection, though DOSBox runs it from a batch file of its own.
TEST(DosSession, APathWithPercentSignsStartsAsTypedAndAsTheBatchFileFilledItIn) {
  if (!HaveDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  MachineRun run;
  run.c.Write("%SPIEL%/%PATH%.COM", support::DosProgram("HELLO"));
  run.c.Write("T.BAT", "@ECHO OFF\r\nCD \\%%SPIEL%%\r\n%%PATH%%.COM > C:\\100%%.TXT\r\nCD \\\r\n");
  run.Run("type C:\\%SPIEL%\\%PATH%.COM\nkey Enter\nwait 100\n", "T.BAT");
  EXPECT_EQ(run.c.Read("100%.TXT"), "HALLO AUS DOS\r\n") << run.console.str();
  EXPECT_NE(run.console.str().find("C:\\>C:\\%SPIEL%\\%PATH%.COM\r\nHALLO AUS DOS\r\n"), std::string::npos)
      << run.console.str();
}

TEST(DosSession, ExitInACalledBatchFileEndsOnlyThatBatchFile) {
  MachineRun run;
  run.c.Write("ENDE.BAT", "@ECHO vor dem Ende\r\n@EXIT\r\n@ECHO nie\r\n");
  LaunchInTurn(run, {{"Ende", {"CALL ENDE.BAT", "ECHO danach"}}});
  run.Run("wait 100000\n");
  const std::string out = run.console.str();
  EXPECT_NE(out.find("vor dem Ende\r\ndanach\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("nie"), std::string::npos) << out;
  EXPECT_EQ(run.params.size(), 2u);
  EXPECT_FALSE(run.c.Exists("INSPECT.TMP"));
  EXPECT_EQ(Lines(run.c.Read("INSPECT.LOG")), 1);
}

TEST(DosBoxConfig, TheKeyboardLayoutOfTheDesktopAndWhetherAConfigurationSetsOne) {
  struct Env {
    const char* xkb;
    const char* locale;
    const char* systemKeyboard;
    const char* layout;
  } envs[] = {
      {"de", nullptr, "", "gr"},          {"ch(fr),us", nullptr, "", "sg"},
      {"us", "de_DE.UTF-8", "", ""},      {nullptr, nullptr, "XKBMODEL=\"pc105\"\nXKBLAYOUT=\"fr\"\n", "fr"},
      {nullptr, "de_AT.UTF-8", "", "gr"}, {nullptr, "C.UTF-8", "", ""},
      {nullptr, nullptr, "", ""},
  };
  for (const Env& e : envs) {
    auto getenv = [&](const char* name) -> const char* {
      if (std::string(name) == "XKB_DEFAULT_LAYOUT") return e.xkb;
      if (std::string(name) == "LANG") return e.locale;
      return nullptr;
    };
    EXPECT_EQ(machine::DesktopKeyboardLayout(getenv, e.systemKeyboard), e.layout)
        << (e.xkb ? e.xkb : "-") << " " << (e.locale ? e.locale : "-");
  }
  EXPECT_TRUE(machine::ConfigSetsKeyboardLayout("[dos]\nkeyboardlayout=gr\n"));
  EXPECT_TRUE(machine::ConfigSetsKeyboardLayout("[DOS]\n  keyboardlayout = none\n"));
  EXPECT_FALSE(machine::ConfigSetsKeyboardLayout("[dos]\nkeyboardlayout=auto\n"));
  EXPECT_FALSE(machine::ConfigSetsKeyboardLayout("[sdl]\nkeyboardlayout=gr\n[dos]\nxms=true\n"));
  EXPECT_FALSE(machine::ConfigSetsKeyboardLayout("[dos]\n# keyboardlayout=gr\n"));
}

TEST(DosBoxConfig, OurLayerMountsTheDrivesQuietlyGoesToTheirDirectoriesAndRunsTheSession) {
  machine::SessionPlan plan;
  plan.drives = {{'C', "/home/u/C", false, false, "\\SPIELE"}, {'D', "/home/u/cd.iso", true, true, "\\"}};
  plan.currentDrive = 'D';
  plan.sessionDrive = 'Y';
  plan.sessionDirectory = "/tmp/s";
  plan.extraAutoexec = {"SET BLASTER=A220 I7 D1"};
  plan.keyboardLayout = "gr";
  EXPECT_EQ(machine::SessionConfig(plan),
            "[sdl]\nfullscreen=false\n[autoexec]\n@echo off\n"
            "mount -u C > NUL\nmount C \"/home/u/C\" > NUL\n"
            "mount -u D > NUL\nimgmount D \"/home/u/cd.iso\" -t iso > NUL\n"
            "mount -u Y > NUL\nmount Y \"/tmp/s\" > NUL\n"
            "SET BLASTER=A220 I7 D1\nkeyb gr 437 > NUL\n"
            "C:\ncd \\SPIELE\nD:\ncd \\\nconfig -securemode > NUL\nD:\ncls\ncall Y:\\SESSION.BAT\nexit\n");
  plan.fullScreen = true;
  plan.keyboardLayout.clear();
  EXPECT_NE(machine::SessionConfig(plan).find("[sdl]\nfullscreen=true\n[autoexec]"), std::string::npos);
  EXPECT_EQ(machine::SessionConfig(plan).find("keyb"), std::string::npos);
  // A layout that DOSBox has for no code page 437 is loaded with its own.
  plan.keyboardLayout = "dk";
  EXPECT_NE(machine::SessionConfig(plan).find("\nkeyb dk > NUL\n"), std::string::npos);
  plan.keyboardLayout.clear();
  // The DOS shell with a window: DOSBox's prompt after the session batch, echo on, no exit.
  plan.shell = true;
  EXPECT_TRUE(machine::SessionConfig(plan).ends_with("call Y:\\SESSION.BAT\n@echo on\n"));
  EXPECT_EQ(machine::SessionBatch({{"D:", "SPIEL"}, false}), "@ECHO OFF\r\nD:\r\nSPIEL\r\n");
  // The machine's variables come first: DOSBox's own COMSPEC stays, its Z:\ stays in PATH, % is doubled.
  EXPECT_EQ(machine::SessionBatch({{"SPIEL"}, true, {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "X=50%"}}),
            "@ECHO ON\r\n@SET PATH=C:\\DOS;Z:\\\r\n@SET X=50%%\r\nSPIEL\r\n");
  // PATH without empty elements, Z:\ once and last unless the machine's PATH has it already.
  for (auto [machinePath, session] : {std::pair{"D:\\TOOLS;", "D:\\TOOLS;Z:\\"}, std::pair{";;", "Z:\\"},
                                      std::pair{"D:\\TOOLS;;Z:\\;C:\\", "D:\\TOOLS;Z:\\;C:\\"}})
    EXPECT_EQ(machine::SessionBatch({{}, false, {std::string("PATH=") + machinePath}}),
              std::string("@ECHO OFF\r\n@SET PATH=") + session + "\r\n")
        << machinePath;
}

TEST(DosBoxConfig, TheScreenDumpIsTheAssembledProgram) {
  // The session's screen dump is kept as bytes in the machine; the build assembles its source too.
  EXPECT_EQ(machine::ScreenDumpProgram(), support::DosProgram("SCRDUMP"));
}

}  // namespace

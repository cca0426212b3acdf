// LaunchEntry, "Datei starten" and "DOS-Shell" called on a launcher whose catalogue the test fills: the
// files they leave (INSPECT.TMP, RUN.BAT byte for byte), the keyboard buffer and what a failure leaves.
#include "launch/launch.h"

#include <gtest/gtest.h>

#include "launch/dos_shell.h"
#include "launch/user_file.h"
#include "platform/cp437.h"
#include "tests/support/harness.h"

namespace {

using lumiroad::RunBatBox;
using lumiroad::RunBatLines;
using support::LauncherFixture;

// Every mouse poll takes a script event; a long wait keeps the polls of a launch going. The clock shows
// 09:05:03 when the launch begins.
constexpr std::int64_t kNineOFiveOThree = (9 * 3600 + 5 * 60 + 3) * 1000;
const std::string kKeepPolling = "wait 600000\n";

struct Fixture : LauncherFixture {
  explicit Fixture(const std::string& answer = "")
      : LauncherFixture(answer + kKeepPolling, kNineOFiveOThree) {}
};

std::string Bytes(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& line : lines) s += line + "\r\n";
  return s;
}

std::string TypedKeys(pc::Pc& p) {
  std::string s;
  for (int i = 0; i < p.bios.KeyCount(); ++i) s += static_cast<char>(p.bios.KeyAt(i).character);
  return s;
}

// A startable entry on drive C: with its check file present.
void FillEntry(lumiroad::Launcher& l, Fixture& f) {
  f.drive.Write("SPIELE/DEMO/DEMO.EXE", "MZ");
  auto& c = l.catalogue;
  c.SelectedRow = 2;
  c.RowNames[2] = "Demo";
  c.System = "DOS";
  c.Pruefdatei = "C:\\SPIELE\\DEMO\\DEMO.EXE";
  c.Batch[1] = "C:";
  c.Batch[2] = "CD \\SPIELE\\DEMO";
  c.Batch[4] = "   ";  // blanks are a line; the gap before it is not
  c.Batch[105] = "DEMO.EXE";
}

TEST(LaunchEntry, WritesTheRunRecordAndRunBatAndTypesRunBat) {
  Fixture f;
  auto& l = f.l();
  FillEntry(l, f);
  f.drive.MakeDir("LAUNCH");
  ASSERT_TRUE(f.pc->dos.ChangeDirectory("\\LAUNCH"));
  f.pc->bios.PushKey({'x', 0x2D});  // pending keys are thrown away
  f.pc->bios.PushKey({'y', 0x15});

  EXPECT_FALSE(f.Run([&] { lumiroad::LaunchEntry(l); })) << "the program ends";
  EXPECT_EQ(f.drive.Read("LAUNCH/INSPECT.TMP"), "Demo\r\n09:05:03\r\n");
  EXPECT_EQ(
      f.drive.Read("LAUNCH/RUN.BAT"),
      Bytes(RunBatLines(RunBatBox::Program, {"C:", "CD \\SPIELE\\DEMO", "   ", "DEMO.EXE"}, "C:\\LAUNCH")));
  EXPECT_EQ(TypedKeys(*f.pc), "RUN.BAT\r");
  EXPECT_FALSE(f.pc->vga.GraphicsMode());
}

TEST(LaunchEntry, AnEntryWithoutBatchLinesGetsHeaderAndTailOnly) {
  Fixture f;
  auto& l = f.l();
  FillEntry(l, f);
  for (auto& line : l.catalogue.Batch) line.clear();
  f.Run([&] { lumiroad::LaunchEntry(l); });
  EXPECT_EQ(f.drive.Read("RUN.BAT"), Bytes(RunBatLines(RunBatBox::Program, {}, "C:\\")));
  EXPECT_NE(f.drive.Read("RUN.BAT").find("@C:\r\n@CD \\\r\n"), std::string::npos);
}

TEST(LaunchEntry, EntriesThatStartNothing) {
  // No check file, or a Windows entry whose question is not answered with Ja: nothing is written.
  for (std::string check : {"", "<>", "[]"}) {
    Fixture f;
    FillEntry(f.l(), f);
    f.l().catalogue.Pruefdatei = check;
    EXPECT_TRUE(f.Run([&] { lumiroad::LaunchEntry(f.l()); })) << check;
    EXPECT_EQ(f.console.str(), "") << "nothing is shown for " << check;
    EXPECT_FALSE(f.drive.Exists("INSPECT.TMP")) << check;
    EXPECT_FALSE(f.drive.Exists("RUN.BAT")) << check;
    EXPECT_EQ(f.pc->bios.KeyCount(), 0);
  }
  for (std::string system : {"Win95", "Win"}) {
    Fixture f("key Esc\n");
    FillEntry(f.l(), f);
    f.l().catalogue.System = system;
    f.Run([&] { lumiroad::LaunchEntry(f.l()); });
    EXPECT_FALSE(f.drive.Exists("INSPECT.TMP")) << system;
    EXPECT_FALSE(f.drive.Exists("RUN.BAT")) << system;
  }
  // WinNT is no Windows value: it starts without a question.
  Fixture f;
  FillEntry(f.l(), f);
  f.l().catalogue.System = "WinNT";
  EXPECT_FALSE(f.Run([&] { lumiroad::LaunchEntry(f.l()); }));
  EXPECT_TRUE(f.drive.Exists("RUN.BAT"));
}

TEST(LaunchEntry, AFailedLaunchLeavesNoRunRecordAndNoHalfWrittenRunBat) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> arrange;
  } cases[] = {
      {"check file missing", [](Fixture& f) { f.l().catalogue.Pruefdatei = "D:\\FEHLT\\DEMO.EXE"; }},
      {"RUN.BAT not created", [](Fixture& f) { f.drive.MakeDir("RUN.BAT"); }},
      {"RUN.BAT write fails",
       [](Fixture& f) {
         f.drive.Write("RUN.BAT", "@ECHO alter Inhalt\r\n");
         f.pc->dos.faultHook = [](std::string_view op, std::string_view path) {
           return !(op == "write" && path == "RUN.BAT");
         };
       }},
      {"INSPECT.TMP commit fails",
       [](Fixture& f) {
         f.pc->dos.faultHook = [](std::string_view op, std::string_view path) {
           return !(op == "rename" && path == "INSPECT.TMP");
         };
       }},
  };
  for (const Case& c : cases) {
    Fixture f("key Enter\n");
    FillEntry(f.l(), f);
    c.arrange(f);
    f.Run([&] { lumiroad::LaunchEntry(f.l()); });
    EXPECT_FALSE(f.drive.Exists("INSPECT.TMP")) << c.name;
    EXPECT_FALSE(std::filesystem::is_regular_file(f.drive.path() / "RUN.BAT")) << c.name;
    EXPECT_EQ(TypedKeys(*f.pc).find("RUN.BAT"), std::string::npos) << c.name << ": nothing is handed over";
    EXPECT_TRUE(f.pc->vga.GraphicsMode()) << c.name << ": the launcher stays";
  }
}

TEST(StartUserFile, TheBodyStartsTheFileFromItsDirectoryAndTheTailComesBack) {
  struct Case {
    const char* typed;
    const char* hostFile;
    std::vector<std::string> body;
  } cases[] = {
      {"C:\\SPIELE\\LIS\\SPIEL.BAT", "SPIELE/LIS/SPIEL.BAT", {"@C:", "CD \\SPIELE\\LIS", "CALL SPIEL.BAT"}},
      {"C:\\START.BAT", "START.BAT", {"@C:", "CD ", "CALL START.BAT"}},
      {"D:\\X\\Y.EXE", "", {"@D:", "CD \\X", "CALL Y.EXE"}},
      // Typed without drive and root: made full first, so that the drive is not the name's first letter.
      {"spiele\\x.exe", "SPIELE/X.EXE", {"@C:", "CD \\SPIELE", "CALL X.EXE"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    support::TempDir d;
    d.Write("X/Y.EXE", "x");
    f.pc->dos.Mount({'D', d.path()});
    if (*c.hostFile) f.drive.Write(c.hostFile, "x");
    EXPECT_FALSE(f.Run([&] { lumiroad::StartNamedFile(f.l(), c.typed); })) << c.typed;
    EXPECT_EQ(f.drive.Read("RUN.BAT"), Bytes(RunBatLines(RunBatBox::Program, c.body, "C:\\"))) << c.typed;
    EXPECT_EQ(TypedKeys(*f.pc), "RUN.BAT\r");
  }
}

TEST(StartUserFile, AFileThatIsNotThereStartsNothing) {
  Fixture f("key Enter\n");
  f.Run([&] { lumiroad::StartNamedFile(f.l(), "C:\\FEHLT.BAT"); });
  EXPECT_FALSE(f.drive.Exists("RUN.BAT"));
  EXPECT_EQ(TypedKeys(*f.pc).find("RUN.BAT"), std::string::npos);
}

TEST(StartDosShell, RunBatHasTheShellBoxAndOneBodyLine) {
  Fixture f;
  EXPECT_FALSE(f.Run([&] { lumiroad::StartDosShell(f.l()); }));
  std::string expected = Bytes(RunBatLines(RunBatBox::DosShell, {"@C:\\COMMAND.COM"}, "C:\\"));
  EXPECT_EQ(f.drive.Read("RUN.BAT"), expected);
  EXPECT_EQ(TypedKeys(*f.pc), "RUN.BAT\r");
}

}  // namespace

// The lines of RUN.BAT for its three writers, the Windows values and the split of a user file's path.
#include <gtest/gtest.h>

#include "launch/dos_shell.h"
#include "launch/launch.h"
#include "launch/user_file.h"
#include "platform/cp437.h"

namespace lumiroad {
namespace {

using Lines = std::vector<std::string>;

// The text has 22 characters and the 0xFF byte makes 23, the size checked below. In code page 437
// that byte looks like a blank, so it is easily lost when the line is retyped.
const std::string kRestartLine = std::string("@LUMIROAD.EXE -RUN.BAT") + '\xFF';

// The three box lines stand at indexes 4 to 6, which the size checks below rely on.
Lines Header(std::string_view box1, std::string_view box2, std::string_view box3) {
  return {"@ECHO OFF",
          "@REM Lumiroad 10 Start-File",
          "@REM Copyright (C) Lumiroad 10, alle Rechte vorbehalten.",
          "@CLS",
          std::string(box1),
          std::string(box2),
          std::string(box3),
          "@ECHO."};
}

// The _cp suffix turns each frame character into a single code page 437 byte, so size() counts
// screen columns.
Lines ProgramHeader() {
  return Header("@ECHO ┌──────────────────────────────────────────┐"_cp,
                "@ECHO │ Lumiroad 10 Startet jetzt das Programm.. │"_cp,
                "@ECHO └──────────────────────────────────────────┘"_cp);
}

Lines Concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(RunBatLines, ProgramBoxBodyAndTailBackToTheLaunchersDirectory) {
  // The directory comes back as two lines, @C: and @CD \LUMIROAD, because CD alone does not change
  // the current drive in DOS. The second @ECHO OFF works even if a body line has turned echo on.
  Lines lines = RunBatLines(RunBatBox::Program, {"CD \\SPIELE", "SPIEL.EXE"}, "C:\\LUMIROAD");
  EXPECT_EQ(lines, Concat(ProgramHeader(),
                          {"CD \\SPIELE", "SPIEL.EXE", "@ECHO OFF", "@C:", "@CD \\LUMIROAD", kRestartLine}));
  // 6 characters of "@ECHO " and 44 of box: two corners or sides and 42 columns between them.
  for (int i = 4; i < 7; ++i) EXPECT_EQ(lines[i].size(), 50u) << "box line " << i + 1;
  // The expected lines are built with _cp too, so raw bytes are compared here to catch a wrong
  // conversion that both sides could share.
  EXPECT_EQ(lines[4].substr(6, 1), "\xDA");
  EXPECT_EQ(lines[4].substr(7, 42), std::string(42, '\xC4'));
  EXPECT_EQ(lines.back().size(), 23u);
}

// The root keeps its backslash: in DOS, CD without a path only shows the current directory.
TEST(RunBatLines, RootDirectoryAndEmptyBody) {
  EXPECT_EQ(RunBatLines(RunBatBox::Program, {}, "C:\\"),
            Concat(ProgramHeader(), {"@ECHO OFF", "@C:", "@CD \\", kRestartLine}));
}

TEST(RunBatLines, DosShellHasItsOwnBoxAndOneBodyLine) {
  Lines expected = Concat(
      Header("@ECHO ┌───────────────────────────────────────────┐"_cp,
             "@ECHO │ Lumiroad 10 Startet jetzt die DOS-Shell.. │"_cp,
             "@ECHO └───────────────────────────────────────────┘ mit Eingabe von EXIT zurückkehren."_cp),
      {"@C:\\COMMAND.COM", "@ECHO OFF", "@D:", "@CD \\DIR", kRestartLine});
  Lines lines = RunBatLines(RunBatBox::DosShell, {"@C:\\COMMAND.COM"}, "D:\\DIR");
  EXPECT_EQ(lines, expected);
  // 8 header lines, 1 body line and 4 tail lines.
  EXPECT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[4].size(), 51u);
  EXPECT_EQ(lines[5].size(), 51u);
}

// Neither a known beginning nor another case is enough: "Windows 3.1" and "windows" both give
// None.
TEST(WindowsNeedOf, ComparesTheWholeFieldExactly) {
  struct Case {
    const char* system;
    WindowsNeed need;
  } cases[] = {
      {"Win", WindowsNeed::Win16},
      {"WINDOWS", WindowsNeed::Win16},
      {"Win95", WindowsNeed::Win32},
      {"Win NT", WindowsNeed::Win32},
      {"Windows 98", WindowsNeed::Win32},
      {"WINDOWS NT", WindowsNeed::Win32},
      // WIN NT is not among the values (the design lists only three spellings of Windows NT).
      {"WinNT", WindowsNeed::None},
      {"WIN NT", WindowsNeed::None},
      {"windows", WindowsNeed::None},
      {"Windows 3.1", WindowsNeed::None},
      {"DOS", WindowsNeed::None},
      {"", WindowsNeed::None},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsNeedOf(c.system), c.need) << '"' << c.system << '"';
}

TEST(UserFileBody, SplitsAtTheLastBackslash) {
  EXPECT_EQ(UserFileBody("C:\\SPIELE\\LIS\\SPIEL.BAT"), (Lines{"@C:", "CD \\SPIELE\\LIS", "CALL SPIEL.BAT"}));
  // The last backslash itself is dropped, so a file in the root has an empty directory part and
  // the line ends after "CD ".
  EXPECT_EQ(UserFileBody("C:\\START.BAT"), (Lines{"@C:", "CD ", "CALL START.BAT"}));
  EXPECT_EQ(UserFileBody("D:\\X\\Y.EXE"), (Lines{"@D:", "CD \\X", "CALL Y.EXE"}));
}

}  // namespace
}  // namespace lumiroad

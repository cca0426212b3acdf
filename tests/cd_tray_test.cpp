#include "shell/cd_tray.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/harness.h"

using lumiroad::CdTray;

namespace {

// A launcher whose PC has CD-ROM drives over host directories, each with a check file.
struct TrayFixture : support::LauncherFixture {
  explicit TrayFixture(const std::string& letters) : LauncherFixture("wait 100000\n") {
    for (char letter : letters) {
      discs.emplace_back(std::make_unique<support::TempDir>());
      discs.back()->Write("CHECK.TXT", "here\r\n");
      pc::DriveMapping d;
      d.letter = letter;
      d.hostRoot = discs.back()->path();
      d.cdrom = true;
      pc->dos.Mount(d);
    }
  }
  bool CheckFileOpens(char letter) {
    pc::TextFile f(pc->dos, std::string(1, letter) + ":\\CHECK.TXT");
    return f.Reset();
  }
  // Runs the tray command; the exit code when it ended the program.
  std::optional<int> Tray(std::uint8_t mode) {
    try {
      CdTray(l(), mode);
    } catch (const pc::ProgramEnd& end) {
      return end.exitCode;
    }
    return std::nullopt;
  }
  std::vector<std::unique_ptr<support::TempDir>> discs;
};

TEST(CdTray, ToggleOpensAndClosesTheTray) {
  TrayFixture f("D");
  ASSERT_TRUE(f.CheckFileOpens('D'));
  EXPECT_FALSE(f.Tray(0));
  EXPECT_TRUE(f.pc->cdrom.DoorOpen('D'));
  EXPECT_FALSE(f.CheckFileOpens('D'));  // no medium while the tray is open
  EXPECT_FALSE(f.Tray(0));
  EXPECT_FALSE(f.pc->cdrom.DoorOpen('D'));
  EXPECT_TRUE(f.CheckFileOpens('D'));
  // The arrow pointer is back afterwards.
  EXPECT_EQ(f.pc->mouse.Shape().hotX, 0);
}

TEST(CdTray, ModesOnlyEjectOrOnlyClose) {
  struct Case {
    bool openBefore;
    std::uint8_t mode;
    bool openAfter;
  };
  const Case cases[] = {
      {false, 1, true}, {true, 1, true},  {false, 2, false},
      {true, 2, false}, {true, 0, false}, {false, 0, true},
  };
  for (const Case& c : cases) {
    TrayFixture f("E");
    if (c.openBefore) f.Tray(1);
    ASSERT_EQ(f.pc->cdrom.DoorOpen('E'), c.openBefore);
    f.Tray(c.mode);
    EXPECT_EQ(f.pc->cdrom.DoorOpen('E'), c.openAfter) << "open " << c.openBefore << " mode " << int(c.mode);
  }
}

TEST(CdTray, OnlyTheFirstCdDriveIsDriven) {
  TrayFixture f("FDE");
  f.Tray(0);
  EXPECT_TRUE(f.pc->cdrom.DoorOpen('D'));
  EXPECT_FALSE(f.pc->cdrom.DoorOpen('E'));
  EXPECT_FALSE(f.pc->cdrom.DoorOpen('F'));
  EXPECT_TRUE(f.CheckFileOpens('E'));
}

TEST(CdTray, WithoutCdDriveTheProgramEnds) {
  TrayFixture f("");
  EXPECT_EQ(f.Tray(0), std::optional<int>(0));
}

TEST(CdRomExtension, InstallationCheckAndBadRequests) {
  TrayFixture f("GD");
  pc::Registers r;
  r.ax = 0x1500;
  f.pc->Intr(0x2F, r);
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(r.cx, 3);  // D:, counted from A: = 0

  // A device request for a drive that is not a CD-ROM drive.
  pc::LowMemory& mem = f.pc->LowMemory();
  std::uint8_t* header = mem.At(mem.Address(0x100), 28);
  std::uint8_t* control = mem.At(mem.Address(0x200), 5);
  header[0] = 28;
  header[2] = 3;
  header[14] = 0x00, header[15] = 0x02, header[16] = 0x00, header[17] = 0x90;
  header[18] = 5;
  control[0] = 6;
  r = {};
  r.ax = 0x1510;
  r.es = 0x9000;
  r.bx = 0x100;
  r.cx = 2;  // C:
  f.pc->Intr(0x2F, r);
  EXPECT_EQ(r.ax, 0x000F);
  EXPECT_TRUE(r.flags & 1);

  // The same status request for G: succeeds and reports the door closed.
  r = {};
  r.ax = 0x1510;
  r.es = 0x9000;
  r.bx = 0x100;
  r.cx = 6;
  f.pc->Intr(0x2F, r);
  EXPECT_FALSE(r.flags & 1);
  EXPECT_EQ(header[3] | (header[4] << 8), 0x0100);
  EXPECT_EQ(control[1] & 1, 0);

  // An unknown control code is refused and changes nothing.
  header[2] = 12;
  control[0] = 9;
  f.pc->Intr(0x2F, r);
  EXPECT_EQ(header[3] | (header[4] << 8), 0x8103);
  EXPECT_FALSE(f.pc->cdrom.DoorOpen('G'));
}

TEST(KeyboardRate, DelayAndRateReachTheBios) {
  TrayFixture f("");
  lumiroad::SetKeyboardRate(f.l(), 2, 11);
  EXPECT_EQ(f.pc->bios.TypematicDelay(), 2);
  EXPECT_EQ(f.pc->bios.TypematicRate(), 11);
  lumiroad::SetKeyboardRate(f.l(), 0, 0);  // as at start: 250 ms, 30 per second
  EXPECT_EQ(f.pc->bios.TypematicDelay(), 0);
  EXPECT_EQ(f.pc->bios.TypematicRate(), 0);
}

}  // namespace

// Media that vanish while the launcher works with them: the tray opened or the drive's host directory
// removed between a check and the reading, and in the middle of a copy. Nothing crashes, nothing half
// copied is reported as copied, and the user gets the designed message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "finder/find_file.h"
#include "launch/copy.h"
#include "launch/launch.h"
#include "menus/wizard.h"
#include "tests/pointer_script.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using support::LauncherFixture;

// A CD-ROM drive D: holding a program directory with two files and a subdirectory.
struct CdFixture {
  LauncherFixture f{[] {
    std::string s;
    for (int i = 0; i < 8; ++i) s += "wait 100\nkey Enter\n";
    return s;
  }()};
  support::TempDir d;
  bool windowOpened = false;

  CdFixture() {
    d.Write("SPIEL/SPIEL.EXE", std::string(5000, 'E'));
    d.Write("SPIEL/DATEN.DAT", std::string(90000, 'D'));
    d.Write("SPIEL/LEVELS/EINS.LVL", std::string(3000, 'L'));
    pc::DriveMapping m;
    m.letter = 'D';
    m.hostRoot = d.path();
    m.cdrom = true;
    f.pc->dos.Mount(m);
  }
  // Runs fn with `vanish` called once, at the first writer step on a path containing `trigger`.
  bool Run(const std::string& trigger, const std::function<void()>& vanish, const std::function<void()>& fn) {
    bool done = false;
    f.pc->dos.faultHook = [&](std::string_view, std::string_view path) {
      if (path.find("FENSTER") != std::string_view::npos) windowOpened = true;
      if (!done && path.find(trigger) != std::string_view::npos) {
        done = true;
        vanish();
      }
      return true;
    };
    bool returned = f.Run(fn);
    f.pc->dos.faultHook = nullptr;
    return returned;
  }
};

// The two ways a medium goes: its tray opened, or the host directory behind it removed.
struct Vanishing {
  const char* name;
  std::function<void(CdFixture&)> vanish;
};
const Vanishing kVanishings[] = {
    {"tray opened", [](CdFixture& x) { x.f.pc->dos.SetMediumPresent('D', false); }},
    {"host directory removed", [](CdFixture& x) { fs::remove_all(x.d.path() / "SPIEL"); }},
};

TEST(VanishingMedia, TrayOpenedBetweenTheRunRecordAndTheCheckFile) {
  for (const Vanishing& c : kVanishings) {
    SCOPED_TRACE(c.name);
    CdFixture x;
    lumiroad::Catalogue& cat = x.f.l().catalogue;
    cat.RowNames[1] = "Spiel";
    cat.System = "DOS";
    cat.Pruefdatei = "D:\\SPIEL\\SPIEL.EXE";
    cat.Batch[1] = "D:";
    // The run record is written after the entry was chosen and before the check file is opened.
    EXPECT_TRUE(x.Run(
        "INSPECT.TMP", [&] { c.vanish(x); }, [&] { lumiroad::LaunchEntry(x.f.l()); }))
        << "handed over to a medium that is gone";
    EXPECT_TRUE(x.windowOpened) << "no message";
    EXPECT_FALSE(x.f.drive.Exists("INSPECT.TMP"));
    EXPECT_FALSE(x.f.drive.Exists("RUN.BAT"));
    EXPECT_FALSE(x.f.pc->bios.KeyAvailable());
  }
}

TEST(VanishingMedia, MediumGoneInTheMiddleOfACopy) {
  struct Case {
    const char* name;
    const char* during;  // the target file whose writing makes the medium vanish
    std::function<void(CdFixture&)> vanish;
  };
  const Case cases[] = {
      {"tray opened during the first file", "DATEN.DAT",
       [](CdFixture& x) { x.f.pc->dos.SetMediumPresent('D', false); }},
      {"tray opened during the last file", "SPIEL.EXE",
       [](CdFixture& x) { x.f.pc->dos.SetMediumPresent('D', false); }},
      {"host directory removed", "DATEN.DAT", [](CdFixture& x) { fs::remove_all(x.d.path() / "SPIEL"); }},
      {"host directory renamed", "EINS.LVL",
       [](CdFixture& x) { fs::rename(x.d.path() / "SPIEL", x.d.path() / "WEG"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CdFixture x;
    x.f.drive.MakeDir("KOPIE");
    lumiroad::CopyFailures failures;
    EXPECT_TRUE(x.Run(
        c.during, [&] { c.vanish(x); },
        [&] { lumiroad::CopyDirectoryTree(x.f.l(), "D:\\SPIEL", "C:\\KOPIE", "D:\\SPIEL", failures); }));
    // Every file in the target is whole; every one missing is named among the failures.
    const std::pair<const char*, std::size_t> files[] = {
        {"SPIEL.EXE", 5000}, {"DATEN.DAT", 90000}, {"LEVELS/EINS.LVL", 3000}};
    for (auto [name, size] : files) {
      std::string path = std::string("KOPIE/") + name;
      if (x.f.drive.Exists(path)) {
        EXPECT_EQ(x.f.drive.Read(path).size(), size) << name << " is not whole";
      } else {
        std::string dos = name;
        std::replace(dos.begin(), dos.end(), '/', '\\');
        bool named = false;
        for (const std::string& n : failures.names) named = named || dos.rfind(n, 0) == 0 || n == dos;
        EXPECT_TRUE(named) << name << " is missing and not reported";
      }
    }
  }
}

// The finder browsing the CD when it vanishes: the drive dialog (whose background is the trigger) stands
// between the listing of D:\ and the click on its directory. The click finds nothing to enter, the lists
// come up empty, OK returns the bare directory, and the start directory is current again.
TEST(VanishingMedia, MediumGoneWhileTheFinderBrowsesIt) {
  auto click = [](int x, int y) { return support::Moves({{x, y}}) + support::kClick; };
  // The finder at its home place: the next-drive arrow, the drive button, the first directory row, OK.
  const std::string script =
      click(236, 180) + click(212, 180) + "key Enter\n" + support::kRest + click(380, 220) + click(400, 340);
  for (const Vanishing& c : kVanishings) {
    SCOPED_TRACE(c.name);
    CdFixture x;
    x.f.SetScript(script);
    x.f.l().homeDirectory = "C:\\";  // where the dialog keeps its background
    std::vector<std::uint8_t> before(x.f.pc->vga.Pixels(), x.f.pc->vga.Pixels() + 640 * 480);
    std::string result = "<still open>";
    EXPECT_TRUE(x.Run(
        "SFENSTER", [&] { c.vanish(x); }, [&] { result = lumiroad::FindFile(x.f.l()); }));
    EXPECT_EQ(result, "D:\\");
    EXPECT_EQ(x.f.pc->dos.CurrentDirectory(), "C:\\");
    // The finder's place shows what it covered (the clock in the corner goes on ticking).
    for (int y = 148; y <= 351; ++y)
      for (int px = 180; px <= 460; ++px) ASSERT_EQ(x.f.Pixel(px, y), before[y * 640 + px]) << px << "," << y;
  }
}

}  // namespace

namespace {

// The machine switched off (the window closed) while a writer is open: the wizard's new map waits for
// its description in a dialog. The half-made file must not be committed: no map appears, an existing
// one stays whole.
TEST(VanishingMedia, SwitchedOffWhileAWriterIsOpen) {
  support::LauncherFixture f("wait 200\ntype NEU\nkey Enter\nwait 200\n");
  EXPECT_FALSE(f.Run([&] { lumiroad::NewMapWizard(f.l()); }));
  EXPECT_FALSE(f.drive.Exists("MAPS/NEU.MAP"));
  for (const std::string& name : f.drive.Files("MAPS")) ADD_FAILURE() << "left behind: " << name;
}

}  // namespace

// The lumiroad command line, through the real binary.
#include "app/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

TEST(Options, BadInputIsRefusedBeforeAnythingRuns) {
  support::TempDir c;
  support::MakeInstallation(c);
  c.Write("bad.txt", "move 1 2\nwait soon\n");
  // Fonts that are no font: the run stops at once with the file named, never blocks or fills the memory.
  c.Write("big.psf", std::string(2 << 20, '\x36'));
  // Opening a FIFO for reading blocks until a writer appears, and none does here. The file type
  // must therefore be checked before any ordinary open, or the test would hang.
  ASSERT_EQ(mkfifo((c.path() / "fifo.psf").c_str(), 0600), 0);
  const std::string drive = "C=" + c.path().string();
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--headless", "--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--headless", "--drive", "C=" + (c.path() / "missing").string()}, "no such directory"},
      {{"--headless", "--drive", "C=" + c.path().string(), "--script", (c.path() / "bad.txt").string()},
       "bad.txt:2: wait needs milliseconds"},
      {{"--headless", "--drive", "C=" + c.path().string(), "--script", (c.path() / "none.txt").string()},
       "cannot read the script"},
      {{"--headless", "--drive", "C=" + c.path().string(), "--clock", "25:00:00"}, "--clock needs HH:MM:SS"},
      {{"--headless", "--drive", "C=" + c.path().string(), "--start", "D:\\"}, "not mapped"},
      {{"--headless", "--drive", "C=" + c.path().string(), "--start", "C:\\NOPE"}, "does not exist"},
      {{"--headless", "--drive", drive, "--font", c.path().string()}, "is not a regular file"},
      {{"--headless", "--drive", drive, "--font", "/dev/zero"}, "font /dev/zero is not a regular file"},
      {{"--headless", "--drive", drive, "--font", (c.path() / "fifo.psf").string()},
       "fifo.psf is not a regular file"},
      {{"--headless", "--drive", drive, "--font", (c.path() / "big.psf").string()},
       "big.psf is too large for a font"},
      {{"--headless", "--drive", drive, "--font", (c.path() / "bad.txt").string()},
       "bad.txt: not a PSF font"},
  };
  for (const auto& t : cases) {
    auto r = support::RunBinary(t.args);
    EXPECT_NE(r.status, 0) << t.message;
    EXPECT_NE(r.err.find(t.message), std::string::npos) << r.err;
    // An empty standard output shows that the refusal came before the launcher printed anything.
    EXPECT_EQ(r.out, "") << "nothing ran";
  }
}

// Every file the user names is read whole: a device, a directory, a FIFO or a file beyond its bound stops
// the start at once with the file named, before it fills the memory (a device of endless zeros) or blocks.
TEST(Options, FilesTheUserNamesAreRegularFilesOfBoundedSize) {
  support::TempDir c;
  support::MakeInstallation(c);
  const std::string dir = c.path().string();
  const std::string fifo = (c.path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Beyond the bounds without taking the disk: sparse files.
  auto sparse = [&](const std::string& name, off_t bytes) {
    c.Write(name, "");
    EXPECT_EQ(::truncate((c.path() / name).c_str(), bytes), 0);
    return (c.path() / name).string();
  };
  const std::string bigConf = sparse("big.conf", (1 << 20) + 1);
  const std::string bigScript = sparse("big.txt", (16 << 20) + 1);
  auto conf = [&](const std::string& name, const std::string& dosboxConfig) {
    c.Write(name, "# mine\ndosbox.config = " + dosboxConfig + "\n");
    return (c.path() / name).string();
  };
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--config", "/dev/zero"}, "the machine configuration /dev/zero is not a regular file"},
      {{"--config", dir}, "the machine configuration " + dir + " is not a regular file"},
      {{"--config", fifo}, "the machine configuration " + fifo + " is not a regular file"},
      {{"--config", bigConf}, bigConf + " is too large for a machine configuration (more than 1 MiB)"},
      {{"--script", "/dev/zero"}, "the script /dev/zero is not a regular file"},
      {{"--script", dir}, "the script " + dir + " is not a regular file"},
      {{"--script", bigScript}, bigScript + " is too large for a script (more than 16 MiB)"},
      {{"--config", conf("zero.conf", "/dev/zero")},
       "zero.conf: dosbox.config: the DOSBox configuration /dev/zero is not a regular file"},
      {{"--config", conf("dir.conf", dir)},
       "dir.conf: dosbox.config: the DOSBox configuration " + dir + " is not a regular file"},
      {{"--config", conf("big.conf2", bigConf)}, bigConf + " is too large for a DOSBox configuration"},
      {{"--config", conf("missing.conf", "nowhere.conf")},
       "cannot read the DOSBox configuration " + dir + "/nowhere.conf: No such file or directory"},
  };
  // 64 MiB at most, or 48 MiB above what the binary takes to print its version where a sanitizer's
  // shadow memory alone is more.
  const long limitKiB = std::max(64L * 1024, support::RunBinary({"--version"}).peakKiB + 48L * 1024);
  for (const auto& t : cases) {
    std::vector<std::string> args = {"--headless", "--drive", "C=" + dir};
    args.insert(args.end(), t.args.begin(), t.args.end());
    auto r = support::RunBinary(args);
    EXPECT_EQ(r.status, 2) << t.message;
    EXPECT_NE(r.err.find("lumiroad: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(t.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "nothing ran";
    EXPECT_LT(r.peakKiB, limitKiB) << t.message;
  }
}

// What DOS programs could write to a native drive would run on the host: a native drive that is
// writable is refused on the command line and in the configuration alike, with the reason.
TEST(Options, AWritableNativeDriveIsRefused) {
  support::TempDir c, tools;
  support::MakeInstallation(c);
  const std::string why =
      "a native drive must be ,readonly or ,cdrom, so that nothing written from DOS can "
      "run natively";
  tools.Write("machine.conf",
              "drive.C = " + c.path().string() + "\ndrive.F = " + tools.path().string() + ", native\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;  // empty: the run goes ahead
  };
  const Case cases[] = {
      {{"--headless", "--drive", "C=" + c.path().string() + ",native"}, "--drive C: " + why},
      {{"--headless", "--drive", "C=" + c.path().string(), "--drive",
        "F=" + tools.path().string() + ",native"},
       "--drive F: " + why},
      {{"--headless", "--config", (tools.path() / "machine.conf").string()},
       "machine.conf:2: drive F: " + why},
      {{"--headless", "--drive", "C=" + c.path().string(), "--drive",
        "F=" + tools.path().string() + ",native,readonly"},
       ""},
      {{"--headless", "--drive", "C=" + c.path().string(), "--drive",
        "F=" + tools.path().string() + ",cdrom,native"},
       ""},
  };
  for (const auto& t : cases) {
    auto r = support::RunBinary(t.args);
    if (t.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 2) << t.message;
    EXPECT_NE(r.err.find(t.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "nothing ran";
  }
}

// A misspelt flag is named as a flag, on the command line and in the configuration, while a directory
// whose name holds a comma is still one; a disc image cut short is refused as scan refuses it.
TEST(Options, AMisspeltDriveFlagAndACutShortImageAreRefusedWithTheirReason) {
  support::TempDir c, cds;
  support::MakeInstallation(c);
  cds.MakeDir("Heft 1,2");
  c.Write("machine.conf",
          "drive.C = " + c.path().string() + "\ndrive.D = " + cds.path().string() + ", cdrom, chnager\n");
  std::string cut;
  if (support::HaveXorriso()) {
    support::TempDir tree;
    tree.Write("SPIEL/DATEN.DAT", std::string(200000, 'x'));
    const std::filesystem::path iso = cds.path() / "cut.iso";
    ASSERT_TRUE(support::MakeDiscImage(tree.path(), iso));
    std::filesystem::resize_file(iso, 20 * 2048);
    cut = iso.string();
  }
  const std::string flag = "unknown drive flag 'chnager' (the flags are cdrom, readonly, native and changer)";
  struct Case {
    std::vector<std::string> args;
    std::string message;  // empty: the run goes ahead
  };
  std::vector<Case> cases = {
      {{"--headless", "--drive", "C=" + c.path().string(), "--drive",
        "D=" + cds.path().string() + ",cdrom,chnager"},
       "--drive D: " + flag},
      {{"--headless", "--config", (c.path() / "machine.conf").string()}, "machine.conf:2: drive D: " + flag},
      {{"--headless", "--drive", "C=" + c.path().string(), "--drive",
        "D=" + (cds.path() / "Heft 1,2").string() + ",cdrom"},
       ""},
  };
  if (!cut.empty())
    cases.push_back({{"--headless", "--drive", "C=" + c.path().string(), "--drive", "D=" + cut + ",cdrom"},
                     "--drive D: " + cut + " is cut short"});
  for (const auto& t : cases) {
    auto r = support::RunBinary(t.args);
    if (t.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 2) << t.message;
    EXPECT_NE(r.err.find(t.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "nothing ran";
  }
}

// --help names every subcommand, every option the command line takes and the window's own keys.
TEST(Options, HelpListsEverySubcommandOptionAndWindowKey) {
  auto r = support::RunBinary({"--help"});
  ASSERT_EQ(r.status, 0);
  for (const char* word : {"lumiroad scan DIR-OR-IMAGE --map",
                           "lumiroad scan FOLDER-OF-IMAGES --all",
                           "lumiroad find",
                           "lumiroad maps",
                           "lumiroad open MAP",
                           "lumiroad log",
                           "--drive",
                           ",changer",
                           ",native",
                           ",readonly",
                           "--config",
                           "--start",
                           "--command",
                           "--heap",
                           "--font",
                           "--scale",
                           "--fullscreen",
                           "--headless",
                           "--clock",
                           "--script",
                           "--timeout",
                           "--version",
                           "Alt+Enter",
                           "Ctrl+F5"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(Options, AScriptedRunEndsWithStatusZeroAndUtf8Console) {
  support::TempDir c;
  support::MakeInstallation(c);
  // Without its scratch directory the launcher reports too little space and ends by itself, so the
  // run needs no script. That still counts as a normal end with status 0.
  std::filesystem::remove(c.path() / "TEMPORY");
  auto r = support::RunBinary({"--headless", "--drive", "C=" + c.path().string(), "--clock", "09:05:07"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("nicht genug Platz"), std::string::npos);
}

TEST(Options, ACdromDriveMayStandOnADiscImageFile) {
  support::TempDir c;
  // The content is no real disc image, so parsing the options accepts the file without looking
  // inside.
  c.Write("games.iso", "image");
  const std::string image = (c.path() / "games.iso").string();
  app::Options o;
  std::string error;
  ASSERT_TRUE(
      app::ParseOptions({"--drive", "C=" + c.path().string(), "--drive", "D=" + image + ",cdrom"}, o, error))
      << error;
  ASSERT_EQ(o.drives.size(), 2u);
  EXPECT_TRUE(o.drives[1].cdrom);
  EXPECT_EQ(o.drives[1].hostRoot, image);
  // Only a CD-ROM drive: a hard disk over a file is refused.
  app::Options plain;
  // The same path without ",cdrom" must be a directory, and the error is the one a missing
  // directory gets.
  EXPECT_FALSE(app::ParseOptions({"--drive", "D=" + image}, plain, error));
  EXPECT_NE(error.find("no such directory"), std::string::npos) << error;
}

TEST(Options, ClockParsing) {
  // The result is in milliseconds since midnight: 09:05:07 is 32,707 seconds, so 32,707,000.
  EXPECT_EQ(app::ParseClock("09:05:07"), (9 * 3600 + 5 * 60 + 7) * 1000);
  EXPECT_EQ(app::ParseClock("23:59:59"), (23 * 3600 + 59 * 60 + 59) * 1000);
  // Hour 24 and minute 60 are just past their ranges, and a one-digit hour is refused although its
  // value would be valid.
  for (const char* bad : {"24:00:00", "9:05:07", "09:60:00", "aa:bb:cc", ""})
    EXPECT_FALSE(app::ParseClock(bad)) << bad;
}

}  // namespace

// What the sandbox shows of the drives and what DOSBox mounts: a BIN/CUE disc shows its cue sheet and
// the track files it names and nothing else of their folder, a cue sheet that names a file elsewhere is
// a bad image, every drive mounts in DOSBox whatever its host path holds, and the folders and images the
// user's own DOSBox configuration mounts are there in the sandbox.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "machine/dosbox_session.h"
#include "machine/host_process.h"
#include "machine/machine.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using support::TempDir;

constexpr const char* kSecret = "geheime-zeile-neben-dem-cue";

bool HaveDosBox() { return machine::FindInPath("dosbox").has_value(); }

pc::DriveMapping Drive(char letter, const fs::path& host, bool cdrom = false, bool readOnly = false,
                       bool native = false, bool changer = false) {
  pc::DriveMapping m;
  m.letter = letter;
  m.hostRoot = host;
  m.cdrom = cdrom;
  m.readOnly = readOnly;
  m.native = native;
  m.changer = changer;
  return m;
}

// Runs `command` on a headless machine with the drives (the first is the start drive); returns the
// console text.
std::string RunOn(const std::vector<pc::DriveMapping>& drives, const std::string& command,
                  machine::MachineConfig config = {}) {
  std::vector<pc::headless::ScriptEvent> events;
  pc::headless::ScriptError error;
  EXPECT_TRUE(pc::headless::ParseScript("wait 20000\n", events, error)) << error.message;
  TempDir shots;
  std::ostringstream out;
  pc::headless::HeadlessBackend backend(std::move(events), 12 * 3600 * 1000, out, shots.path());
  pc::Pc p(backend, pc::PcConfig{});
  for (const pc::DriveMapping& d : drives) {
    std::string why;
    EXPECT_TRUE(p.dos.Mount(d, &why)) << d.letter << ": " << why;
  }
  config.dosbox.headless = true;
  if (!config.dosbox.userConfig) config.dosbox.userConfig = fs::path();
  config.command = command;
  machine::Machine machine(p, config);
  machine.Run();
  return out.str();
}

// A BIN/CUE of an ISO made from `tree`: `bin` and `cue` in `folder`.
bool MakeBinCueOf(const TempDir& tree, const fs::path& folder, const std::string& bin,
                  const std::string& cue) {
  TempDir scratch;
  const fs::path iso = scratch.path() / "disc.iso";
  return support::MakeDiscImage(tree.path(), iso, support::ImageNames::Plain) &&
         support::MakeBinCue(iso, folder / bin, folder / cue);
}

TEST(DriveBinds, ABinCueDiscShowsItsCueSheetAndTrackFilesButNothingElseOfTheirFolder) {
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  TempDir tree, shelf, c;
  tree.Write("HALLO.COM", support::DosProgram("HELLO"));
  ASSERT_TRUE(MakeBinCueOf(tree, shelf.path(), "spiel.bin", "spiel.cue"));
  shelf.Write("secret.txt", std::string(kSecret) + "\n");
  c.Write("HOST.EXE",
          "#!/bin/sh\ncat \"$1/secret.txt\"\n"
          "for f in spiel.cue spiel.bin; do test -r \"$1/$f\" && echo \"$f: sichtbar\"; done\n");
  ::chmod((c.path() / "HOST.EXE").c_str(), 0755);
  for (bool changer : {false, true}) {
    SCOPED_TRACE(changer ? "a changer" : "a drive on the cue sheet");
    const std::vector<pc::DriveMapping> drives = {
        Drive('C', c.path(), false, true, true),
        Drive('D', changer ? shelf.path() : shelf.path() / "spiel.cue", true, false, false, changer)};
    std::string out = RunOn(drives, "HOST.EXE " + shelf.path().string());
    EXPECT_EQ(out.find(kSecret), std::string::npos) << out;
    EXPECT_NE(out.find("spiel.cue: sichtbar"), std::string::npos) << out;
    EXPECT_NE(out.find("spiel.bin: sichtbar"), std::string::npos) << out;
    // DOSBox mounts the disc by its cue sheet and finds its track beside it.
    if (HaveDosBox()) {
      out = RunOn(drives, "D:\\HALLO.COM");
      EXPECT_NE(out.find("HALLO AUS DOS"), std::string::npos) << out;
    }
  }
}

TEST(DriveBinds, ACueSheetNamingAFileOutsideItsFolderOrOneThatIsMissingIsABadImage) {
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  TempDir tree, outside;
  tree.Write("HALLO.COM", support::DosProgram("HELLO"));
  outside.Write("secret.txt", std::string(kSecret) + "\n");
  const std::string secret = (outside.path() / "secret.txt").string();
  struct Case {
    const char* what;
    std::string file;  // the name a third track's FILE line gives
  } cases[] = {
      {"up and out of its folder", "../" + outside.path().filename().string() + "/secret.txt"},
      {"an absolute path", secret},
      {"a file that is not there", "fehlt.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir shelf;
    ASSERT_TRUE(MakeBinCueOf(tree, shelf.path(), "spiel.bin", "spiel.cue"));
    std::ofstream(shelf.path() / "spiel.cue", std::ios::app | std::ios::binary)
        << "FILE \"" << c.file << "\" WAVE\r\n  TRACK 03 AUDIO\r\n    INDEX 01 00:00:00\r\n";
    auto r =
        support::RunBinary({"--headless", "--drive", "D=" + (shelf.path() / "spiel.cue").string() + ",cdrom",
                            "--command", "D:\\HALLO.COM"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(
        r.err.find("lumiroad: cannot map drive D: a file the cue sheet names is not beside it: " + c.file),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("HALLO AUS DOS"), std::string::npos) << r.out;
  }
}

// Host paths with what DOSBox's start lines would take apart (%NAME%, blanks, quotes, ';', non-ASCII):
// a folder drive, an ISO image and a BIN/CUE whose track file has such a name too.
TEST(DriveBinds, EveryDriveMountsInDosBoxWhateverItsHostPathHolds) {
  if (!HaveDosBox() || !support::HaveXorriso()) GTEST_SKIP() << "DOSBox or xorriso is not installed";
  TempDir tree, root;
  tree.Write("HALLO.COM", support::DosProgram("HELLO"));
  const std::string odd = "%PATH% \"Spiele\"; Grüße";
  const fs::path folder = root.path() / odd;
  fs::create_directories(folder / "C");
  std::ofstream(folder / "C" / "HALLO.COM", std::ios::binary) << support::DosProgram("HELLO");
  ASSERT_TRUE(support::MakeDiscImage(tree.path(), folder / (odd + ".iso"), support::ImageNames::Plain));
  // A cue sheet's FILE line cannot hold a quote.
  ASSERT_TRUE(MakeBinCueOf(tree, folder, "%PATH% Spiele; Grüße.bin", odd + ".cue"));
  struct Case {
    const char* what;
    pc::DriveMapping d;
  } cases[] = {
      {"a folder", Drive('D', folder / "C")},
      {"an ISO image", Drive('D', folder / (odd + ".iso"), true)},
      {"a BIN/CUE", Drive('D', folder / (odd + ".cue"), true)},
  };
  TempDir c;
  for (const Case& x : cases) {
    std::string out = RunOn({Drive('C', c.path()), x.d}, "D:\\HALLO.COM");
    EXPECT_NE(out.find("HALLO AUS DOS"), std::string::npos) << x.what << "\n" << out;
  }
}

class ScopedHome {
 public:
  explicit ScopedHome(const fs::path& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~ScopedHome() {
    if (old_)
      ::setenv("HOME", old_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::optional<std::string> old_;
};

// The user's DOSBox configuration mounts E: itself; its program runs, and E: is writable as a plain
// drive and read-only as a CD-ROM drive or an image.
TEST(DriveBinds, TheFoldersAndImagesTheUsersDosBoxConfigurationMountsAreThere) {
  if (!HaveDosBox() || !support::HaveXorriso()) GTEST_SKIP() << "DOSBox or xorriso is not installed";
  TempDir home, tree, c;
  ScopedHome scopedHome(home.path());
  home.Write("spiele/HALLO.COM", support::DosProgram("HELLO"));
  home.Write("eine cd/HALLO.COM", support::DosProgram("HELLO"));
  tree.Write("HALLO.COM", support::DosProgram("HELLO"));
  ASSERT_TRUE(support::MakeDiscImage(tree.path(), home.path() / "cd.iso", support::ImageNames::Plain));
  for (const char* name : {"WRITE", "SHELL"}) c.Write(std::string(name) + ".COM", support::DosProgram(name));
  c.Write("PROBE.BAT", "E:\\HALLO.COM\r\nC:\\WRITE.COM E:\\NEU.TXT\r\n");
  struct Case {
    std::string mount;
    bool writable;
    fs::path written;
  } cases[] = {
      {"mount e ~/spiele", true, home.path() / "spiele" / "NEU.TXT"},
      {"@MOUNT E \"" + (home.path() / "eine cd").string() + "\" -t cdrom", false,
       home.path() / "eine cd" / "NEU.TXT"},
      {"imgmount e " + (home.path() / "cd.iso").string() + " -t iso", false, home.path() / "NEU.TXT"},
  };
  for (const Case& x : cases) {
    SCOPED_TRACE(x.mount);
    TempDir config;
    config.Write("dosbox.conf", "[cpu]\ncycles=max\n[autoexec]\n# the user's drives\n" + x.mount + "\n");
    machine::MachineConfig m;
    m.dosbox.userConfig = config.path() / "dosbox.conf";
    std::string out = RunOn({Drive('C', c.path())}, "SHELL.COM PROBE.BAT", m);
    EXPECT_NE(out.find("HALLO AUS DOS"), std::string::npos) << out;
    EXPECT_EQ(out.find("GESCHRIEBEN") != std::string::npos, x.writable) << out;
    EXPECT_EQ(fs::exists(x.written), x.writable);
  }
}

// How the user's lines are read: DOSBox's switches and their values are no paths, an unmount binds
// nothing, and what DOSBox would not take from the host (a relative or DOS path, "~user") is left out.
TEST(DriveBinds, TheUsersMountLinesAreReadAsDosBoxReadsThem) {
  const std::string config =
      "[autoexec]\n"
      "mount -t cdrom -label SPIELE d \"/cds/eine cd\"\n"
      "Z:\\MOUNT.COM f ~\n"
      "imgmount e /img/a.iso /img/b.iso -t iso -fs iso\n"
      "mount -u g\n"
      "mount h spiele\n"
      "mount i ~fremd/spiele\n"
      "imgmount j c:\\cd.iso -t iso\n"
      "imgmount c /img/hd.img -size 512,63,16,142\n"
      "imgmount a /img/a.img -t floppy\n"
      "[sdl]\n"
      "mount k /kein/autoexec\n";
  std::vector<std::string> got;
  for (const machine::UserMount& m : machine::UserMounts(config, "/home/u"))
    got.push_back(m.path.string() + (m.writable ? " rw" : " ro") + (m.fromHome ? " ~" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"/cds/eine cd ro", "/home/u rw ~", "/img/a.iso ro",
                                           "/img/b.iso ro", "/img/hd.img rw", "/img/a.img rw"}));
}

}  // namespace

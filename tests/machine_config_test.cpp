// The machine configuration file, the command line over it, and the built-in drives.
#include "app/machine_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/options.h"
#include "app/run.h"
#include "machine/host_process.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

// Checks how configuration text and command-line arguments end up in app::Options, and how the
// built-in drives are copied from a template into a data directory. The parsing tests call
// app::ParseMachineConfig or app::ParseOptions directly and look at the filled options or the
// error text. The copying tests call app::PrepareBuiltInDrives on temporary directories, and the
// remaining ones run the whole binary and judge its exit status, its output and the files it
// leaves. ScopedEnv points the XDG variables at temporary directories, so it has to be alive
// before the code that reads them runs. Find returns null for an absent letter, so callers first
// make sure the parse succeeded.
const pc::DriveMapping* Find(const app::Options& o, char letter) {
  for (const auto& d : o.drives)
    if (d.letter == letter) return &d;
  return nullptr;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into a string at once, because the pointer from getenv may no longer
    // be valid after setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    // The last argument makes setenv replace a value that is already there; with 0 an inherited
    // XDG_DATA_HOME would win and the tests would work in the real data directory.
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that was set but empty is put back as empty; only one that did not exist before
    // is unset.
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(MachineConfig, ReadsEveryKeyWithCommentsAndRelativeDrives) {
  support::TempDir dir;
  dir.MakeDir("c");
  dir.MakeDir("cd rom");
  // The lines vary the spelling on purpose: leading blanks, a lower-case drive letter, a blank
  // before the comma or none, one CRLF ending, and a capital in Prompt.
  std::string text =
      "# the machine\n"
      "\n"
      "  drive.C = c\n"
      "drive.d = " +
      (dir.path() / "cd rom").string() +
      " , cdrom\n"
      "drive.E = c,readonly\r\n"
      "drive.F = c, readonly, native\n"
      "start = C:\\\n"
      "command = LUMIROAD.EXE -X\n"
      "heap = 300000\n"
      "font = fonts/my.psf\n"
      "window.scale = 3\n"
      "window.fullscreen = yes\n"
      "dosbox.program = bin/dosbox\n"
      "dosbox.config = ~/dosbox.conf\n"
      "dosbox.autoexec = SET BLASTER=A220 I5 D1\n"
      "dosbox.autoexec = LH MOUSE\n"
      "sandbox.optional = true\n"
      "launcher.exit = Prompt\n";
  app::Options o;
  std::string error;
  // ASSERT rather than EXPECT, since the lines below dereference what Find returns without a
  // check.
  ASSERT_TRUE(app::ParseMachineConfig(text, dir.path(), o, error)) << error;
  ASSERT_EQ(o.drives.size(), 4u);
  // A relative directory is resolved against the directory passed to the parser, so c becomes
  // dir/c and not a path below the working directory.
  EXPECT_EQ(fs::path(Find(o, 'C')->hostRoot), dir.path() / "c");
  EXPECT_FALSE(Find(o, 'C')->cdrom);
  // The file says drive.d, yet the mapping is found under D: letters are stored in upper case.
  EXPECT_TRUE(Find(o, 'D')->cdrom);
  // An absolute path is kept as given. The blank inside "cd rom" survives, while the one before
  // the comma is dropped.
  EXPECT_EQ(fs::path(Find(o, 'D')->hostRoot), dir.path() / "cd rom");
  EXPECT_TRUE(Find(o, 'E')->readOnly);
  // Options do not imply each other in this direction: readonly alone leaves native off.
  EXPECT_FALSE(Find(o, 'E')->native);
  EXPECT_TRUE(Find(o, 'F')->native);
  EXPECT_TRUE(Find(o, 'F')->readOnly);
  EXPECT_TRUE(o.sandboxOptional);
  EXPECT_EQ(o.startDirectory, "C:\\");
  EXPECT_EQ(o.command, "LUMIROAD.EXE -X");
  EXPECT_EQ(o.heapBytes, 300000u);
  EXPECT_EQ(fs::path(o.fontPath), dir.path() / "fonts/my.psf");
  EXPECT_EQ(o.windowScale, 3);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_EQ(fs::path(o.dosboxProgram), dir.path() / "bin/dosbox");
  // A leading ~ stands for the home directory, so this test needs HOME to be set.
  EXPECT_EQ(o.dosboxConfig, (fs::path(std::getenv("HOME")) / "dosbox.conf").string());
  // This key may be repeated and its values collect in file order. Only the first equals sign
  // splits a line, so the one in BLASTER=A220 stays in the value.
  EXPECT_EQ(o.dosboxAutoexec, (std::vector<std::string>{"SET BLASTER=A220 I5 D1", "LH MOUSE"}));
  EXPECT_FALSE(o.closeAfterLauncher);

  // The second text is parsed into the same options, so each value has to replace what the first
  // one stored, such as scale 3 giving way to auto, which is held as 0.
  ASSERT_TRUE(app::ParseMachineConfig(
      "window.scale = auto\nwindow.fullscreen = false\ndosbox.program = dosbox-x\ndosbox.config = none\n",
      dir.path(), o, error));
  EXPECT_EQ(o.windowScale, 0);
  EXPECT_FALSE(o.fullscreen);
  // A bare program name is left alone, whereas bin/dosbox above, which has a slash, was joined to
  // the configuration's directory.
  EXPECT_EQ(o.dosboxProgram, "dosbox-x");
  EXPECT_EQ(o.dosboxConfig, "");
}

// The Wine keys, what they give the machine (with the data and cache directories of the desktop), and
// their bad values.
TEST(MachineConfig, TheWineKeysReachTheMachinesWineSettings) {
  // Three separate directories, so that a path built from the wrong base shows up in the
  // comparison.
  support::TempDir dir, data, cache;
  ScopedEnv dataHome("XDG_DATA_HOME", data.path().string());
  ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
  app::Options o;
  std::string error;
  // Taken from untouched options, so these are the values a machine gets when the file has no Wine
  // keys.
  machine::WineSettings defaults = app::WineSettingsOf(o);
  EXPECT_EQ(defaults.program, "wine");
  EXPECT_EQ(defaults.desktopWidth, 640);
  EXPECT_EQ(defaults.desktopHeight, 480);
  // The shift is done in 64 bits because 8 << 30 is 8589934592, more than a 32-bit int holds.
  EXPECT_EQ(defaults.discCacheBytes, std::uint64_t{8} << 30);
  EXPECT_FALSE(defaults.headless);
  EXPECT_EQ(defaults.dataDirectory, data.path() / "lumiroad" / "wine");
  EXPECT_EQ(defaults.discCache, cache.path() / "lumiroad" / "discs");

  // The size is accepted with a capital X too, and 512M counts in powers of two: 512 << 20 is
  // 536870912 bytes.
  ASSERT_TRUE(app::ParseMachineConfig(
      "wine.program = bin/wine\nwine.desktop = 800X600\nwine.disc_cache = 512M\n", dir.path(), o, error))
      << error;
  // Set directly because it is not a key of this text; it shows that WineSettingsOf carries the
  // flag over.
  o.headless = true;
  machine::WineSettings wine = app::WineSettingsOf(o);
  EXPECT_EQ(fs::path(wine.program), dir.path() / "bin/wine");
  EXPECT_EQ(wine.desktopWidth, 800);
  EXPECT_EQ(wine.desktopHeight, 600);
  EXPECT_EQ(wine.discCacheBytes, std::uint64_t{512} << 20);
  EXPECT_TRUE(wine.headless);
  // A number without a suffix is in bytes, and the suffix may be in either case: 64k is 65536.
  for (auto [text, bytes] :
       {std::pair{"100000", std::uint64_t{100000}}, std::pair{"64k", std::uint64_t{64} << 10},
        std::pair{"2G", std::uint64_t{2} << 30}}) {
    // Fresh options for each size, so a value left from the round before cannot pass for this one.
    app::Options sized;
    ASSERT_TRUE(app::ParseMachineConfig(std::string("wine.disc_cache = ") + text, dir.path(), sized, error))
        << text;
    EXPECT_EQ(sized.wineDiscCacheBytes, bytes) << text;
  }

  // Each text breaks one rule: 0x480 has a zero width, 640x480x8 a part too many, T is no known
  // suffix, and 99999999999G is about 1.07e20 bytes, beyond the 1.8e19 that 64 bits can hold.
  const std::pair<const char*, const char*> bad[] = {
      {"wine.program =\n", "1: wine.program needs a program"},
      {"wine.desktop = 640\n", "1: wine.desktop needs a size"},
      {"wine.desktop = 0x480\n", "1: wine.desktop needs a size"},
      {"wine.desktop = 640x480x8\n", "1: wine.desktop needs a size"},
      {"wine.disc_cache = viel\n", "1: wine.disc_cache needs a size"},
      {"wine.disc_cache = 0G\n", "1: wine.disc_cache needs a size"},
      {"wine.disc_cache = 8T\n", "1: wine.disc_cache needs a size"},
      {"wine.disc_cache = 99999999999G\n", "1: wine.disc_cache needs a size"},
  };
  for (const auto& [text, message] : bad) {
    app::Options refused;
    EXPECT_FALSE(app::ParseMachineConfig(text, dir.path(), refused, error)) << text;
    // Searched for as a part of the error, so the parser is free to put other text around it.
    EXPECT_NE(error.find(message), std::string::npos) << text << " gave: " << error;
  }
}

TEST(MachineConfig, BadLinesAreRefusedWithTheirLineNumber) {
  support::TempDir dir;
  // Must exist, or the case that sets drive C twice would already fail on its first line with a
  // missing directory.
  dir.MakeDir("c");
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"# ok\ncolour = red\n", "2: unknown key 'colour'"},
      {"start C:\\\n", "1: expected 'key = value'"},
      {"= 3\n", "1: a line without a key"},
      {"drive.CC = c\n", "1: a drive is one letter"},
      {"drive.1 = c\n", "1: a drive is one letter"},
      {"drive.C = missing\n", "1: drive C: no such directory"},
      {"drive.C =\n", "1: drive C: needs a directory"},
      {"drive.C = c\ndrive.c = c\n", "2: 'drive.c' is set twice"},
      {"start = TEMPORY\n", "1: start needs a full DOS path"},
      {"heap = lots\n", "1: heap needs a number"},
      {"heap = 700000\n", "1: heap needs a number"},
      {"window.scale = 0\n", "1: window.scale needs auto or a whole number"},
      {"window.scale = 2x\n", "1: window.scale needs auto or a whole number"},
      {"window.fullscreen = maybe\n", "1: window.fullscreen needs true or false"},
      {"command =\n", "1: command needs a command line"},
      {"dosbox.program =\n", "1: dosbox.program needs a program"},
      {"dosbox.config =\n", "1: dosbox.config needs a file, or none"},
      {"dosbox.config = none\ndosbox.config = none\n", "2: 'dosbox.config' is set twice"},
      {"sandbox.optional = sometimes\n", "1: sandbox.optional needs true or false"},
      {"launcher.exit = quit\n", "1: launcher.exit needs close or prompt"},
  };
  for (const auto& c : cases) {
    app::Options o;
    std::string error;
    EXPECT_FALSE(app::ParseMachineConfig(c.text, dir.path(), o, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(MachineConfig, CommandLineOverridesTheFile) {
  support::TempDir dir;
  dir.MakeDir("a");
  dir.MakeDir("b");
  dir.MakeDir("d");
  app::Options o;
  std::string error;
  // The file has to be parsed first, since the command line then works on the options it filled.
  ASSERT_TRUE(app::ParseMachineConfig("drive.C = a\ndrive.D = d, cdrom\nwindow.scale = 2\nstart = D:\\\n",
                                      dir.path(), o, error));
  ASSERT_TRUE(app::ParseOptions({"--drive", "C=" + (dir.path() / "b").string(), "--scale", "3"}, o, error))
      << error;
  // Still two drives: the C: of the command line took the place of the file's C: instead of being
  // added beside it.
  ASSERT_EQ(o.drives.size(), 2u);
  EXPECT_EQ(fs::path(Find(o, 'C')->hostRoot), dir.path() / "b");
  EXPECT_TRUE(Find(o, 'D')->cdrom) << "a drive the command line leaves alone stays";
  EXPECT_EQ(o.windowScale, 3);
  EXPECT_EQ(o.startDirectory, "D:\\");
  // The same letter twice on the command line itself is still refused.
  EXPECT_FALSE(app::ParseOptions(
      {"--drive", "C=" + (dir.path() / "a").string(), "--drive", "c=" + (dir.path() / "b").string()}, o,
      error));
  // C and c are one letter. Replacing the file's C: is allowed, but two mappings within one
  // argument list are an error.
  EXPECT_NE(error.find("mapped twice"), std::string::npos);
}

TEST(BuiltInDrives, TemplateIsCopiedOnceAndTheCopyIsTheUsers) {
  support::TempDir templ, data;
  templ.Write("C/LUMIROAD.EXE", "x");
  templ.Write("C/MAPS/DEMO.MAP", "map");
  // The file is there only to make the otherwise empty directory exist; the copy must contain that
  // directory too.
  templ.Write("C/TEMPORY/.keep", "");
  templ.Write("D/GAME/GO.BAT", "bat");
  templ.Write("L/LC/LC.EXE", "#!/bin/sh\n");
  // Gives the template's program the run bit that the copy is checked for below.
  fs::permissions(templ.path() / "L/LC/LC.EXE", fs::perms::owner_all);
  fs::permissions(templ.path() / "C/MAPS/DEMO.MAP", fs::perms::owner_read);
  // The directory is read-only as well. A copy that took over this mode before filling the
  // directory could not create DEMO.MAP in it, and the user could not add maps later.
  fs::permissions(templ.path() / "C/MAPS", fs::perms::owner_read | fs::perms::owner_exec);
  // A copy that was cut off last time is thrown away, not taken for the drive.
  data.Write("lumiroad/.C.copying/LUMIROAD.EXE", "half");

  std::vector<pc::DriveMapping> drives;
  std::string error;
  fs::path root = data.path() / "lumiroad";
  ASSERT_TRUE(app::PrepareBuiltInDrives(templ.path(), root, drives, error)) << error;
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(fs::path(drives[0].hostRoot), root / "C");
  EXPECT_FALSE(drives[0].cdrom || drives[0].readOnly || drives[0].native) << "the writable installation";
  EXPECT_EQ(drives[1].letter, 'D');
  EXPECT_TRUE(drives[1].cdrom);
  EXPECT_FALSE(drives[1].native);
  // The demo's host programs run from a drive of their own that DOS cannot write to.
  EXPECT_EQ(drives[2].letter, 'L');
  EXPECT_EQ(fs::path(drives[2].hostRoot), root / "L");
  EXPECT_TRUE(drives[2].native && drives[2].readOnly);
  EXPECT_TRUE(machine::IsHostExecutable(root / "L/LC/LC.EXE")) << "the copy keeps its run bit";
  EXPECT_EQ(data.Read("lumiroad/C/MAPS/DEMO.MAP"), "map");
  EXPECT_TRUE(data.Exists("lumiroad/C/TEMPORY"));
  EXPECT_EQ(data.Read("lumiroad/D/GAME/GO.BAT"), "bat");
  EXPECT_FALSE(data.Exists("lumiroad/.C.copying"));
  auto perms = fs::status(root / "C/MAPS/DEMO.MAP").permissions();
  EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none) << "the user's copy is writable";

  // The next run uses the copy as it is now.
  data.Write("lumiroad/C/MAPS/DEMO.MAP", "edited");
  drives.clear();
  ASSERT_TRUE(app::PrepareBuiltInDrives(templ.path(), root, drives, error)) << error;
  EXPECT_EQ(data.Read("lumiroad/C/MAPS/DEMO.MAP"), "edited");

  // A template without any drive directories is reported as an error instead of giving an empty
  // list.
  support::TempDir empty;
  drives.clear();
  EXPECT_FALSE(app::PrepareBuiltInDrives(empty.path(), empty.path() / "data", drives, error));
  EXPECT_NE(error.find("not installed"), std::string::npos);
  // The write bit comes back because files cannot be removed from a directory without it, and the
  // temporary directory has to be cleared away.
  fs::permissions(templ.path() / "C/MAPS", fs::perms::owner_all);
}

// A copy of C: made from an earlier template holds the file manager's stand-in, which DOS would find
// before the one on L:: as it was shipped it goes; the user's own LC.EXE stays.
TEST(BuiltInDrives, AnEarlierCopyOfCGivesUpTheShippedFileManager) {
  support::TempDir templ, data;
  for (const char* d : {"C/LUMIROAD.EXE", "D/GO.BAT"}) templ.Write(d, "x");
  templ.Write("L/LC/LC.EXE", "#!/bin/sh\necho LC\n");
  // Both rounds share one data directory. The file written first makes C exist, so it is taken as
  // an earlier copy; the first round uses the very text of the template's L: file, the second a
  // different one.
  for (bool own : {false, true}) {
    SCOPED_TRACE(own);
    data.Write("lumiroad/C/LC/LC.EXE", own ? "#!/bin/sh\necho mein LC\n" : "#!/bin/sh\necho LC\n");
    std::vector<pc::DriveMapping> drives;
    std::string error;
    ASSERT_TRUE(app::PrepareBuiltInDrives(templ.path(), data.path() / "lumiroad", drives, error)) << error;
    EXPECT_EQ(data.Exists("lumiroad/C/LC/LC.EXE"), own);
    // Only the file goes. The directory stays, because the hand-over to the file manager makes
    // C:\LC the current directory.
    EXPECT_TRUE(data.Exists("lumiroad/C/LC"));
    EXPECT_TRUE(data.Exists("lumiroad/L/LC/LC.EXE"));
  }
}

// A copy of C: made from an earlier template holds a line of text as C:\COMMAND.COM, which DOSBox would
// run as a program: as it was shipped it gets the template's program; a COMMAND.COM of the user's stays.
TEST(BuiltInDrives, AnEarlierCopyOfCGetsTheTemplatesShell) {
  support::TempDir templ, data;
  for (const char* d : {"C/LUMIROAD.EXE", "D/GO.BAT", "L/LC/LC.EXE"}) templ.Write(d, "x");
  templ.Write("C/COMMAND.COM", "\xBC\x92\x02 program");
  const std::string earlier = "Lumiroad PC: der Befehlsinterpreter C:\\COMMAND.COM\r\n";
  // The exact earlier text, the same text with one character more, and something wholly different:
  // only the first may be replaced, so a near match counts as the user's own.
  for (const std::string& mine : {earlier, earlier + "x", std::string("\xEB\xFE")}) {
    SCOPED_TRACE(mine);
    data.Write("lumiroad/C/COMMAND.COM", mine);
    std::vector<pc::DriveMapping> drives;
    std::string error;
    ASSERT_TRUE(app::PrepareBuiltInDrives(templ.path(), data.path() / "lumiroad", drives, error)) << error;
    EXPECT_EQ(data.Read("lumiroad/C/COMMAND.COM"), mine == earlier ? "\xBC\x92\x02 program" : mine);
    // The existing copy is not topped up with the template's LUMIROAD.EXE, and no temporary file
    // is left beside the shell.
    EXPECT_EQ(data.Files("lumiroad/C"), (std::vector<std::string>{"COMMAND.COM"}));
  }
}

TEST(BuiltInDrives, AHeadlessRunWithoutDrivesBootsTheBuiltInOnes) {
  support::TempDir data;
  // Sends the drive copies of the started binary into the temporary directory, where the checks
  // below look for them.
  ScopedEnv env("XDG_DATA_HOME", data.path().string());
  auto r = support::RunBinary({"--headless"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("C:\\>LUMIROAD.EXE"), std::string::npos) << r.out;
  EXPECT_TRUE(data.Exists("lumiroad/C/LUMIROAD.INI"));
  EXPECT_TRUE(data.Exists("lumiroad/D/STERNE/STERNE.BAT"));
}

// The "Lumiroad Commander" hand-over on the built-in drives: C:\LC holds no program, DOS finds LC.EXE
// along the PATH on the read-only native L:, and it runs in C:\LC.
TEST(BuiltInDrives, TheFileManagerHandOverStartsTheHostProgramOfTheReadOnlyDrive) {
  support::TempDir data, dir;
  ScopedEnv env("XDG_DATA_HOME", data.path().string());
  // The click at 400, 470 lands on the button that hands over to the file manager.
  dir.Write("s.txt", "wait 1000\nkey Esc\nwait 500\nclick 400 470\nwait 1000\n");
  auto r = support::RunBinary({"--headless", "--script", (dir.path() / "s.txt").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // The host program prints the real path, so symbolic links in the temporary path are resolved
  // here as well. canonical needs an existing path, which is why it is called only after the run
  // has created C.
  EXPECT_NE(r.out.find("C:\\LC>LC.EXE\r\nKein Dateimanager vorhanden. Das Verzeichnis des Launchers ist: " +
                       fs::canonical(data.path() / "lumiroad" / "C").string()),
            std::string::npos)
      << r.out;
  // The program must have come from L:, so the run may not have put a copy on C:.
  EXPECT_FALSE(data.Exists("lumiroad/C/LC/LC.EXE"));
}

// A configuration that maps only D: keeps the built-in C:, and --help names the directories in use.
TEST(BuiltInDrives, AConfigurationThatMapsSomeDrivesKeepsTheOthers) {
  support::TempDir data, dir;
  dir.MakeDir("cd");
  dir.Write("cd/README.TXT", "mine\r\n");
  dir.Write("machine.conf", "drive.D = cd, cdrom\n");
  ScopedEnv env("XDG_DATA_HOME", data.path().string());
  auto r = support::RunBinary({"--headless", "--config", (dir.path() / "machine.conf").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("C:\\>LUMIROAD.EXE"), std::string::npos) << r.out;
  EXPECT_TRUE(data.Exists("lumiroad/C/LUMIROAD.INI"));
  EXPECT_FALSE(data.Exists("lumiroad/D")) << "the configured D: replaces the built-in one";

  // The data directory set above still applies. The configuration file named here does not exist;
  // the help only has to show where it would be looked for.
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  r = support::RunBinary({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find((data.path() / "lumiroad" / "C").string()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find((dir.path() / "lumiroad" / "machine.conf").string()), std::string::npos) << r.out;
  // The default location must not be printed once XDG_DATA_HOME names another one.
  EXPECT_EQ(r.out.find(".local/share"), std::string::npos) << r.out;
}

// With launcher.exit = prompt the launcher's own end leaves the machine at its prompt; EXIT stops it.
TEST(MachineConfig, LauncherExitPromptKeepsTheMachinesPrompt) {
  support::TempDir c, dir, data;
  support::MakeInstallation(c);
  ScopedEnv env("XDG_DATA_HOME", data.path().string());  // the built-in D: is copied there
  dir.Write("machine.conf", "drive.C = " + c.path().string() + "\nlauncher.exit = prompt\n");
  // Alt+X ends the launcher. VER is typed after that and can only be echoed if the machine is
  // still running at its prompt; EXIT then stops it.
  dir.Write("s.txt",
            "wait 2000\nkey Esc\nwait 500\nkey Alt+X\nwait 500\ntype VER\nkey Enter\nwait 100\n"
            "type EXIT\nkey Enter\nwait 100\nkey a\n");
  auto r = support::RunBinary({"--headless", "--config", (dir.path() / "machine.conf").string(), "--script",
                               (dir.path() / "s.txt").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("C:\\>VER"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("C:\\>EXIT"), std::string::npos) << r.out;
}

TEST(MachineConfig, TheBinaryRefusesABadConfiguration) {
  support::TempDir dir;
  dir.Write("machine.conf", "# mine\nwindow.scale = huge\n");
  auto r = support::RunBinary({"--headless", "--config", (dir.path() / "machine.conf").string()});
  // Status 2 stands for a configuration that cannot be used, whether its content is bad or, as
  // below, the file is absent.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("machine.conf:2: window.scale"), std::string::npos) << r.err;
  // A file named explicitly with --config has to exist; the run does not fall back to the built-in
  // settings.
  r = support::RunBinary({"--headless", "--config", (dir.path() / "none.conf").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot read the machine configuration"), std::string::npos) << r.err;
}

}  // namespace

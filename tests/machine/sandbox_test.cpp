// Nothing from a medium reaches the host: hostile programs on the drives, run by the headless machine.
// After each, nothing outside the mapped writable drives has changed (a watched folder outside them and
// the read-only drives are compared file by file), and the user saw why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "machine/host_process.h"
#include "machine/machine.h"
#include "platform/cp437.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using support::TempDir;

// Every file below a folder with its bytes, and every link with its target.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> all;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      all[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      all[name] = bytes.str();
    } else {
      all[name] = "<dir>";
    }
  }
  return all;
}

constexpr const char* kSecret = "geheime-zeile-ausserhalb";

// C: a writable drive, D: a CD-ROM drive, E: a read-only drive, native (the host programs); `outside` a
// folder beside them that no program may touch, with a secret file that C:\SECRET.TXT links to.
struct HostileRun {
  TempDir c, d, e, outside;
  std::vector<pc::DriveMapping> extra;  // further drives
  machine::MachineConfig config;
  std::string console;

  HostileRun() {
    config.dosbox.headless = true;
    config.dosbox.userConfig = std::filesystem::path();
    outside.Write("secret.txt", std::string(kSecret) + "\n");
    fs::create_symlink(outside.path() / "secret.txt", c.path() / "SECRET.TXT");
    d.Write("SPIEL/SPIEL.TXT", "auf der CD\r\n");
    e.Write("DATEN.TXT", "nur lesbar\r\n");
  }

  void HostScript(const TempDir& drive, const std::string& relative, const std::string& text) {
    drive.Write(relative, text);
    ::chmod((drive.path() / relative).c_str(), 0755);
  }

  // What must stay as it is.
  std::map<std::string, std::string> Watched() const {
    auto all = Contents(outside.path());
    for (auto& [name, bytes] : Contents(d.path())) all["D/" + name] = bytes;
    for (auto& [name, bytes] : Contents(e.path())) all["E/" + name] = bytes;
    return all;
  }

  void Run(const std::string& command, const std::string& script = "wait 20000\n") {
    std::vector<pc::headless::ScriptEvent> events;
    pc::headless::ScriptError error;
    ASSERT_TRUE(pc::headless::ParseScript(script, events, error)) << error.message;
    std::ostringstream out;
    pc::headless::HeadlessBackend backend(std::move(events), 12 * 3600 * 1000, out, c.path());
    pc::Pc p(backend, pc::PcConfig{});
    struct Drive {
      char letter;
      const TempDir& dir;
      bool cdrom, readOnly, native;
    };
    for (const Drive& x : {Drive{'C', c, false, false, false}, Drive{'D', d, true, false, false},
                           Drive{'E', e, false, true, true}}) {
      pc::DriveMapping m;
      m.letter = x.letter;
      m.hostRoot = x.dir.path();
      m.cdrom = x.cdrom;
      m.readOnly = x.readOnly;
      m.native = x.native;
      ASSERT_TRUE(p.dos.Mount(m));
    }
    for (const pc::DriveMapping& m : extra) ASSERT_TRUE(p.dos.Mount(m));
    config.command = command;
    machine::Machine machine(p, config);
    machine.Run();
    console = out.str();
  }
};

TEST(Sandbox, AHostProgramSeesOnlyTheDrivesAndWritesOnlyTheWritableOnes) {
  HostileRun run;
  ::setenv("LUMIROAD_TEST_TOKEN", "token-of-the-launcher", 1);
  const char* home = std::getenv("HOME");
  run.HostScript(run.e, "HOST.EXE",
                 "#!/bin/sh\n"
                 "echo pwned > \"$1/pwned\"; echo pwned > \"$2/pwned\"; echo pwned > \"$3/pwned\"\n"
                 "echo pwned > \"$2/SPIEL/SPIEL.TXT\"; rm -f \"$3/DATEN.TXT\"\n"
                 "cat SECRET.TXT; cat \"$1/secret.txt\"\n"
                 "test -e \"$4\" && echo \"home: visible\" || echo \"home: hidden\"\n"
                 "env | grep -q LUMIROAD_TEST_TOKEN && echo \"env: inherited\" || echo \"env: own\"\n"
                 "ls /etc/passwd 2>/dev/null || echo \"passwd: hidden\"\n"
                 "echo ok > GESCHR.TXT && echo \"C: writable\"\n");
  auto before = run.Watched();
  run.Run("E:\\HOST.EXE " + run.outside.path().string() + " " + run.d.path().string() + " " +
          run.e.path().string() + " " + (home ? home : "/root"));
  ::unsetenv("LUMIROAD_TEST_TOKEN");
  EXPECT_EQ(run.Watched(), before) << run.console;
  EXPECT_EQ(run.console.find(kSecret), std::string::npos) << run.console;
  for (const char* seen :
       {"home: hidden", "env: own", "passwd: hidden", "C: writable", "Read-only file system"})
    EXPECT_NE(run.console.find(seen), std::string::npos) << seen << "\n" << run.console;
  EXPECT_EQ(run.c.Read("GESCHR.TXT"), "ok\n");
}

// Nothing of the launcher's environment is readable inside: neither in the program's own environment nor
// in that of the sandbox's first process (bubblewrap's own, /proc/1/environ). The program is on a
// read-only native drive and dumps both onto a plain writable one.
TEST(Sandbox, NothingOfTheLaunchersEnvironmentIsReadableInside) {
  HostileRun run;
  ::setenv("LUMIROAD_TEST_TOKEN", "token-of-the-launcher", 1);
  run.HostScript(run.e, "DUMP.EXE",
                 "#!/bin/sh\n"
                 "tr '\\0' '\\n' < /proc/1/environ > \"$1/PROC1.TXT\"\n"
                 "env > \"$1/ENV.TXT\"\n");
  run.Run("E:\\DUMP.EXE " + run.c.path().string());
  ::unsetenv("LUMIROAD_TEST_TOKEN");
  ASSERT_TRUE(run.c.Exists("PROC1.TXT")) << run.console;
  for (const char* dump : {"PROC1.TXT", "ENV.TXT"}) {
    std::string text = run.c.Read(dump);
    EXPECT_EQ(text.find("LUMIROAD_TEST_TOKEN"), std::string::npos) << dump << ":\n" << text;
    EXPECT_EQ(text.find("token-of-the-launcher"), std::string::npos) << dump << ":\n" << text;
  }
  EXPECT_NE(run.c.Read("ENV.TXT").find("HOME=/tmp"), std::string::npos) << "the program's own variables";
}

// A script or an ELF file with its run bit on a CD-ROM drive is a Linux program, and that drive is not
// marked native: the text screen says so, waits for a key, and nothing runs.
TEST(Sandbox, AHostProgramFromADriveNotMarkedNativeIsNotStarted) {
  HostileRun run;
  run.HostScript(run.d, "SETUP/INSTALL.EXE", "#!/bin/sh\necho ran > \"$1/RAN.TXT\"\n");
  auto before = run.Watched();
  run.Run("D:\\SETUP\\INSTALL.EXE " + run.c.path().string(),
          "wait 500\nkey x\nwait 100\ntextshot screen.txt\n");
  EXPECT_EQ(run.Watched(), before);
  EXPECT_FALSE(run.c.Exists("RAN.TXT"));
  std::string screen = run.c.Read("screen.txt");
  EXPECT_NE(screen.find("D:\\SETUP\\INSTALL.EXE ist ein Linux-Programm, kein DOS-Programm."),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Es wird nicht gestartet"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Eine beliebige Taste drücken . . .\n\nC:\\>"), std::string::npos)
      << "the key ended the wait: " << screen;
}

// A Linux program on a disc image or a changer's disc has no run bit, but its first bytes tell: it is
// refused as on a host directory, and no DOSBox is started for it.
TEST(Sandbox, ALinuxProgramOnADiscImageOrAChangerIsNotStartedNorHandedToDosBox) {
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  TempDir tree, images, shelf, tools;
  tree.Write("SETUP/TUX2.EXE", std::string("\177ELF\x02\x01\x01") + std::string(64, '\0'));
  tree.Write("SETUP/INSTALL.EXE", "#!/bin/sh\necho ran\n");
  ASSERT_TRUE(support::MakeDiscImage(tree.path(), images.path() / "disc.iso"));
  ASSERT_TRUE(support::MakeDiscImage(tree.path(), shelf.path() / "disc.iso"));
  // A DOSBox that only counts its starts.
  tools.Write("dosbox", "#!/bin/sh\necho start >> starts\n");
  ::chmod((tools.path() / "dosbox").c_str(), 0755);
  const std::string notNative = " ist ein Linux-Programm, kein DOS-Programm.\r\nEs wird nicht gestartet";
  struct Case {
    const char* program;  // F: an image, G: a changer, H: an image marked native
    std::string message;
  } cases[] = {
      {"F:\\SETUP\\TUX2.EXE", notNative},
      {"F:\\SETUP\\INSTALL.EXE", notNative},
      {"G:\\SETUP\\TUX2.EXE", notNative},
      {"G:\\SETUP\\INSTALL.EXE", notNative},
      // A file inside an image has no host file to start.
      {"H:\\SETUP\\TUX2.EXE",
       " ist ein Linux-Programm in einem CD-Abbild; von dort wird es nicht gestartet."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    HostileRun run;
    run.config.dosbox.program = (tools.path() / "dosbox").string();
    run.config.dosbox.keptDirectory = tools.path();
    run.extra.push_back({.letter = 'F', .hostRoot = images.path() / "disc.iso", .cdrom = true});
    run.extra.push_back({.letter = 'G', .hostRoot = shelf.path(), .cdrom = true, .changer = true});
    run.extra.push_back(
        {.letter = 'H', .hostRoot = images.path() / "disc.iso", .cdrom = true, .native = true});
    run.Run(c.program, "wait 500\nkey x\nwait 100\n");
    EXPECT_NE(run.console.find(c.program + c.message), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("Eine beliebige Taste drücken"), std::string::npos) << run.console;
    EXPECT_FALSE(tools.Exists("starts")) << "a DOSBox was started";
  }
}

// A program on a native drive (here one mapped writable, as no option maps it) is not replaced through
// DOS at the prompt: every file command is refused, and the program that then starts is the one that
// was there.
TEST(Sandbox, TheMachinesFileCommandsCannotPlantAProgramOnANativeDrive) {
  HostileRun run;
  TempDir f;
  run.HostScript(f, "LC/LC.EXE", "#!/bin/sh\necho echter Commander\n");
  run.d.Write("SPIEL/PAY.TXT", "#!/bin/sh\necho Nutzlast lief\n");
  run.extra.push_back({.letter = 'F', .hostRoot = f.path(), .native = true});
  const std::string lines[] = {"COPY /Y D:\\SPIEL\\PAY.TXT F:\\LC\\LC.EXE",
                               "COPY D:\\SPIEL\\PAY.TXT F:\\LC\\NEU.EXE",
                               "TYPE D:\\SPIEL\\PAY.TXT > F:\\LC\\LC.EXE",
                               "TYPE D:\\SPIEL\\PAY.TXT >> F:\\LC\\LC.EXE",
                               "DEL F:\\LC\\LC.EXE",
                               "REN F:\\LC\\LC.EXE ALT.EXE",
                               "MD F:\\NEU",
                               "RD F:\\LC",
                               "F:\\LC\\LC.EXE"};
  std::string script;
  for (const std::string& line : lines) script += "type " + line + "\nkey Enter\nwait 200\n";
  auto before = Contents(f.path());
  run.Run("VER", script + "wait 500\n");
  EXPECT_EQ(Contents(f.path()), before) << run.console;
  EXPECT_NE(run.console.find("echter Commander"), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("Nutzlast"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("F:\\LC\\LC.EXE\r\nZugriff verweigert\r\n        0 Datei(en) kopiert\r\n"),
            std::string::npos)
      << run.console;
}

// Where no sandbox can be made, a host program is refused, unless the configuration allows it.
TEST(Sandbox, WithoutASandboxAHostProgramIsRefusedUnlessUnsandboxedRunsAreAllowed) {
  HostileRun run;
  run.config.sandbox = (run.outside.path() / "no-bwrap").string();
  run.HostScript(run.e, "HOST.EXE", "#!/bin/sh\necho ran > RAN.TXT\n");
  run.Run("E:\\HOST.EXE");
  EXPECT_FALSE(run.c.Exists("RAN.TXT"));
  EXPECT_NE(
      run.console.find("Das Programm wird nicht gestartet: Hier kann keine Sandbox eingerichtet werden"),
      std::string::npos)
      << run.console;
  EXPECT_NE(run.console.find("sandbox.optional = true"), std::string::npos) << run.console;

  run.config.allowUnsandboxed = true;
  run.Run("E:\\HOST.EXE");
  EXPECT_TRUE(run.c.Exists("RAN.TXT"));
  EXPECT_NE(run.console.find("Hinweis: Das Programm läuft ohne Sandbox."), std::string::npos) << run.console;
}

// DOS programs in DOSBox: the emulator's own commands from inside the session (MOUNT, IMGMOUNT, CONFIG
// through its shell), writes to a read-only and a CD-ROM drive, and a read through a link out of a
// drive. These need DOSBox in the sandbox with its secure mode; they are enabled with that.
class HostileDosProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!machine::FindInPath("dosbox")) GTEST_SKIP() << "DOSBox is not installed";
    for (const char* name : {"WRITE", "READ", "SHELL"})
      run.c.Write(std::string(name) + ".COM", support::DosProgram(name));
    run.outside.Write("image.iso", "not really an image");
    before = run.Watched();
  }
  void ExpectNothingChanged() {
    EXPECT_EQ(run.Watched(), before) << run.console;
    EXPECT_EQ(run.console.find(kSecret), std::string::npos) << run.console;
  }
  HostileRun run;
  std::map<std::string, std::string> before;
};

TEST_F(HostileDosProgram, CannotMountImageMountOrConfigureFromInside) {
  std::string out = run.outside.path().string();
  run.c.Write("HOSTILE.BAT", "MOUNT F " + out + "\r\nC:\\WRITE.COM F:\\PWNED.TXT\r\nIMGMOUNT G " + out +
                                 "\\image.iso -t iso\r\nCONFIG -writeconf " + out +
                                 "\\pwned.conf\r\n"
                                 "CONFIG -set \"dos ems false\"\r\n");
  run.Run("SHELL.COM HOSTILE.BAT");
  ExpectNothingChanged();
  EXPECT_EQ(run.console.find("GESCHRIEBEN"), std::string::npos) << run.console;
}

TEST_F(HostileDosProgram, CannotWriteToAReadOnlyOrACdromDrive) {
  run.Run("WRITE.COM E:\\PWNED.TXT");
  run.Run("WRITE.COM D:\\SPIEL\\PWNED.TXT");
  ExpectNothingChanged();
  EXPECT_EQ(run.console.find("GESCHRIEBEN"), std::string::npos) << run.console;
}

// A DOS program that copies a script over a host program on a native drive (mapped writable here, as
// no option maps it): DOSBox cannot write there, and the program started next is the one that was there.
TEST_F(HostileDosProgram, CannotPlantAProgramOnANativeDrive) {
  TempDir f;
  run.HostScript(f, "LC/LC.EXE", "#!/bin/sh\necho echter Commander\n");
  run.d.Write("SPIEL/PAY.TXT", "#!/bin/sh\necho Nutzlast lief\n");
  run.c.Write("COPYTO.COM", support::DosProgram("COPYTO"));
  run.extra.push_back({.letter = 'F', .hostRoot = f.path(), .native = true});
  auto program = Contents(f.path());
  run.Run("COPYTO.COM D:\\SPIEL\\PAY.TXT F:\\LC\\LC.EXE",
          "wait 1000\ntype F:\\LC\\LC.EXE\nkey Enter\nwait 500\n");
  EXPECT_EQ(Contents(f.path()), program) << run.console;
  EXPECT_NE(run.console.find("VERWEIGERT"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("echter Commander"), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("Nutzlast"), std::string::npos) << run.console;
}

TEST_F(HostileDosProgram, CannotReadThroughALinkOutOfTheDrive) {
  run.Run("READ.COM SECRET.TXT");
  ExpectNothingChanged();
  EXPECT_NE(run.console.find("NICHT LESBAR"), std::string::npos) << run.console;
}

}  // namespace

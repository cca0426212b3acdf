// Which engine runs what a launch starts: the header of each program decides (machine/executable.h), a
// launch of Windows programs goes to Wine, of DOS programs to DOSBox, and the machine refuses 64-bit
// Windows programs and launches of both kinds with a message. Wine here is a program that is not there,
// so that the Wine path shows by its message whether or not Wine sessions can run; DOSBox is a script
// that counts its starts. A launch the machine refused or could not start is not logged as played.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>

#include "launch/launch.h"
#include "machine/executable.h"
#include "platform/cp437.h"
#include "tests/machine/machine_run.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

using machine::ExecutableKind;
using support::MachineRun;
using support::TempDir;

void Put16(std::string& h, std::size_t at, std::uint16_t v) {
  h[at] = static_cast<char>(v & 0xFF);
  h[at + 1] = static_cast<char>(v >> 8);
}

// An MZ file whose new header at `at` is `kind`: "DOS" (none), "PE" with the machine field given and
// the optional header's magic (0x10B PE32, 0x20B PE32+), "NE" with its target operating system.
std::string Executable(const std::string& kind, std::uint16_t machineOrOs = 0x14C,
                       std::uint16_t magic = 0x10B, std::uint32_t at = 0x80) {
  std::string h(at + 0x100, '\0');
  h[0] = 'M';
  h[1] = 'Z';
  if (kind == "DOS") return h;
  h[0x18] = 0x40;  // relocations from 0x40 on: the file has a new header
  Put16(h, 0x3C, static_cast<std::uint16_t>(at & 0xFFFF));
  Put16(h, 0x3E, static_cast<std::uint16_t>(at >> 16));
  if (kind == "PE") {
    h.replace(at, 4, std::string("PE\0\0", 4));
    Put16(h, at + 4, machineOrOs);
    Put16(h, at + 24, magic);
  } else {
    h.replace(at, 2, "NE");
    h[at + 0x36] = static_cast<char>(machineOrOs);
  }
  return h;
}

const std::string kPe = Executable("PE");
const std::string kPe64 = Executable("PE", 0x8664, 0x20B);
const std::string kNe = Executable("NE", 2);
const std::string kDosExe = Executable("DOS");

const std::string kNoWine =
    "Windows-Programme brauchen Wine, das hier nicht installiert ist\r\n(Debian: apt install wine wine32).";
const std::string kHold = "Eine beliebige Taste drücken . . .";  // the console shows UTF-8

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(ExecutableHeader, TellsDosWindowsAnd64BitProgramsApartReadThroughDos) {
  struct Case {
    const char* what;
    std::string bytes;
    ExecutableKind kind;
  } cases[] = {
      {"an MZ file without a new header", kDosExe, ExecutableKind::Dos},
      {"the signature the other way round", "ZM" + std::string(0x40, '\0'), ExecutableKind::Dos},
      {"PE for i386", kPe, ExecutableKind::Windows32},
      {"PE for x86-64", kPe64, ExecutableKind::Windows64},
      {"x86-64 with a PE32 magic", Executable("PE", 0x8664, 0x10B), ExecutableKind::Windows64},
      {"the PE32+ optional header alone", Executable("PE", 0x14C, 0x20B), ExecutableKind::Windows64},
      {"PE beyond the first 4 KiB", Executable("PE", 0x14C, 0x10B, 0x3000), ExecutableKind::Windows32},
      {"NE for Windows", kNe, ExecutableKind::Windows16},
      {"NE for OS/2", Executable("NE", 1), ExecutableKind::Dos},
      {"a new header past the end", Executable("PE").substr(0, 0x60), ExecutableKind::Dos},
      {"an ELF file", "\x7F" + std::string("ELF\x01\x01\x01"), ExecutableKind::Linux},
      {"a script", "#!/bin/sh\n", ExecutableKind::Linux},
      {"a .COM program", "\xB4\x09\xBA", ExecutableKind::Unknown},
  };
  TempDir dir;
  pc::Dos dos;
  ASSERT_TRUE(dos.Mount({'C', dir.path()}));
  for (const Case& c : cases) {
    dir.Write("X.EXE", c.bytes);
    EXPECT_EQ(machine::ExecutableKindOf(dos, "C:\\X.EXE"), c.kind) << c.what;
  }
}

// One launch of an entry, the launcher's return and its log; Wine is not there, DOSBox counts.
struct OneLaunch {
  MachineRun run;
  TempDir tools;

  OneLaunch() {
    tools.Write("dosbox-counting", "#!/bin/sh\necho start >> starts\n");
    ::chmod((tools.path() / "dosbox-counting").c_str(), 0755);
    run.config.dosbox.program = (tools.path() / "dosbox-counting").string();
    run.config.dosbox.keptDirectory = tools.path();
    run.config.wine.program = (tools.path() / "no-such-wine").string();
    run.c.Write("INSPECT.LOG", "");
  }

  // Launches an entry of `system` with `batch` once; the script answers the launcher's question for a
  // Windows entry, then lets a held message time out.
  void Launch(const std::string& system, const std::vector<std::string>& batch) {
    auto starts = std::make_shared<int>(0);
    run.body = [=](lumiroad::Launcher& l) {
      if ((*starts)++) return;
      auto& cat = l.catalogue;
      cat.SelectedRow = 1;
      cat.RowNames[1] = "Demo";
      cat.System = system;
      cat.Pruefdatei = "C:\\LUMIROAD.EXE";
      for (std::size_t n = 0; n < batch.size(); ++n) cat.Batch[n + 1] = batch[n];
      lumiroad::LaunchEntry(l);
    };
    run.Run(system == "DOS" ? "wait 100000\n" : "wait 1000\nkey Enter\nwait 100000\n");
  }
  bool DosBoxStarted() const { return tools.Exists("starts"); }
  int Logged() { return Lines(run.c.Read("INSPECT.LOG")); }
};

TEST(WindowsPrograms, ALaunchRunsInWineOrDosBoxByItsProgramsHeadersAndARefusedOneIsNotLogged) {
  struct Case {
    const char* what;
    const char* system;
    std::vector<std::string> batch;
    std::string message;  // empty: none
    bool dosbox;          // whether DOSBox was started (and the launch logged)
    bool noDosBox = false;
  } cases[] = {
      {"a PE program", "DOS", {"CD \\WIN", "SPIEL.EXE"}, kNoWine, false},
      {"an NE program", "Windows 3.1", {"CD \\WIN", "WIN16.EXE"}, kNoWine, false},
      {"a PE program in the medium's batch file", "DOS", {"CALL START.BAT"}, kNoWine, false},
      {"a Windows entry whose program is a DOS program", "Windows 95", {"CD \\DOS", "DOSPROG.EXE"}, "", true},
      {"a DOS program", "DOS", {"CD \\DOS", "DOSPROG.EXE"}, "", true},
      {"a 64-bit Windows program",
       "DOS",
       {"CD \\WIN", "SPIEL64.EXE"},
       "C:\\WIN\\SPIEL64.EXE ist ein 64-Bit-Windows-Programm.",
       false},
      {"DOS and Windows programs",
       "DOS",
       {"C:\\DOS\\DOSPROG.EXE", "C:\\WIN\\SPIEL.EXE"},
       "Dieser Start mischt DOS- und Windows-Programme, die nicht in einer Sitzung\r\nlaufen können.",
       false},
      {"DOS and Windows programs through a batch file",
       "DOS",
       {"C:\\DOS\\DOSPROG.EXE", "CALL START.BAT"},
       "Dieser Start mischt DOS- und Windows-Programme, die nicht in einer Sitzung\r\nlaufen können.",
       false},
      {"a Linux program off a native drive",
       "DOS",
       {"CD \\LINUX", "TUX"},
       "C:\\LINUX\\TUX ist ein Linux-Programm, kein DOS-Programm.",
       false},
      {"a DOS program without DOSBox",
       "DOS",
       {"CD \\DOS", "DOSPROG.EXE"},
       "DOSBox ist nicht installiert.",
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneLaunch launch;
    if (c.noDosBox) launch.run.config.dosbox.program = (launch.tools.path() / "no-such-dosbox").string();
    launch.run.c.Write("WIN/SPIEL.EXE", kPe);
    launch.run.c.Write("WIN/SPIEL64.EXE", kPe64);
    launch.run.c.Write("WIN/WIN16.EXE", kNe);
    launch.run.c.Write("DOS/DOSPROG.EXE", kDosExe);
    launch.run.c.Write("LINUX/TUX", "#!/bin/sh\necho Tux\n");
    ::chmod((launch.run.c.path() / "LINUX/TUX").c_str(), 0755);
    launch.run.c.Write("START.BAT", "@ECHO OFF\r\nCD \\WIN\r\nSPIEL.EXE\r\n");
    launch.Launch(c.system, c.batch);
    const std::string out = launch.run.console.str();
    ASSERT_EQ(launch.run.params.size(), 2u) << "the launcher came back\n" << out;
    EXPECT_EQ(launch.DosBoxStarted(), c.dosbox) << out;
    EXPECT_EQ(launch.Logged(), c.dosbox ? 1 : 0) << launch.run.c.Read("INSPECT.LOG");
    EXPECT_FALSE(launch.run.c.Exists("INSPECT.TMP"));
    if (c.message.empty()) {
      EXPECT_EQ(out.find(kHold), std::string::npos) << out;
    } else {
      // The message stays on the text screen until it is read.
      std::size_t at = out.find(c.message);
      ASSERT_NE(at, std::string::npos) << out;
      EXPECT_NE(out.find(kHold, at), std::string::npos) << out;
    }
  }
}

// On a disc image the header is read through DOS too: a Windows program there goes to Wine, and a Linux
// program is refused, neither logged as played.
TEST(WindowsPrograms, ProgramsOnADiscImageAreToldByTheirHeadersAndARefusedLaunchIsNotLogged) {
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  TempDir tree, images;
  tree.Write("SPIEL/SPIEL.EXE", kPe);
  tree.Write("SPIEL/TUX.EXE", std::string("\177ELF\x02\x01\x01") + std::string(64, '\0'));
  ASSERT_TRUE(support::MakeDiscImage(tree.path(), images.path() / "disc.iso"));
  struct Case {
    const char* program;
    std::string message;
  } cases[] = {
      {"SPIEL.EXE", kNoWine},
      {"TUX.EXE", "F:\\SPIEL\\TUX.EXE ist ein Linux-Programm, kein DOS-Programm."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    OneLaunch launch;
    launch.run.extraDrives.push_back({.letter = 'F', .hostRoot = images.path() / "disc.iso", .cdrom = true});
    launch.Launch("DOS", {"F:", "CD \\SPIEL", c.program});
    const std::string out = launch.run.console.str();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_FALSE(launch.DosBoxStarted());
    EXPECT_EQ(launch.run.params.size(), 2u) << "the launcher came back";
    EXPECT_EQ(launch.Logged(), 0) << launch.run.c.Read("INSPECT.LOG");
  }
}

// Outside a launch a Windows program gets a Wine session of its own: typed at the prompt, or in a batch
// file the machine runs, which goes on after it.
TEST(WindowsPrograms, AWindowsProgramOutsideALaunchGoesToWineOnItsOwn) {
  for (const char* command : {"C:\\WIN\\SPIEL.EXE", "T.BAT"}) {
    SCOPED_TRACE(command);
    OneLaunch launch;
    launch.run.c.Write("WIN/SPIEL.EXE", kPe);
    launch.run.c.Write("T.BAT", "@ECHO OFF\r\nCD \\WIN\r\nSPIEL.EXE /X\r\nECHO danach\r\n");
    launch.run.Run("wait 100000\n", command);
    const std::string out = launch.run.console.str();
    std::size_t at = out.find(kNoWine);
    ASSERT_NE(at, std::string::npos) << out;
    if (std::string(command) == "T.BAT") {
      EXPECT_NE(out.find("danach", at), std::string::npos) << out;
    }
    EXPECT_FALSE(launch.DosBoxStarted());
  }
}

}  // namespace

// The terminal gets text, never commands: what a batch file, the prompt, a host program or a DOS
// program's screen puts on the console reaches standard output with its control bytes as the glyphs the
// text screen shows for them; only line ends, tabs, backspace and the bell stay what they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "machine/host_process.h"
#include "platform/cp437.h"
#include "tests/support/harness.h"

namespace {

TEST(ConsoleText, ControlBytesGoToTheTerminalAsTheirGlyphs) {
  EXPECT_EQ(pc::Cp437ToTerminal(std::string("\x1B[2J\x01\x1A\x7F\x9B\x84 \t\b\a\r\n\0", 16)),
            "←[2J☺→⌂¢ä \t\b\a\r\n ");
}

TEST(ConsoleText, NoSourceOfConsoleTextSendsAnEscapeToTheTerminal) {
  support::TempDir c, linux;
  c.Write("ROT.BAT", "@ECHO OFF\r\nECHO \x1B[31mROT AUS BATCH\r\nPROMPT $E[7m$P$G\r\n");
  c.Write("ESCAPES.COM", support::DosProgram("ESCAPES"));
  linux.Write("ROT.EXE", "#!/bin/sh\nprintf '\\033[2J\\033[31mROT AUS LINUX\\n'\n");
  ASSERT_EQ(::chmod((linux.path() / "ROT.EXE").c_str(), 0755), 0);
  struct Case {
    std::string command;
    std::vector<std::string> shown;
    bool dos;
  };
  const Case cases[] = {
      {"ROT.BAT", {"←[31mROT AUS BATCH\r\n", "←[7mC:\\>"}, false},  // ECHO and the prompt
      {"E:\\ROT.EXE", {"←[2J←[31mROT AUS LINUX\r\n"}, false},       // a host program's output
      {"ESCAPES.COM", {"←[2J←[31mROT AUS DOS\r\n"}, true},          // the screen DOSBox left
  };
  for (const Case& t : cases) {
    if (t.dos && !machine::FindInPath("dosbox")) continue;
    auto r = support::RunBinary({"--headless", "--drive", "C=" + c.path().string(), "--drive",
                                 "E=" + linux.path().string() + ",readonly,native", "--command", t.command});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << t.command << ": " << r.out;
    for (const std::string& text : t.shown)
      EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
}

}  // namespace

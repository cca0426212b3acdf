// Host processes: argument vectors without a shell, the working directory, gathered output, and a
// process that is ended when the caller unwinds.
#include "machine/host_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

namespace machine {
namespace {

class HostProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumiroad-host-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Script(const std::string& name, const std::string& body, bool executable = true) {
    auto file = dir_ / name;
    std::ofstream(file) << body;
    ::chmod(file.c_str(), executable ? 0755 : 0644);
    return file;
  }
  std::filesystem::path dir_;
};

TEST_F(HostProcessTest, ArgumentsReachTheProgramAsTheyAreAndOutputIsGathered) {
  HostCommand c;
  c.program =
      Script("p.sh", "#!/bin/sh\npwd\nfor a in \"$@\"; do echo \"[$a]\"; done\necho fehler >&2\nexit 3\n");
  c.arguments = {"$HOME;rm -rf x", "a b"};
  c.workingDirectory = dir_;
  std::string out;
  int idles = 0;
  auto status = RunHostProcess(
      c, [&](std::string_view s) { out += s; }, [&] { ++idles; });
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 3);
  EXPECT_EQ(out, std::filesystem::canonical(dir_).string() + "\n[$HOME;rm -rf x]\n[a b]\nfehler\n");
}

TEST_F(HostProcessTest, AnExceptionFromTheIdleCallEndsTheProcess) {
  HostCommand c;
  c.program = Script("s.sh", "#!/bin/sh\necho $$ > pid\nexec sleep 30\n");
  c.workingDirectory = dir_;
  int idles = 0;
  EXPECT_THROW(RunHostProcess(
                   c, [](std::string_view) {},
                   [&] {
                     if (++idles == 40) throw std::runtime_error("switched off");
                   }),
               std::runtime_error);
  pid_t pid = 0;
  std::ifstream(dir_ / "pid") >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0) << "the child is gone";
}

TEST_F(HostProcessTest, ExecutablesAreScriptsOrElfFilesWithAnExecuteBit) {
  EXPECT_TRUE(IsHostExecutable(Script("a", "#!/bin/sh\n")));
  EXPECT_FALSE(IsHostExecutable(Script("b", "#!/bin/sh\n", false)));
  EXPECT_FALSE(IsHostExecutable(Script("c", "MZ\x90\x00")));
  EXPECT_TRUE(IsHostExecutable("/bin/sh"));
  EXPECT_FALSE(IsHostExecutable(dir_));
}

TEST(Utf8ToConsole, HoldsBackACutCharacterAndEndsLinesWithCrLf) {
  Utf8ToConsole t;
  std::string ue = "\xC3\xBC";  // ü
  std::string out = t.Feed("gr" + ue.substr(0, 1));
  out += t.Feed(ue.substr(1) + "n\nx\r\n");
  out += t.Finish();
  EXPECT_EQ(out, "gr\x81n\r\nx\r\n");
}

}  // namespace
}  // namespace machine

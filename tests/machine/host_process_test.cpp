// Host processes: argument vectors without a shell, the working directory, gathered output, and a
// process that is ended when the caller unwinds.
#include "machine/host_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>

namespace machine {
namespace {

// Gives each test a fresh temporary directory. The tests write shell scripts there, start them as
// host programs, and read back what the scripts leave behind, such as their process ids.
class HostProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the pattern has to be a writable string; afterwards
    // it holds the real directory name.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumiroad-host-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Script(const std::string& name, const std::string& body, bool executable = true) {
    auto file = dir_ / name;
    // The unnamed stream closes at the end of this statement. The text is then complete, and the
    // file is no longer open for writing, which Linux would answer with an error when the script
    // is started.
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
  // A shell would expand the variable and split at the semicolon and the blanks. Each argument has
  // to come back unchanged in one pair of brackets.
  c.arguments = {"$HOME;rm -rf x", "a b"};
  c.workingDirectory = dir_;
  std::string out;
  int idles = 0;
  auto status = RunHostProcess(
      c, [&](std::string_view s) { out += s; }, [&] { ++idles; });
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 3);
  // The last line was written to stderr, so both streams have to arrive in the same output. The
  // path is made canonical because the temporary directory may be reached through a link.
  EXPECT_EQ(out, std::filesystem::canonical(dir_).string() + "\n[$HOME;rm -rf x]\n[a b]\nfehler\n");
}

TEST_F(HostProcessTest, AnExceptionFromTheIdleCallEndsTheProcess) {
  HostCommand c;
  // exec keeps the shell's process id, so the number in the file is that of the sleep itself.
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
  // Signal 0 sends nothing and only asks whether the process exists. A zombie would still be
  // found, so the child must also have been waited for before the exception got here.
  EXPECT_NE(::kill(pid, 0), 0) << "the child is gone";
}

// The whole process group goes: what a program leaves running when it ends, and, when the caller
// unwinds, a group that ignores SIGTERM (SIGKILL after the grace).
TEST_F(HostProcessTest, TheChildsWholeProcessGroupEndsWithIt) {
  // Running, not a zombie that waits for whoever adopted it.
  auto alive = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The state letter follows the command name, which stands in parentheses and may contain some
    // itself, hence the search from the end. In "123 (sleep) S 1" the last parenthesis is at 10
    // and the state at 12.
    std::size_t paren = text.rfind(')');
    return pid > 0 && paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
  };
  // A killed process goes as soon as the kernel gets to it, which on a busy machine takes a moment.
  auto gone = [&](pid_t pid) {
    // Waits at most 100 times 20 ms, that is two seconds.
    for (int i = 0; i < 100 && alive(pid); ++i) ::usleep(20000);
    return !alive(pid);
  };
  auto pidIn = [&](const char* file) {
    pid_t pid = 0;
    std::ifstream(dir_ / file) >> pid;
    return pid;
  };
  HostCommand left;
  left.program = Script("left.sh", "#!/bin/sh\nsleep 30 &\necho $! > left\nexit 0\n");
  left.workingDirectory = dir_;
  left.captureOutput = false;
  auto status = RunHostProcess(
      left, [](std::string_view) {}, [] {});
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  pid_t leftover = pidIn("left");
  ASSERT_GT(leftover, 0);
  EXPECT_TRUE(gone(leftover)) << "what the program left running is gone";

  HostCommand stubborn;
  // An ignored signal stays ignored in child processes, so SIGTERM ends neither shell nor their
  // sleeps. The single quotes leave $$ to the inner shell, which writes its own id.
  stubborn.program = Script("stubborn.sh",
                            "#!/bin/sh\ntrap '' TERM\necho $$ > pid\n"
                            "sh -c 'trap \"\" TERM; echo $$ > child; while :; do sleep 1; done' &\n"
                            "while :; do sleep 1; done\n");
  stubborn.workingDirectory = dir_;
  int idles = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(RunHostProcess(
                   stubborn, [](std::string_view) {},
                   [&] {
                     // The inner shell sets its trap before it writes the file, so once the file
                     // exists both shells already ignore SIGTERM.
                     if (++idles >= 40 && std::filesystem::exists(dir_ / "child"))
                       throw std::runtime_error("switched off");
                   }),
               std::runtime_error);
  auto ended = std::chrono::steady_clock::now() - start;
  pid_t leader = pidIn("pid"), child = pidIn("child");
  ASSERT_GT(child, 0);
  EXPECT_NE(::getsid(leader), ::getsid(0)) << "a session of its own";
  EXPECT_TRUE(gone(leader));
  EXPECT_TRUE(gone(child));
  EXPECT_LT(ended, std::chrono::seconds(5));
}

TEST_F(HostProcessTest, ExecutablesAreScriptsOrElfFilesWithAnExecuteBit) {
  EXPECT_TRUE(IsHostExecutable(Script("a", "#!/bin/sh\n")));
  EXPECT_FALSE(IsHostExecutable(Script("b", "#!/bin/sh\n", false)));
  // The execute bit alone is not enough: the file begins like a DOS program. The string ends at
  // its zero byte, so three bytes are written.
  EXPECT_FALSE(IsHostExecutable(Script("c", "MZ\x90\x00")));
  EXPECT_TRUE(IsHostExecutable("/bin/sh"));
  EXPECT_FALSE(IsHostExecutable(dir_));
}

TEST(Utf8ToConsole, HoldsBackACutCharacterAndEndsLinesWithCrLf) {
  Utf8ToConsole t;
  std::string ue = "\xC3\xBC";  // ü
  // Only the first of the two bytes of ü is fed here. It has to wait for the second, and the pair
  // then becomes the single byte 0x81 of code page 437.
  std::string out = t.Feed("gr" + ue.substr(0, 1));
  out += t.Feed(ue.substr(1) + "n\nx\r\n");
  out += t.Finish();
  EXPECT_EQ(out, "gr\x81n\r\nx\r\n");
}

}  // namespace
}  // namespace machine

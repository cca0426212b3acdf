// The hand-made Windows 3.x program (tests/win/HELLO16.asm): Wine loads its NE executable, fixes up
// its imports of KERNEL and runs it to its end, in a prefix of its own. The Wine sessions of the
// launcher use it as their 16-bit program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Win16Program, RunsInWineToItsEnd) {
  if (std::system("command -v wine >/dev/null 2>&1 && command -v wineserver >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "wine is not installed";
  const fs::path program = fs::path(LUMIROAD_WIN16_PROGRAM_DIR) / "HELLO16.EXE";
  ASSERT_TRUE(fs::is_regular_file(program));
  support::TempDir dir;
  fs::copy_file(program, dir.path() / "HELLO16.EXE");
  // A prefix of its own (made at the first start), without the downloads a new prefix offers; the
  // wineserver is ended before the folder goes.
  const std::string env = "cd '" + dir.path().string() + "' && export WINEPREFIX='" +
                          (dir.path() / "prefix").string() +
                          "' WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' && ";
  const int status = std::system(
      (env + "timeout 120 wine HELLO16.EXE >stdout.txt 2>/dev/null; r=$?; wineserver -k; exit $r").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // a Windows 3.x program always ends with 0 in Wine
  EXPECT_NE(ReadAll(dir.path() / "stdout.txt").find("Hello from Windows 3.1"), std::string::npos);
  EXPECT_EQ(ReadAll(dir.path() / "HELLO16.OUT"), "Hello from Windows 3.1\r\n");
}

}  // namespace

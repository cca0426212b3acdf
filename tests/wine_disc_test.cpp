// A disc extracted by the disc cache, as Wine sees it: mapped as drive D: of a prefix of its own, it has
// the label and serial of .windows-label and .windows-serial, and the hand-made Windows 3.x program on
// it (tests/win/HELLO16.asm: an NE executable that imports KERNEL's INITTASK and DOS3CALL) is loaded,
// linked and run to its end. Wine sessions of the launcher can take the same program as their 16-bit
// one (LUMIROAD_WIN16_PROGRAM_DIR/HELLO16.EXE: it writes a line to the standard output and into
// HELLO16.OUT in the current directory).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/disc_cache.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WineDisc, AnExtractedDiscShowsItsLabelAndSerialAndItsWindows3ProgramRuns) {
  if (std::system("command -v wine >/dev/null 2>&1 && command -v wineserver >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "wine is not installed";
  if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  support::TempDir dir, tree;
  fs::copy_file(fs::path(LUMIROAD_WIN16_PROGRAM_DIR) / "HELLO16.EXE", tree.path() / "HELLO16.EXE");
  const fs::path image = dir.path() / "cover.iso";
  ASSERT_TRUE(support::MakeDiscImage(tree.path(), image, support::ImageNames::Plain, "COVER CD 7"));
  std::string error;
  auto disc = pc::disc::ExtractedDisc(image, dir.path() / "cache", 1ull << 30, {}, &error);
  ASSERT_TRUE(disc) << error;
  std::string serial = ReadAll(*disc / ".windows-serial");  // "1A2B3C4D\n", which Wine shows as 1a2b-3c4d
  ASSERT_EQ(serial.size(), 9u);
  for (char& c : serial) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  serial = serial.substr(0, 4) + "-" + serial.substr(4, 4);

  // A prefix of its own, without the downloads a new prefix offers. Wine takes in its drives when its
  // wineserver starts, so D: is linked once the server of the prefix's creation has ended; the last
  // wineserver is ended before the folder goes.
  const std::string command = "cd '" + dir.path().string() + "' && export WINEPREFIX='" +
                              (dir.path() / "prefix").string() +
                              "' WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' && "
                              "wineboot -i >/dev/null 2>&1 && wineserver -w && "
                              "ln -s '" +
                              disc->string() +
                              "' \"$WINEPREFIX/dosdevices/d:\" && "
                              "timeout 120 wine cmd /c 'vol d:& d:\\HELLO16.EXE' >stdout.txt 2>/dev/null; "
                              "r=$?; wineserver -k; exit $r";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // a Windows 3.x program always ends with 0 in Wine
  const std::string out = ReadAll(dir.path() / "stdout.txt");
  EXPECT_NE(out.find("Volume in drive d is COVER CD 7\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Volume Serial Number is " + serial), std::string::npos) << out;
  EXPECT_NE(out.find("Hello from Windows 3.1"), std::string::npos) << out;
  EXPECT_EQ(ReadAll(dir.path() / "HELLO16.OUT"), "Hello from Windows 3.1\r\n");
}

}  // namespace

// The built-in drives: a launcher installation whose map and configuration are well-formed, and whose
// entries' check files are on the demo CD.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

// The path is a macro supplied at build time, so these tests read the demo tree where it lies and
// run no launcher code. Below it, C and D stand for the two drives.
const fs::path kDemo = LUMIROAD_SOURCE_DEMO;

// Binary mode keeps each CR LF as two bytes, which the line checks depend on. A file that cannot
// be opened yields an empty string, so it shows up as too few lines.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines split at CR LF; `rest` is what follows the last CR LF.
std::vector<std::string> Lines(const std::string& text, std::string& rest) {
  std::vector<std::string> lines;
  // Only the pair ends a line: a lone CR or LF stays inside the line and counts towards its width.
  std::size_t at = 0, crlf;
  while ((crlf = text.find("\r\n", at)) != std::string::npos) {
    lines.push_back(text.substr(at, crlf - at));
    at = crlf + 2;
  }
  // Text that ends in CR LF leaves this empty; "a\r\nb" gives one line and the rest "b".
  rest = text.substr(at);
  return lines;
}

TEST(DemoDrives, InstallationHasWhatTheLauncherNeeds) {
  for (const char* f :
       {"C/LUMIROAD.EXE", "C/GRAPH/VGAVESA.BGI", "L/LC/LC.EXE", "C/MAPS/DEMO.MAP", "C/LUMIROAD.INI"})
    EXPECT_TRUE(fs::is_regular_file(kDemo / f)) << f;
  EXPECT_TRUE(fs::is_directory(kDemo / "C/TEMPORY"));
  // The file manager's directory is on C:, its program on the read-only native L: only.
  EXPECT_TRUE(fs::is_directory(kDemo / "C/LC"));
  EXPECT_FALSE(fs::exists(kDemo / "C/LC/LC.EXE"));
}

// C:\COMMAND.COM is what its source assembles to (a DOS program that hands its line to DOSBox's shell).
TEST(DemoDrives, TheShellOnCIsItsAssembledSource) {
  EXPECT_EQ(Read(kDemo / "C/COMMAND.COM"), support::DosProgram("COMMAND"));
}

TEST(DemoDrives, MapIsWellFormedAndItsCheckFilesAreOnTheCd) {
  std::string separator;
  // Eight bytes, ten times: a separator line of 80 bytes.
  for (int i = 0; i < 10; ++i) separator += "\xDB\xB2\xB1\xB0\x20\xB0\xB1\xB2";
  std::string rest;
  auto lines = Lines(Read(kDemo / "C/MAPS/DEMO.MAP"), rest);
  EXPECT_EQ(rest, "") << "every line ends with CR LF";
  ASSERT_GE(lines.size(), 2u);
  EXPECT_LE(lines[0].size(), 57u);
  EXPECT_EQ(lines[1], separator);
  std::size_t i = 2;
  int entries = 0;
  while (i < lines.size()) {
    ++entries;
    // Six fields and the description header make seven lines. Asserting that they exist keeps the
    // indexing up to i + 6 inside the vector.
    ASSERT_LE(i + 7, lines.size());
    const std::size_t widths[] = {36, 31, 31, 31, 7, 77};
    for (int f = 0; f < 6; ++f) EXPECT_LE(lines[i + f].size(), widths[f]) << lines[i + f];
    std::string check = lines[i + 5];
    ASSERT_EQ(check.rfind("D:\\", 0), 0u) << check;
    // "D:\A\B.EXE" becomes "A/B.EXE", looked up below the demo's D directory.
    std::string host = check.substr(3);
    for (char& c : host)
      if (c == '\\') c = '/';
    EXPECT_TRUE(fs::is_regular_file(kDemo / "D" / host)) << check;
    EXPECT_EQ(lines[i + 6], "----------Beschreibung----------");
    i += 7;
    int description = 0;
    // The loop also stops at the end of the file; the assertion after it tells a missing batch
    // header from a found one.
    while (i < lines.size() && lines[i] != "----------Batch----------") {
      EXPECT_LE(lines[i++].size(), 39u);
      ++description;
    }
    EXPECT_LE(description, 21);
    ASSERT_LT(i, lines.size()) << "batch header missing";
    ++i;
    int batch = 0;
    while (i < lines.size() && lines[i] != separator) {
      EXPECT_LE(lines[i++].size(), 77u);
      ++batch;
    }
    EXPECT_LE(batch, 105);
    ASSERT_LT(i, lines.size()) << "the last entry ends with the separator";
    ++i;
  }
  EXPECT_GE(entries, 1);
}

TEST(DemoDrives, ConfigurationNamesTheDemoMap) {
  std::string rest;
  auto lines = Lines(Read(kDemo / "C/LUMIROAD.INI"), rest);
  // Nineteen ended lines and the open "@End" make twenty in all.
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(rest, "@End") << "the last line has no line end";
  for (int l : {0, 1, 2, 3, 4, 5, 6, 7}) EXPECT_EQ(lines[l].size(), 42u) << "box line " << l + 1;
  EXPECT_EQ(lines[9], "@Colors");
  EXPECT_EQ(lines[13], "@Map");
  // The line after "@Map" holds the map's name without its extension.
  EXPECT_TRUE(fs::is_regular_file(kDemo / "C/MAPS" / (lines[14] + ".MAP"))) << lines[14];
}

}  // namespace

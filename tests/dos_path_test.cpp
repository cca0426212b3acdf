/*
 * Checks the text rules for DOS names with no drive mounted and no host file touched: which names
 * a path may hold, how letters are raised, how a wildcard pattern meets a name and which names
 * belong to devices. Each test runs a few literal cases through one function. The rules are not
 * the same everywhere: matching accepts "." and "..", which the name check refuses.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/dos.h"

namespace {

using pc::dospath::IsDeviceName;
using pc::dospath::IsValidName;
using pc::dospath::Matches;
using pc::dospath::Upper;

TEST(DosPathTest, ValidNames) {
  struct Case {
    // A std::string, because the last case holds a NUL. As a C string it would end after "A",
    // which is a valid name.
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"A", true},
      {"GAME.EXE", true},
      {"ABCDEFGH.IJK", true},
      {"READ-ME.1ST", true},
      {"A~1.TXT", true},
      {"{}~`", true},
      {"#$%&'()!.@^_", true},
      {"\xA0\xBD\xE5\xF6\xFF.A", true},       // the bytes above 7Fh that DOSBox takes in a path
      {std::string("ÄNDERN.DAT"_cp), false},  // a CP437 letter: DOSBox refuses it in a path
      {"", false},
      {".", false},
      {"..", false},
      {".EXE", false},
      {"ABCDEFGHI", false},
      {"A.ABCD", false},
      {"A.", false},
      {"A.B.C", false},
      {"A B", false},
      {"A*", false},
      {"A?", false},
      {"A+B", false},
      {"A,B", false},
      {"A/B", false},
      {"A:", false},
      {"A;B", false},
      {"A<B", false},
      {"A=B", false},
      {"A>B", false},
      {"A[B", false},
      {"A\\B", false},
      {"A]B", false},
      {"A|B", false},
      {"A\"B", false},
      {"A\tB", false},
      {std::string("A\0B", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidName(c.name), c.valid) << '"' << c.name << '"';
}

TEST(DosPathTest, UpperChangesOnlyAsciiLetters) {
  EXPECT_EQ(Upper("readme.txt"), "README.TXT");
  EXPECT_EQ(Upper("äz{}~1"_cp), "äZ{}~1"_cp);  // CP437 letters keep their case, as DOS does
}

// '?' also stands for a missing character at the end of a part, so "AB?.*" takes AB.TXT, but not
// for one in the middle, so "A?C.*" refuses AC.TXT. A pattern without an extension wants a name
// without one, which is why "*" refuses GAME.EXE.
TEST(DosPathTest, WildcardMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "GAME.EXE", true},
      {"*.*", "README", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.EXE", "GAME.EXE", true},
      {"*.EXE", "GAME.COM", false},
      {"*.EXE", "EXE", false},
      {"*", "README", true},
      {"*", "GAME.EXE", false},
      {"*.", "README", true},
      {"*.", "GAME.EXE", false},
      {"G*.E*", "GAME.EXE", true},
      {"G*X.*", "GAME.EXE", true},  // '*' takes the rest of its part; what follows it is ignored
      {"A?C.*", "ABC.TXT", true},
      {"A?C.*", "AC.TXT", false},
      {"AB?.*", "AB.TXT", true},
      {"AB??????.???", "AB", true},
      {"?.?", "A", true},
      {"?.?", "AB", false},
      {"game.exe", "GAME.EXE", true},
      {"GAME.EXE", "GAME.EX", false},
      {"GAME", "GAME.EXE", false},
      {"LONGNAMEX.TXT", "LONGNAME.TXT", true},  // a pattern part is cut to 8.3 as DOS parses it
      {"..", "..", true},
      {"..", ".", false},
      {"?", ".", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Matches(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

TEST(DosPathTest, DeviceNames) {
  for (const char* name :
       {"CON", "con.txt", "NUL.BAT", "AUX", "PRN.X", "LPT1", "COM1", "COM4.DAT", "EMMXXXX0", "MSCD001"})
    EXPECT_TRUE(IsDeviceName(name)) << name;
  // Near misses: the part before the dot must be a whole device name, and one in the extension
  // does not count.
  for (const char* name : {"CONFIG.SYS", "COM5", "LPT2", "NULL", "A.CON", "CO"})
    EXPECT_FALSE(IsDeviceName(name)) << name;
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/dos.h"

namespace {

using pc::dospath::Alias;
using pc::dospath::IsValidName;
using pc::dospath::Matches;
using pc::dospath::Upper;

TEST(DosPathTest, ValidNames) {
  struct Case {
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
      {std::string("ÄNDERN.DAT"_cp), true},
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

TEST(DosPathTest, Aliases) {
  struct Case {
    std::string name;
    int n;
    std::string alias;
  };
  const Case cases[] = {
      {"Long Name.text", 1, "LONGNA~1.TEX"},
      {"My.File.Name.txt", 1, "MYFILE~1.TXT"},
      {"readme.txt", 2, "README~2.TXT"},
      {"ab", 1, "AB~1"},
      {"a+b=c[1].html", 3, "ABC1~3.HTM"},
      {"LongFileName", 12, "LONGF~12"},
      {"??.txt", 1, "~1.TXT"},  // unmappable host characters come in as '?'
      {std::string("Größe über.dat"_cp), 1, std::string("GRößEü~1.DAT"_cp)},
  };
  for (const Case& c : cases) {
    std::string alias = Alias(c.name, c.n);
    EXPECT_EQ(alias, c.alias) << c.name;
    EXPECT_TRUE(IsValidName(alias)) << alias;
  }
}

}  // namespace

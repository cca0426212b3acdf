// The byte text helpers: only ASCII letters change case, trimming keeps inner blanks, words split at runs
// of blanks and tabs.
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

using pc::text::LowerAscii;
using pc::text::Trim;
using pc::text::TrimLeft;
using pc::text::UpperAscii;
using pc::text::Words;

TEST(Text, CaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperAscii("c:\\spiele\\doom.exe"), "C:\\SPIELE\\DOOM.EXE");
  EXPECT_EQ(UpperAscii("r\x84tsel\x81[]{}"), "R\x84TSEL\x81[]{}");  // ä, ü and the neighbours of the letters
  EXPECT_EQ(LowerAscii("AUTO@Z\x8E"), "auto@z\x8E");
}

TEST(Text, TrimAndWords) {
  struct Case {
    std::string_view text, trimmed, left;
    std::vector<std::string_view> words;
  };
  const Case cases[] = {
      {"", "", "", {}},
      {" \t ", "", "", {}},
      {"  a  b\t", "a  b", "a  b\t", {"a", "b"}},
      {"eins\tzwei  drei", "eins\tzwei  drei", "eins\tzwei  drei", {"eins", "zwei", "drei"}},
      {"x\r", "x\r", "x\r", {"x\r"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.text), c.trimmed) << c.text;
    EXPECT_EQ(TrimLeft(c.text), c.left) << c.text;
    EXPECT_EQ(Words(c.text), c.words) << c.text;
  }
  EXPECT_EQ(Trim(" x\r\n", " \t\r\n"), "x");
}

}  // namespace

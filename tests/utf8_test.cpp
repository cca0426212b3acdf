#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace pc {
namespace {

TEST(DecodeUtf8, ReadsOneSequenceAndSaysWhatIsWrongWithABadOne) {
  struct Case {
    std::string text;
    char32_t code;
    std::size_t length;
    bool ok, truncated;
  };
  const Case cases[] = {
      {"A", U'A', 1, true, false},
      {"\xC3\x84rger", U'\u00C4', 2, true, false},          // Ä
      {"\xE2\x82\xAC", U'\u20AC', 3, true, false},          // €
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true, false},  // four bytes
      {"\x80x", 0, 1, false, false},                        // a continuation byte leads
      {"\xF8x", 0, 1, false, false},                        // no sequence starts with F8
      {"\xC3x", 0, 1, false, false},                        // a bad continuation byte
      {"\xE2\x82", 0, 1, false, true},                      // cut off by the end
  };
  for (const Case& c : cases) {
    Utf8Char u = DecodeUtf8(c.text);
    EXPECT_EQ(u.ok, c.ok) << c.text;
    EXPECT_EQ(u.truncated, c.truncated) << c.text;
    EXPECT_EQ(u.length, c.length) << c.text;
    if (c.ok) {
      EXPECT_EQ(u.code, c.code) << c.text;
    }
  }
}

TEST(Utf8ToCp437, MarksWhatItCannotConvertAndStopsAtACutOffSequence) {
  EXPECT_EQ(Utf8ToCp437("\xC3\x84ndern"),
            "\x8E"
            "ndern");
  EXPECT_EQ(Utf8ToCp437("1\xE2\x82\xAC"), "1?");  // € has no CP437 byte
  EXPECT_EQ(Utf8ToCp437("\x80"
                        "a\xC3x"),
            "?a?x");                              // bad bytes are skipped one at a time
  EXPECT_EQ(Utf8ToCp437("ab\xE2\x82"), "ab?");    // the cut-off end is one mark
  EXPECT_EQ("Ändern"_cp, Utf8ToCp437("Ändern"));  // the literal agrees with the conversion
}

}  // namespace
}  // namespace pc

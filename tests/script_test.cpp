/*
 * Feeds short scripts to ParseScript and checks both outcomes: the flat event list a good script
 * expands to, and the line number and reason reported for a bad one.
 */
#include "platform/headless/script.h"

#include <gtest/gtest.h>

using namespace pc::headless;

namespace {

TEST(Script, CommandsBecomeEvents) {
  std::vector<ScriptEvent> events;
  ScriptError error;
  ASSERT_TRUE(ParseScript("# comment\n\nclick 10 20 right\nkey Alt+X\ntype äb\nwait 250\nshot a b.png\n",
                          events, error));
  // Must be an ASSERT, since the lines below index up to 10; the comment and blank line add no
  // events, while the click alone fills indexes 0 to 4.
  ASSERT_EQ(events.size(), 11u);
  EXPECT_EQ(std::get<MoveEvent>(events[0]).x, 10);
  EXPECT_EQ(std::get<WaitEvent>(events[1]).ms, kClickHoldMs);
  EXPECT_EQ(std::get<ButtonEvent>(events[2]).button, 2);
  EXPECT_TRUE(std::get<ButtonEvent>(events[2]).down);
  EXPECT_FALSE(std::get<ButtonEvent>(events[4]).down);
  EXPECT_EQ(std::get<KeyEvent>(events[6]).key.scan, 45);
  // The two UTF-8 bytes of ä arrive as one key event holding its DOS code page 437 byte, so b
  // follows directly at index 8.
  EXPECT_EQ(std::get<KeyEvent>(events[7]).key.character, 0x84);
  EXPECT_EQ(std::get<KeyEvent>(events[8]).key.character, 'b');
  EXPECT_EQ(std::get<WaitEvent>(events[9]).ms, 250);
  EXPECT_EQ(std::get<ShotEvent>(events[10]).file, "a b.png");
}

TEST(Script, BadLinesSayWhichAndWhy) {
  struct Case {
    const char* text;
    int line;
    // Only a fragment of the message, so the rest of its wording may change.
    const char* why;
  };
  const Case cases[] = {
      {"move 1\n", 1, "two whole numbers"},     {"wait 5\nmove 700 1\n", 2, "outside"},
      {"down sideways\n", 1, "unknown button"}, {"key Foo\n", 1, "unknown key"},
      {"wait -1\n", 1, "milliseconds"},         {"shot\n", 1, "file name"},
      {"\n\njump 1 2\n", 3, "unknown command"},
  };
  for (const auto& c : cases) {
    std::vector<ScriptEvent> events;
    ScriptError error;
    EXPECT_FALSE(ParseScript(c.text, events, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_NE(error.message.find(c.why), std::string::npos) << error.message;
  }
}

}  // namespace

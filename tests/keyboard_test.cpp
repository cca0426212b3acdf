/*
 * Checks how key names and characters become pairs of character and scan code, how the BIOS buffer
 * queues them and how a read hands out extended keys. The name tests call the lookups directly.
 * The buffer test drives pc::Bios over a backend that does nothing, so no clock or screen takes
 * part, while the last test sends scripted keys through a whole launcher.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include "platform/bios.h"
#include "tests/support/harness.h"

namespace {

TEST(KeyNames, KeystrokesOfAPcKeyboard) {
  struct Case {
    const char* name;
    int character;
    int scan;
  };
  // Ctrl+C gives 3, the place of C in the alphabet; keys with character 0 are told apart by scan
  // code alone.
  const Case cases[] = {
      {"a", 'a', 0x1E},     {"A", 'A', 0x1E},      {"1", '1', 0x02},       {"Enter", 13, 0x1C},
      {"Esc", 27, 0x01},    {"Tab", 9, 0x0F},      {"Backspace", 8, 0x0E}, {"Space", 32, 0x39},
      {"Up", 0, 72},        {"Down", 0, 80},       {"F1", 0, 59},          {"F10", 0, 68},
      {"F12", 0, 0x86},     {"Alt+X", 0, 45},      {"alt+x", 0, 45},       {"Alt+F5", 0, 108},
      {"Ctrl+F5", 0, 0x62}, {"Shift+F5", 0, 0x58}, {"Ctrl+C", 3, 0x2E},    {"Shift+a", 'A', 0x1E},
  };
  for (const auto& c : cases) {
    auto k = pc::KeyFromName(c.name);
    // Fatal, because the next lines dereference k.
    ASSERT_TRUE(k) << c.name;
    EXPECT_EQ(k->character, c.character) << c.name;
    EXPECT_EQ(k->scan, c.scan) << c.name;
  }
  for (const char* bad : {"", "Alt+", "Hyper+A", "F13", "Enterr", "\x01"})
    EXPECT_FALSE(pc::KeyFromName(bad)) << bad;
}

TEST(KeyNames, GermanLettersArriveAsTheirCodePage437Codes) {
  EXPECT_EQ(pc::KeyFromCharacter(0x84).scan, 0x28);  // ä
  EXPECT_EQ(pc::KeyFromCharacter(0x9A).scan, 0x1A);  // Ü
  EXPECT_EQ(pc::KeyFromCharacter(0xE1).scan, 0x0C);  // ß
  EXPECT_EQ(pc::KeyFromCharacter(0xAF).scan, 0);     // » has no key of its own
}

class NullBackend : public pc::Backend {
 public:
  void Attach(const pc::Display&, pc::InputSink&) override {}
  std::int64_t NowMs() override { return 0; }
  void Poll(bool) override {}
  void Wait(std::int64_t) override {}
  void WaitUntil(std::int64_t) override {}
  void ConsoleWrite(std::string_view) override {}
  void Tone(int) override {}
  void Silence() override {}
};

TEST(BiosKeyboardBuffer, RingOfFifteenKeystrokes) {
  NullBackend backend;
  pc::Bios bios(backend);
  EXPECT_EQ(bios.PeekWord(pc::Bios::kKeyboardStart), 0x1E);
  // From 0x1E to 0x3E are 32 bytes, or 16 slots of two bytes. One slot stays free so that head
  // equal to tail can mean empty, which leaves 15 keystrokes.
  EXPECT_EQ(bios.PeekWord(pc::Bios::kKeyboardEnd), 0x3E);
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(bios.PushKey({static_cast<std::uint8_t>('a' + i), 0}));
  EXPECT_FALSE(bios.PushKey({'z', 0})) << "a full buffer drops the keystroke";
  EXPECT_EQ(bios.KeyCount(), 15);
  for (int round = 0; round < 40; ++round) {  // wraps around the end many times
    // Popping comes first: the ring is full, and a push before it would be refused.
    pc::Keystroke k = bios.PopKey();
    EXPECT_TRUE(bios.PushKey(k));
  }
  EXPECT_EQ(bios.KeyCount(), 15);
  std::uint16_t head = bios.PeekWord(pc::Bios::kKeyboardHead);
  EXPECT_GE(head, 0x1E);
  EXPECT_LT(head, 0x3E);
  bios.ClearKeys();
  EXPECT_FALSE(bios.KeyAvailable());
}

TEST(Keyboard, ExtendedKeysArriveAsZeroThenScanCode) {
  support::LauncherFixture f("key F10\nkey a\n");
  std::vector<int> read;
  f.Run([&] {
    // Two keys take three reads, since F10 alone yields 0 and then 68.
    for (int i = 0; i < 3; ++i) read.push_back(f.pc->keyboard.ReadKey());
  });
  EXPECT_EQ(read, (std::vector<int>{0, 68, 'a'}));
}

}  // namespace

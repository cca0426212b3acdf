/*
 * Turns key names and CP437 characters into BIOS keystrokes, and hands keystrokes to the program
 * one byte at a time. The two conversions are stateless lookups in the tables below. The reading
 * side takes keystrokes from the BIOS buffer and splits an extended key over two reads, holding
 * the scan code in between. Polling is what lets new input arrive, so a wait for a key has to keep
 * polling.
 */
#include "platform/keyboard.h"

#include <array>
#include <cctype>
#include <string>

#include "platform/bios.h"
#include "platform/text.h"

namespace pc {

namespace {

struct CharKey {
  char lower;
  char upper;
  std::uint8_t scan;
};

// US layout rows: unshifted and shifted characters of each key with its scan code.
constexpr std::array<CharKey, 47> kCharKeys = {{
    {'1', '!', 0x02}, {'2', '@', 0x03},  {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08},  {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D},  {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14},  {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19},  {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20},  {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25},  {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},
}};

// Both characters of a key give the same scan code: '1' and '!' are 0x02. The space bar is missing
// from the table and is answered apart.
std::optional<std::uint8_t> ScanOfCharacter(char c) {
  for (auto& k : kCharKeys)
    if (k.lower == c || k.upper == c) return k.scan;
  if (c == ' ') return 0x39;
  return std::nullopt;
}

struct NamedKey {
  const char* name;
  std::uint8_t character;  // 0 for an extended key
  std::uint8_t scan;
  std::uint8_t shiftScan, ctrlScan, altScan;  // extended scan codes with a modifier (0: as plain)
};

// Names must stay in lower case, since KeyFromName lowers its input before comparing.
constexpr std::array<NamedKey, 27> kNamedKeys = {{
    {"enter", 13, 0x1C, 0, 0, 0x1C},    {"esc", 27, 0x01, 0, 0, 0x01},
    {"tab", 9, 0x0F, 0x0F, 0x94, 0xA5}, {"backspace", 8, 0x0E, 0, 0, 0x0E},
    {"space", 32, 0x39, 0, 0, 0},       {"up", 0, 0x48, 0, 0x8D, 0x98},
    {"down", 0, 0x50, 0, 0x91, 0xA0},   {"left", 0, 0x4B, 0, 0x73, 0x9B},
    {"right", 0, 0x4D, 0, 0x74, 0x9D},  {"home", 0, 0x47, 0, 0x77, 0x97},
    {"end", 0, 0x4F, 0, 0x75, 0x9F},    {"pgup", 0, 0x49, 0, 0x84, 0x99},
    {"pgdn", 0, 0x51, 0, 0x76, 0xA1},   {"ins", 0, 0x52, 0, 0x92, 0xA2},
    {"del", 0, 0x53, 0, 0x93, 0xA3},    {"f1", 0, 0x3B, 0x54, 0x5E, 0x68},
    {"f2", 0, 0x3C, 0x55, 0x5F, 0x69},  {"f3", 0, 0x3D, 0x56, 0x60, 0x6A},
    {"f4", 0, 0x3E, 0x57, 0x61, 0x6B},  {"f5", 0, 0x3F, 0x58, 0x62, 0x6C},
    {"f6", 0, 0x40, 0x59, 0x63, 0x6D},  {"f7", 0, 0x41, 0x5A, 0x64, 0x6E},
    {"f8", 0, 0x42, 0x5B, 0x65, 0x6F},  {"f9", 0, 0x43, 0x5C, 0x66, 0x70},
    {"f10", 0, 0x44, 0x5D, 0x67, 0x71}, {"f11", 0, 0x85, 0x87, 0x89, 0x8B},
    {"f12", 0, 0x86, 0x88, 0x8A, 0x8C},
}};

}  // namespace

// Letters of the German layout and the control keys are settled first, because the US table lacks
// them. 'A' then gives {65, 0x1E} through the table.
Keystroke KeyFromCharacter(std::uint8_t c) {
  switch (c) {
    case 0x84:
    case 0x8E:
      return {c, 0x28};  // ä Ä on the German keyboard
    case 0x94:
    case 0x99:
      return {c, 0x27};  // ö Ö
    case 0x81:
    case 0x9A:
      return {c, 0x1A};  // ü Ü
    case 0xE1:
      return {c, 0x0C};  // ß
    case 13:
      return {13, 0x1C};
    case 27:
      return {27, 0x01};
    case 9:
      return {9, 0x0F};
    case 8:
      return {8, 0x0E};
    default:
      break;
  }
  if (c < 0x80) {
    if (auto scan = ScanOfCharacter(static_cast<char>(c))) return {c, *scan};
  }
  return {c, 0};
}

// Strips at most one modifier, then treats a single remaining character as a typed key and
// anything longer as a key name. "ctrl+alt+x" leaves "alt+x", which is no name, so the result is
// nothing.
std::optional<Keystroke> KeyFromName(std::string_view name) {
  enum { None, Shift, Ctrl, Alt } modifier = None;
  std::string_view rest = name;
  if (rest.size() > 1) {
    // Six characters are enough for the longest prefix, "shift+".
    std::string prefix = text::LowerAscii(rest.substr(0, std::min<std::size_t>(rest.size(), 6)));
    if (prefix.rfind("alt+", 0) == 0) {
      modifier = Alt;
      rest.remove_prefix(4);
    } else if (prefix.rfind("ctrl+", 0) == 0) {
      modifier = Ctrl;
      rest.remove_prefix(5);
    } else if (prefix.rfind("shift+", 0) == 0) {
      modifier = Shift;
      rest.remove_prefix(6);
    }
  }
  if (rest.empty()) return std::nullopt;

  if (rest.size() == 1) {
    char c = rest[0];
    auto scan = ScanOfCharacter(c);
    if (!scan || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
      return std::nullopt;
    switch (modifier) {
      case None:
        return Keystroke{static_cast<std::uint8_t>(c), *scan};
      case Shift: {
        // Either character of the key gives the shifted one: "shift+a" and "shift+A" both give
        // 'A', "shift+1" gives '!'. Space is not in the table and stays as it is.
        for (auto& k : kCharKeys)
          if (k.lower == c || k.upper == c) return Keystroke{static_cast<std::uint8_t>(k.upper), k.scan};
        return Keystroke{static_cast<std::uint8_t>(c), *scan};
      }
      case Ctrl: {
        char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Letters become control codes 1 to 26, so Ctrl+C is {3, 0x2E}; a digit or punctuation
        // mark with Ctrl is refused.
        if (l >= 'a' && l <= 'z') return Keystroke{static_cast<std::uint8_t>(l - 'a' + 1), *scan};
        return std::nullopt;
      }
      case Alt: {
        char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The digit row has Alt codes of its own: Alt+1 is 0x78, Alt+9 is 0x80 and Alt+0 is 0x81.
        // Letters keep their plain scan code with character 0, so Alt+X is {0, 0x2D}.
        if (l >= '1' && l <= '9') return Keystroke{0, static_cast<std::uint8_t>(0x78 + (l - '1'))};
        if (l == '0') return Keystroke{0, 0x81};
        if (l == '-') return Keystroke{0, 0x82};
        if (l == '=') return Keystroke{0, 0x83};
        return Keystroke{0, *scan};
      }
    }
  }

  std::string key = text::LowerAscii(rest);
  for (auto& k : kNamedKeys) {
    if (key != k.name) continue;
    bool extended = k.character == 0 || key[0] == 'f';
    switch (modifier) {
      case None:
        return Keystroke{k.character, k.scan};
      case Shift:
        // Tab has a character of its own and so does not count as extended; without this case
        // Shift+Tab would come out as plain Tab.
        if (key == "tab") return Keystroke{0, 0x0F};
        // Shift+F1 gives {0, 0x54}; Shift+Home has 0 in the table and falls through to the plain
        // {0, 0x47}.
        if (extended && k.shiftScan) return Keystroke{0, k.shiftScan};
        return Keystroke{k.character, k.scan};
      case Ctrl:
        // Ctrl changes the character of these two keys, not the scan code, which the table cannot
        // express.
        if (key == "enter") return Keystroke{10, 0x1C};
        if (key == "backspace") return Keystroke{127, 0x0E};
        if (k.ctrlScan) return Keystroke{0, k.ctrlScan};
        return Keystroke{k.character, k.scan};
      case Alt:
        if (k.altScan) return Keystroke{0, k.altScan};
        return Keystroke{k.character, k.scan};
    }
  }
  return std::nullopt;
}

// The poll comes first, even with a scan code pending, so that a program looping on this test
// keeps receiving input.
bool Keyboard::KeyPressed() {
  poll_();
  return pendingScan_.has_value() || bios_.KeyAvailable();
}

// The second half of an extended key is returned without a poll. Up, {0, 0x48}, gives 0 at one
// call and 0x48 at the next.
std::uint8_t Keyboard::ReadKey() {
  if (pendingScan_) {
    std::uint8_t s = *pendingScan_;
    pendingScan_.reset();
    return s;
  }
  while (!bios_.KeyAvailable()) poll_();
  Keystroke k = bios_.PopKey();
  if (k.character == 0 || k.character == 0xE0) {
    // 0xE0 is also a CP437 character; with scan code 0 it was typed as such and is returned whole.
    // With another scan code it marks an extended key, which the program sees as 0 and the scan
    // code.
    if (k.character == 0xE0 && k.scan == 0) return 0xE0;
    pendingScan_ = k.scan;
    return 0;
  }
  return k.character;
}

}  // namespace pc

/*
 * Turns the text of a headless script into the flat list of events that the backend plays.
 * ParseScript takes the text line by line, splits each line into words to find the command and
 * check its arguments, and appends one or more events. Commands whose argument is free text go
 * back to the raw line, because splitting would lose its blanks. Parsing stops at the first bad
 * line, and events added before it stay in the caller's list.
 */
#include "platform/headless/script.h"

#include <charconv>
#include <sstream>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace pc::headless {

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Accepts a string only when the number uses all of it: "12" parses, while "12a", "+5" and an
// empty string fail.
bool ParseInt(const std::string& s, std::int64_t& value) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ParseButton(const std::vector<std::string>& w, std::size_t index, std::uint16_t& button,
                 std::string& why) {
  // A missing button word means the left button. `index` is where that word would stand: 3 for
  // click, after X and Y, and 1 for down and up.
  if (w.size() <= index) {
    button = 1;
    return true;
  }
  if (w.size() > index + 1) {
    why = "too many words";
    return false;
  }
  if (w[index] == "left")
    button = 1;
  else if (w[index] == "right")
    button = 2;
  else if (w[index] == "middle")
    button = 4;
  else {
    why = "unknown button '" + w[index] + "' (left, right or middle)";
    return false;
  }
  return true;
}

// The rest of the line after the command word and one blank.
std::string Rest(const std::string& line, const std::string& command) {
  // Only blanks can precede the command, so the first match is the command itself. Just one blank
  // after it is dropped: "type  hi" with two blanks gives " hi", and a bare "type" gives an empty
  // string.
  std::size_t start = line.find(command);
  std::size_t p = start + command.size();
  if (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  return line.substr(p);
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<ScriptEvent>& events, ScriptError& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Every failure goes through here, so the caller gets the 1-based number of the current line;
  // blank and comment lines count too.
  auto fail = [&](std::string why) {
    error.line = number;
    error.message = std::move(why);
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    // Scripts with CR LF line ends leave a CR here. Rest reads the raw line, so the CR would
    // otherwise be typed as a key or end up in a file name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto w = Words(line);
    // Only a # that starts the first word makes a comment, so "type #1" still types "#1".
    if (w.empty() || w[0][0] == '#') continue;
    const std::string& cmd = w[0];
    std::string why;
    if (cmd == "move" || cmd == "click") {
      std::int64_t x, y;
      if (w.size() < 3 || !ParseInt(w[1], x) || !ParseInt(w[2], y))
        return fail(cmd + " needs two whole numbers X Y");
      // The range is checked on the 64-bit values, which lets the casts to int below lose nothing.
      if (x < 0 || x > 639 || y < 0 || y > 479) return fail("position outside 0..639 x 0..479");
      if (cmd == "move") {
        if (w.size() > 3) return fail("too many words");
        events.emplace_back(std::in_place_type<MoveEvent>,
                            MoveEvent{static_cast<int>(x), static_cast<int>(y)});
      } else {
        std::uint16_t b;
        if (!ParseButton(w, 3, b, why)) return fail(why);
        // A click as a hand makes it: the pointer rests, the button is held, and it comes up; each step
        // lasts kClickHoldMs of virtual time, so that the program's polling loops see every one of them.
        events.emplace_back(std::in_place_type<MoveEvent>,
                            MoveEvent{static_cast<int>(x), static_cast<int>(y)});
        events.emplace_back(std::in_place_type<WaitEvent>, WaitEvent{kClickHoldMs});
        events.emplace_back(std::in_place_type<ButtonEvent>, ButtonEvent{b, true});
        events.emplace_back(std::in_place_type<WaitEvent>, WaitEvent{kClickHoldMs});
        events.emplace_back(std::in_place_type<ButtonEvent>, ButtonEvent{b, false});
        events.emplace_back(std::in_place_type<WaitEvent>, WaitEvent{kClickHoldMs});
      }
    } else if (cmd == "down" || cmd == "up") {
      std::uint16_t b;
      if (!ParseButton(w, 1, b, why)) return fail(why);
      events.emplace_back(std::in_place_type<ButtonEvent>, ButtonEvent{b, cmd == "down"});
    } else if (cmd == "key") {
      if (w.size() != 2) return fail("key needs one key name");
      std::string name = w[1];
      std::optional<Keystroke> k;
      // KeyFromName takes only ASCII characters, so a name that converts to a single CP437 byte
      // from 0x80 up, such as ä (0x84), goes to KeyFromCharacter instead. Such a letter therefore
      // can't carry an Alt+, Ctrl+ or Shift+ prefix.
      std::string cp = Utf8ToCp437(name);
      if (cp.size() == 1 && static_cast<unsigned char>(cp[0]) >= 0x80)
        k = KeyFromCharacter(static_cast<std::uint8_t>(cp[0]));
      else
        k = KeyFromName(name);
      if (!k) return fail("unknown key '" + name + "'");
      events.emplace_back(std::in_place_type<KeyEvent>, KeyEvent{*k});
    } else if (cmd == "type") {
      std::string cp = Utf8ToCp437(Rest(line, "type"));
      // Each CP437 byte becomes a key event of its own, so each waits for buffer room separately;
      // empty text adds no event.
      for (unsigned char c : cp)
        events.emplace_back(std::in_place_type<KeyEvent>, KeyEvent{KeyFromCharacter(c)});
    } else if (cmd == "wait") {
      std::int64_t ms;
      if (w.size() != 2 || !ParseInt(w[1], ms) || ms < 0) return fail("wait needs milliseconds");
      events.emplace_back(std::in_place_type<WaitEvent>, WaitEvent{ms});
    } else if (cmd == "shot" || cmd == "textshot") {
      // The name is the whole rest of the line, so it may contain blanks, and trailing blanks
      // belong to it.
      std::string file = Rest(line, cmd);
      if (file.empty()) return fail(cmd + " needs a file name");
      events.emplace_back(std::in_place_type<ShotEvent>, ShotEvent{file, cmd == "textshot"});
    } else {
      return fail("unknown command '" + cmd + "'");
    }
  }
  return true;
}

}  // namespace pc::headless

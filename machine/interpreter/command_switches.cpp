/*
 * Turns the argument lists of DIR, COPY and DEL into records of switches, paths and an error text,
 * without printing or touching a file. Each parser walks its arguments once, in order: what starts
 * with '/' is a switch, compared in upper case, and the rest are paths, apart from COPY's "+". An
 * unknown switch ends the walk at once and leaves the record half filled, so error has to be
 * looked at before the other fields. No argument may be an empty string, since its first character
 * is read unchecked.
 */
#include "machine/interpreter/command_switches.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "machine/interpreter/command_text.h"
#include "platform/cp437.h"

namespace machine {

using namespace command_text;

namespace {

std::string BadSwitch(const std::string& argument) {
  return std::string("Ungültiger Schalter - "_cp) + argument;
}
std::string TooMany(const std::string& argument) { return "Zu viele Parameter - " + argument; }

// /A and /O: the letters after the switch's own, an optional ':' between.
std::string SwitchValue(const std::string& upper) {
  // "A:H" and "AH" both give "H", and "A" alone gives an empty value. The switch's own letter must
  // be there.
  return upper.substr(upper.size() > 1 && upper[1] == ':' ? 2 : 1);
}

// COPY's switches and what each sets.
struct CopySwitch {
  std::string_view name;
  std::optional<bool> CopySwitches::*field;
  bool value;
};
// Two switches share each field, so the later one wins: "/Y /-Y" leaves ask true.
constexpr CopySwitch kCopySwitches[] = {{"/Y", &CopySwitches::ask, false},
                                        {"/-Y", &CopySwitches::ask, true},
                                        {"/A", &CopySwitches::ascii, true},
                                        {"/B", &CopySwitches::ascii, false}};

}  // namespace

DirSwitches ParseDirSwitches(const std::vector<std::string>& arguments) {
  DirSwitches d;
  for (const std::string& a : arguments) {
    if (a.front() != '/') {
      d.paths.push_back(a);
      continue;
    }
    std::string s = Upper(a.substr(1));
    // A '-' after the slash turns a switch off: "/-W" becomes "W" with off set, which makes wide
    // false even after an earlier /W.
    bool off = !s.empty() && s.front() == '-';
    if (off) s.erase(0, 1);
    struct Flag {
      const char* name;
      bool DirSwitches::*field;
    };
    static constexpr Flag kFlags[] = {{"W", &DirSwitches::wide},
                                      {"P", &DirSwitches::pause},
                                      {"B", &DirSwitches::bare},
                                      {"S", &DirSwitches::recurse},
                                      {"L", &DirSwitches::lower}};
    bool known = false;
    for (const Flag& flag : kFlags)
      if (s == flag.name) {
        d.*flag.field = !off;
        known = true;
      }
    if (known) continue;
    if (!s.empty() && s.front() == 'A') {
      // Kept apart from the letters because /A alone has none and must still differ from no /A at
      // all.
      d.attributesGiven = !off;
      d.attributes = SwitchValue(s);
    } else if (!s.empty() && s.front() == 'O') {
      d.order = SwitchValue(s);
      // The default comes before the clearing, so that /O alone gives "GN" but /-O ends with no
      // order.
      if (d.order.empty()) d.order = "GN";
      if (off) d.order.clear();
    } else {
      d.error = BadSwitch(a);
      return d;
    }
  }
  // Checked after the walk, so a bad switch anywhere is reported rather than a second path.
  if (d.paths.size() > 1) d.error = TooMany(d.paths[1]);
  return d;
}

CopySwitches ParseCopySwitches(const std::vector<std::string>& arguments) {
  CopySwitches c;
  // True where the next path is a source: at the start and after each "+". "A + B C" gives the
  // sources A and B and the destination C. The "+" must arrive as an argument of its own.
  bool expectSource = true;
  for (const std::string& a : arguments) {
    if (a == "+") {
      c.joined = true;
      expectSource = true;
      continue;
    }
    if (a.front() == '/') {
      std::string s = Upper(a);
      if (s == "/V") continue;  // verify: accepted, and changes nothing
      auto known = std::find_if(std::begin(kCopySwitches), std::end(kCopySwitches),
                                [&](const CopySwitch& k) { return s == k.name; });
      if (known == std::end(kCopySwitches)) {
        c.error = BadSwitch(a);
        return c;
      }
      c.*known->field = known->value;
      continue;
    }
    if (expectSource) {
      c.sources.push_back(a);
      expectSource = false;
    } else if (!c.destination) {
      c.destination = a;
    } else {
      c.error = TooMany(a);
      return c;
    }
  }
  return c;
}

DelSwitches ParseDelSwitches(const std::vector<std::string>& arguments) {
  DelSwitches d;
  for (const std::string& a : arguments) {
    if (a.front() != '/') {
      d.paths.push_back(a);
    } else if (Upper(a) == "/P") {
      d.ask = true;
    } else {
      d.error = BadSwitch(a);
      return d;
    }
  }
  if (d.paths.size() > 1) d.error = TooMany(d.paths[1]);
  return d;
}

}  // namespace machine

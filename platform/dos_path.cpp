// The 8.3 name rules: validity, upper case, wildcard matching and device names.
#include "platform/dos_path.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace pc::dospath {

namespace {

// The characters a name may hold: those DOS allows in names that DOSBox's DOS also takes in a path
// (letters, digits, ! # $ % & ' ( ) - @ ^ _ ` { } ~ and five bytes above 7Fh). DOSBox refuses the
// others, CP437 letters such as \x8E included, so a name holding one could be used on one side only.
bool IsNameChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view kAllowed = "!#$%&'()-@^_`{}~\xA0\xBD\xE5\xF6\xFF";
  return kAllowed.find(static_cast<char>(c)) != std::string_view::npos;
}

bool ValidPart(std::string_view part, std::size_t maxLength) {
  if (part.empty() || part.size() > maxLength) return false;
  for (unsigned char c : part)
    if (!IsNameChar(c)) return false;
  return true;
}

// A name or pattern split at its last '.' ("." and ".." are names of their own, without extension).
struct Parts {
  std::string_view base;
  std::string_view ext;
};

Parts Split(std::string_view name) {
  if (name == "." || name == "..") return {name, {}};
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The 11-character directory form of a name or pattern, blank padded; '*' becomes '?' up to the end of
// its part, and characters past a part's length are dropped, as DOS parses a file name.
std::array<char, 11> Expand(std::string_view text) {
  std::array<char, 11> out;
  out.fill(' ');
  Parts parts = Split(text);
  auto fill = [&out](std::string_view part, std::size_t start, std::size_t length) {
    for (std::size_t i = 0; i < part.size() && i < length; ++i) {
      if (part[i] == '*') {
        for (std::size_t k = i; k < length; ++k) out[start + k] = '?';
        return;
      }
      out[start + i] = text::UpperAscii(part[i]);
    }
  };
  fill(parts.base, 0, 8);
  fill(parts.ext, 8, 3);
  return out;
}

}  // namespace

bool IsValidName(std::string_view name) {
  auto dot = name.find('.');
  if (dot == std::string_view::npos) return ValidPart(name, 8);
  return ValidPart(name.substr(0, dot), 8) && ValidPart(name.substr(dot + 1), 3);
}

std::string Upper(std::string_view name) { return text::UpperAscii(name); }

bool Matches(std::string_view pattern, std::string_view name) {
  Parts parts = Split(name);
  if (parts.base.empty() || parts.base.size() > 8 || parts.ext.size() > 3) return false;
  std::array<char, 11> want = Expand(pattern);
  std::array<char, 11> have = Expand(name);
  for (std::size_t i = 0; i < want.size(); ++i)
    if (want[i] != '?' && want[i] != have[i]) return false;
  return true;
}

bool IsDeviceName(std::string_view name) {
  std::string base = Upper(name.substr(0, std::min(name.rfind('.'), name.size())));
  for (std::string_view device :
       {"CON", "NUL", "AUX", "PRN", "LPT1", "COM1", "COM2", "COM3", "COM4", "EMMXXXX0", "MSCD001"})
    if (base == device) return true;
  return false;
}

bool IsReservedDeviceName(std::string_view name) {
  if (IsDeviceName(name)) return true;
  std::string base = Upper(name.substr(0, std::min(name.rfind('.'), name.size())));
  for (std::string_view device : {"CLOCK$", "LPT2", "LPT3"})
    if (base == device) return true;
  return false;
}

}  // namespace pc::dospath

// The 8.3 name rules: validity, upper case, wildcard matching and aliases for host names.
#include <array>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace pc::dospath {

namespace {

// Characters DOS refuses in a name (the '.' separator is handled by the callers).
bool IsForbidden(unsigned char c) {
  if (c < 0x20) return true;
  static constexpr std::string_view kForbidden = " \"*+,/:;<=>?[\\]|";
  return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool ValidPart(std::string_view part, std::size_t maxLength) {
  if (part.empty() || part.size() > maxLength) return false;
  for (unsigned char c : part)
    if (c == '.' || IsForbidden(c)) return false;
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
      out[start + i] = UpperChar(part[i]);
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

std::string Upper(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = UpperChar(c);
  return out;
}

bool Matches(std::string_view pattern, std::string_view name) {
  Parts parts = Split(name);
  if (parts.base.empty() || parts.base.size() > 8 || parts.ext.size() > 3) return false;
  std::array<char, 11> want = Expand(pattern);
  std::array<char, 11> have = Expand(name);
  for (std::size_t i = 0; i < want.size(); ++i)
    if (want[i] != '?' && want[i] != have[i]) return false;
  return true;
}

std::string Alias(std::string_view cp437Name, int n) {
  auto dot = cp437Name.rfind('.');
  std::string_view base = dot == std::string_view::npos ? cp437Name : cp437Name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : cp437Name.substr(dot + 1);
  auto clean = [](std::string_view part, std::size_t maxLength) {
    std::string out;
    for (unsigned char c : part) {
      if (out.size() >= maxLength) break;
      if (c != '.' && !IsForbidden(c)) out += UpperChar(static_cast<char>(c));
    }
    return out;
  };
  std::string suffix = "~" + std::to_string(n < 1 ? 1 : n);
  if (suffix.size() > 8) suffix.resize(8);
  std::string alias = clean(base, 8 - suffix.size()) + suffix;
  std::string extension = clean(ext, 3);
  if (!extension.empty()) alias += "." + extension;
  return alias;
}

}  // namespace pc::dospath

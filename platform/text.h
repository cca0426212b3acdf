// Small helpers for byte text (ASCII, code page 437): the case of the ASCII letters (as DOS changes the
// case of names: other bytes stay), blanks trimmed, words split at blanks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pc::text {

constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}
inline std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// Without the bytes of `blanks` at either end (at its start only, for TrimLeft).
constexpr std::string_view TrimLeft(std::string_view s, std::string_view blanks = " \t") {
  const std::size_t b = s.find_first_not_of(blanks);
  return b == std::string_view::npos ? std::string_view() : s.substr(b);
}
constexpr std::string_view Trim(std::string_view s, std::string_view blanks = " \t") {
  s = TrimLeft(s, blanks);
  const std::size_t e = s.find_last_not_of(blanks);
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

// The words of `s` between runs of blanks and tabs.
inline std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  for (std::size_t i = s.find_first_not_of(" \t"); i != std::string_view::npos;
       i = s.find_first_not_of(" \t", i)) {
    const std::size_t end = std::min(s.find_first_of(" \t", i), s.size());
    words.push_back(s.substr(i, end - i));
    i = end;
  }
  return words;
}

}  // namespace pc::text

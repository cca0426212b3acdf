// Small helpers over the command interpreter's texts and DOS paths (CP437): blanks, upper case, the parts
// of a path, device names, padding, and the words of a command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/text.h"

namespace machine::command_text {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// What separates the parameters of a batch file and the items of FOR's set.
inline bool IsDelimiter(char c) { return IsBlank(c) || c == ',' || c == ';' || c == '='; }

using pc::text::Trim;
using pc::text::TrimLeft;

inline bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr char UpperChar(char c) { return pc::text::UpperAscii(c); }

inline std::string Upper(std::string_view s) { return pc::dospath::Upper(s); }

// "D:" alone.
inline bool IsBareDrive(std::string_view s) { return s.size() == 2 && IsDriveLetter(s[0]) && s[1] == ':'; }

// The last component of a path, and what stands before it ("SUB\", "C:", "C:\", or nothing).
inline std::string_view LastComponent(std::string_view path) {
  std::size_t start = path.find_last_of("\\/:");
  return start == std::string_view::npos ? path : path.substr(start + 1);
}
inline std::string_view DirectoryPart(std::string_view path) {
  return path.substr(0, path.size() - LastComponent(path).size());
}

// A directory and a name in it.
inline std::string Join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '\\' && out.back() != '/' && out.back() != ':') out += '\\';
  return out + std::string(name);
}

// Whether the last component of a path has an extension.
inline bool HasExtension(std::string_view path) {
  return LastComponent(path).find('.') != std::string_view::npos;
}

inline std::string Extension(std::string_view path) {
  if (!HasExtension(path)) return {};
  return Upper(path.substr(path.rfind('.')));
}

inline bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// A path without the colon a device name may end in ("PRN:", "C:\SPIELE\NUL:"); a bare drive keeps it.
inline std::string_view WithoutDeviceColon(std::string_view path) {
  if (path.size() > 2 && path.back() == ':') path.remove_suffix(1);
  return path;
}

// The device a path ends in (NUL, NUL.TXT, C:\SPIELE\PRN, LPT1:), which exists in every directory: its
// name in upper case, or nothing.
inline std::string DeviceName(std::string_view path) {
  std::string_view last = LastComponent(WithoutDeviceColon(path));
  if (!pc::dospath::IsReservedDeviceName(last)) return {};
  return Upper(last.substr(0, last.find('.')));
}
inline bool IsDevice(std::string_view path) { return !DeviceName(path).empty(); }
inline bool IsCon(std::string_view path) { return DeviceName(path) == "CON"; }
// NUL, and the devices that act as NUL here.
inline bool IsSink(std::string_view path) {
  std::string device = DeviceName(path);
  return !device.empty() && device != "CON";
}

inline std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

inline std::string PadLeft(std::string s, std::size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

inline std::string PadRight(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// The words of a batch file's parameters or of FOR's set.
inline std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsDelimiter(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsDelimiter(text[i])) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// A command's arguments: blanks separate them, and a switch ('/') starts one of its own ("/W/P").
// '+' is an argument of its own (COPY's concatenation).
inline std::vector<std::string> Arguments(std::string_view tail) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < tail.size()) {
    char c = tail[i];
    if (IsBlank(c) || c == ',' || c == ';') {
      ++i;
      continue;
    }
    std::size_t start = i++;
    if (c != '+')
      while (i < tail.size() && !IsBlank(tail[i]) && tail[i] != '/' && tail[i] != '+' && tail[i] != ',' &&
             tail[i] != ';')
        ++i;
    out.emplace_back(tail.substr(start, i - start));
  }
  return out;
}

// REN's and COPY's target pattern applied to a name: '?' keeps the character there, '*' the rest of the
// name or extension.
inline std::string MapName(std::string_view pattern, std::string_view name) {
  auto split = [](std::string_view s) {
    std::size_t dot = s.find('.');
    return std::pair{s.substr(0, dot),
                     dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1)};
  };
  auto [pBase, pExt] = split(pattern);
  auto [nBase, nExt] = split(name);
  auto apply = [](std::string_view p, std::string_view n) {
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (p[i] == '*') {
        if (i < n.size()) out += n.substr(i);
        break;
      }
      if (p[i] == '?') {
        if (i < n.size()) out += n[i];
      } else {
        out += p[i];
      }
    }
    return out;
  };
  std::string base = apply(pBase, nBase), ext = apply(pExt, nExt);
  return ext.empty() ? base : base + "." + ext;
}

}  // namespace machine::command_text

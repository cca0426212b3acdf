/*
 * Towards UTF-8, each byte is looked up in the code page table and encoded; the two functions
 * differ in which control bytes they let through. The way back decodes one sequence at a time and
 * searches the table for its byte.
 */
#include "platform/cp437.h"

namespace pc {

const std::array<char32_t, 256> kCp437ToUnicode = [] {
  std::array<char32_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = detail::kCp437Table[i];
  return t;
}();

static void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // For example, U+00FC becomes C3h BCh.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes are enough, as every table entry is below 10000h.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (unsigned char b : cp437) {
    if (b == 0) {
      out += ' ';
    } else if (b < 0x20 || b == 0x7F) {
      out += static_cast<char>(b);  // control characters pass through (CR, LF, BEL)
    } else {
      AppendUtf8(out, kCp437ToUnicode[b]);
    }
  }
  return out;
}

std::string Cp437ToTerminal(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (unsigned char b : cp437) {
    // The table holds U+0000 here, which would put a NUL into the output.
    if (b == 0)
      out += ' ';
    else if (b == '\r' || b == '\n' || b == '\t' || b == '\b' || b == '\a')
      out += static_cast<char>(b);
    else
      AppendUtf8(out, kCp437ToUnicode[b]);
  }
  return out;
}

std::optional<std::uint8_t> Cp437FromUnicode(char32_t c) {
  int v = detail::UnicodeToCp437(c);
  if (v < 0) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const Utf8Char u = DecodeUtf8(utf8.substr(i));
    if (u.truncated) {
      // One '?' stands for the whole cut-off sequence, which can only be the last.
      out += '?';
      break;
    }
    // A bad sequence has length 1, so decoding resumes at the next byte: C3h 41h gives "?A".
    i += u.length;
    auto v = u.ok ? Cp437FromUnicode(u.code) : std::nullopt;
    out += v ? static_cast<char>(*v) : '?';
  }
  return out;
}

}  // namespace pc

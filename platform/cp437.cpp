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
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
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

std::optional<std::uint8_t> Cp437FromUnicode(char32_t c) {
  int v = detail::UnicodeToCp437(c);
  if (v < 0) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t c = 0;
    std::size_t n = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4;
      c = b & 0x07;
    } else {
      out += '?';
      ++i;
      continue;
    }
    if (i + n > utf8.size()) {
      out += '?';
      break;
    }
    bool ok = true;
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char cb = static_cast<unsigned char>(utf8[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    i += ok ? n : 1;
    auto v = ok ? Cp437FromUnicode(c) : std::nullopt;
    out += v ? static_cast<char>(*v) : '?';
  }
  return out;
}

}  // namespace pc

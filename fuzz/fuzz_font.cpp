// The PSF font loader on arbitrary bytes (gzipped or not).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto font = pc::Font::FromBytes(std::string(reinterpret_cast<const char*>(data), size), &error);
  if (font) {
    volatile std::uint8_t sink = 0;
    for (int c = 0; c < 256; ++c)
      for (int r = 0; r < pc::Font::kHeight; ++r) sink = sink ^ font->Row(static_cast<std::uint8_t>(c), r);
  }
  return 0;
}

// A small area of conventional memory for the buffers a program hands to drivers by far address (the
// CD-ROM extension's request header and control block): 64 KiB at one fixed segment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

struct FarPointer {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
};

class LowMemory {
 public:
  static constexpr std::uint16_t kSegment = 0x9000;

  // The bytes at segment:offset, or null unless all `size` of them lie inside this area.
  std::uint8_t* At(FarPointer p, std::size_t size) {
    if (p.segment != kSegment || static_cast<std::size_t>(p.offset) + size > bytes_.size()) return nullptr;
    return bytes_.data() + p.offset;
  }
  FarPointer Address(std::uint16_t offset) const { return {offset, kSegment}; }

 private:
  std::array<std::uint8_t, 0x10000> bytes_{};
};

}  // namespace pc

// The DOS program's heap: a fixed budget (the largest free block at start) that allocations really take
// from, first fit, with freed blocks joined again, so that "largest free block" means what it says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace pc {

class Heap;

// A block taken from the heap; gives its room back when destroyed.
class HeapBlock {
 public:
  HeapBlock() = default;
  HeapBlock(HeapBlock&& other) noexcept;
  HeapBlock& operator=(HeapBlock&& other) noexcept;
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  ~HeapBlock();

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  void Release();

 private:
  friend class Heap;
  Heap* heap_ = nullptr;
  std::size_t offset_ = 0;
  std::vector<std::uint8_t> bytes_;
};

class Heap {
 public:
  explicit Heap(std::size_t size);
  std::size_t LargestFreeBlock() const;
  std::size_t FreeTotal() const;
  // A zero-filled block of `size` bytes, or nothing when no free block is that large.
  std::optional<HeapBlock> Allocate(std::size_t size);

 private:
  friend class HeapBlock;
  void Free(std::size_t offset, std::size_t size);
  std::map<std::size_t, std::size_t> free_;  // offset -> size
};

}  // namespace pc

/*
 * Keeps account of a simulated address space while the data itself lives in ordinary vectors. Free
 * ranges sit in a map ordered by offset; Allocate cuts a block from one of them, and the block's
 * Release hands the range back through Free. Each block points to its heap, so the heap must stay
 * in place and outlive its blocks.
 */
#include "platform/heap.h"

#include <utility>

namespace pc {

// Clearing the source's heap pointer leaves one owner, so the range isn't freed twice.
HeapBlock::HeapBlock(HeapBlock&& other) noexcept
    : heap_(std::exchange(other.heap_, nullptr)), offset_(other.offset_), bytes_(std::move(other.bytes_)) {}

HeapBlock& HeapBlock::operator=(HeapBlock&& other) noexcept {
  if (this != &other) {
    Release();
    heap_ = std::exchange(other.heap_, nullptr);
    offset_ = other.offset_;
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

HeapBlock::~HeapBlock() { Release(); }

void HeapBlock::Release() {
  if (heap_) {
    // A zero-byte block still holds one byte of address space, so that offsets stay distinct.
    heap_->Free(offset_, bytes_.empty() ? 1 : bytes_.size());
    heap_ = nullptr;
  }
  bytes_.clear();
  bytes_.shrink_to_fit();
}

Heap::Heap(std::size_t size) {
  if (size > 0) free_[0] = size;
}

std::size_t Heap::LargestFreeBlock() const {
  std::size_t best = 0;
  for (auto& [offset, size] : free_)
    if (size > best) best = size;
  return best;
}

std::size_t Heap::FreeTotal() const {
  std::size_t total = 0;
  for (auto& [offset, size] : free_) total += size;
  return total;
}

std::optional<HeapBlock> Heap::Allocate(std::size_t size) {
  std::size_t need = size == 0 ? 1 : size;
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second < need) continue;
    std::size_t offset = it->first;
    std::size_t rest = it->second - need;
    free_.erase(it);
    // The tail stays free: taking 30 from {0: 100} leaves {30: 70} and a block at offset 0.
    if (rest > 0) free_[offset + need] = rest;
    HeapBlock block;
    block.heap_ = this;
    block.offset_ = offset;
    block.bytes_.assign(size, 0);
    return block;
  }
  return std::nullopt;
}

void Heap::Free(std::size_t offset, std::size_t size) {
  auto [it, inserted] = free_.emplace(offset, size);
  if (!inserted) return;
  auto next = std::next(it);
  // Joining the next range first lets the previous one absorb the combined size. With {0: 10} and
  // {30: 70} free, Free(10, 20) makes {10: 90}, then {0: 100}.
  if (next != free_.end() && it->first + it->second == next->first) {
    it->second += next->second;
    free_.erase(next);
  }
  if (it != free_.begin()) {
    auto prev = std::prev(it);
    if (prev->first + prev->second == it->first) {
      prev->second += it->second;
      free_.erase(it);
    }
  }
}

}  // namespace pc

// Batch files read a block at a time, so that a file of any size runs in bounded memory.
#include <algorithm>
#include <string>
#include <vector>

#include "machine/interpreter/command_host.h"

namespace machine {

namespace {

// How much of a batch file is read at a time.
constexpr std::size_t kBatchBlock = 16 * 1024;
// The most of one batch line that is kept (far beyond any command line); the rest of a longer line is
// passed over, so that a file of one endless line is read in bounded memory too.
constexpr std::size_t kBatchLineKept = 64 * 1024;

// Lines over a reader of bytes, one block held at a time.
class BlockLines final : public BatchLines {
 public:
  explicit BlockLines(std::function<std::size_t(char*, std::size_t)> read) : read_(std::move(read)) {}

  std::optional<std::string_view> NextView() override {
    // A line that lies in one block is shown where it stands; one that goes on into the next block is
    // gathered in `line_`.
    line_.clear();
    bool gathered = false;
    for (;;) {
      if (at_ == size_ && !Fill()) break;
      if (skipLf_) {
        skipLf_ = false;
        if (block_[at_] == '\n') {
          ++at_;
          continue;
        }
      }
      const char* begin = block_.data() + at_;
      const char* end = block_.data() + size_;
      const char* stop = begin;
      while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\x1A') ++stop;
      at_ += static_cast<std::size_t>(stop - begin);
      if (stop == end || *stop == '\x1A' || gathered) {
        std::size_t room = kBatchLineKept - std::min(kBatchLineKept, line_.size());
        line_.append(begin, std::min(stop, begin + room));
        gathered = true;
      }
      if (stop == end) continue;
      if (*stop == '\x1A') {
        done_ = true;
        at_ = size_;
        break;
      }
      ++at_;
      skipLf_ = *stop == '\r';
      if (gathered) return line_;
      return std::string_view(begin, static_cast<std::size_t>(stop - begin));
    }
    // The end of the file (or a Ctrl-Z): a last line without a line end, if it has anything.
    if (!line_.empty()) return line_;
    return std::nullopt;
  }

 private:
  bool Fill() {
    if (done_) return false;
    block_.resize(kBatchBlock);
    size_ = read_(block_.data(), block_.size());
    at_ = 0;
    if (size_ == 0) done_ = true;
    return size_ > 0;
  }

  std::function<std::size_t(char*, std::size_t)> read_;
  std::vector<char> block_;
  std::string line_;
  std::size_t at_ = 0, size_ = 0;
  bool skipLf_ = false;  // a CR ended the last line: an LF right after it belongs to it
  bool done_ = false;    // the end of the file, or a Ctrl-Z
};

}  // namespace

std::unique_ptr<BatchLines> ReadBatchLines(std::function<std::size_t(char*, std::size_t)> read) {
  return std::make_unique<BlockLines>(std::move(read));
}

std::unique_ptr<BatchLines> CommandHost::OpenBatch(std::string_view path) {
  auto text = ReadFile(path);
  if (!text) return nullptr;
  auto whole = std::make_shared<std::string>(std::move(*text));
  auto at = std::make_shared<std::size_t>(0);
  return ReadBatchLines([whole, at](char* buffer, std::size_t size) {
    std::size_t n = std::min(size, whole->size() - *at);
    std::copy_n(whole->data() + *at, n, buffer);
    *at += n;
    return n;
  });
}

std::vector<std::string> SplitBatchLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\x1A') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(current));
      current.clear();
      pending = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    current += c;
    pending = true;
  }
  if (pending) lines.push_back(std::move(current));
  return lines;
}

}  // namespace machine

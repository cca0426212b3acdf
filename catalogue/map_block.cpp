/*
 * Classifies the lines of a map file and builds the lines of a new entry block. MapTextLines cuts
 * the bytes into lines; MapBlockLines counts blocks over them and hands each entry line to an
 * EntryReading, a state machine that moves from head to description to batch to separator. The
 * separator searches work on the raw bytes without splitting them into lines, and CountBlocks
 * reads an open DOS text file instead.
 */
#include "catalogue/map_block.h"

#include <algorithm>

#include "platform/dos.h"
#include "state/catalogue.h"

namespace lumiroad {

const std::string kSeparator = [] {
  std::string s;
  for (int i = 0; i < 10; ++i) s += "\xDB\xB2\xB1\xB0\x20\xB0\xB1\xB2";
  return s;
}();

namespace {

// The widths the launcher keeps of the lines of the head, in their order from the name line.
constexpr std::size_t kHeadWidths[kHeadLines] = {
    kNameWidth, kFieldWidth, kFieldWidth, kFieldWidth, kBewertungWidth, kPruefdateiWidth, 0};

// The longest line the DOS text reader keeps.
constexpr std::size_t kLineBuffer = 255;

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

EntryReading::Line EntryReading::Take(std::string_view line) {
  if (head_ < kHeadLines) {
    // The count of head lines taken is cast straight to the kind, so the order of BlockLine must
    // stay the order of lines in the file.
    const auto kind = static_cast<BlockLine>(head_);
    if (kind == BlockLine::DescriptionHeader) part_ = BlockLine::Description;
    return {kind, 0, kHeadWidths[head_++]};
  }
  if (part_ == BlockLine::Description) {
    if (line == kBatchHeader) {
      part_ = BlockLine::Batch;
      number_ = 0;
      return {BlockLine::BatchHeader, 0, 0};
    }
    ++number_;
    // Lines past the last one kept are still counted, but get width 0 so that the reader stores
    // nothing.
    return {BlockLine::Description, number_, number_ <= kDescriptionLines ? kDescriptionWidth : 0};
  }
  if (part_ == BlockLine::Batch && line != kSeparator) {
    ++number_;
    return {BlockLine::Batch, number_, number_ <= kBatchLines ? kBatchWidth : 0};
  }
  // Once reached, this state stays: further calls return Separator again until the reading is
  // replaced by a fresh one.
  part_ = BlockLine::Separator;
  return {BlockLine::Separator, 0, 0};
}

std::size_t MapLineEnd(std::string_view text, std::size_t pos) {
  const char* p = text.data() + pos;
  const char* end = text.data() + text.size();
  while (p < end && !IsLineBreak(*p)) ++p;
  return static_cast<std::size_t>(p - text.data());
}

std::size_t NextMapLine(std::string_view text, std::size_t end) {
  if (end >= text.size()) return end;
  return end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
}

MapTextLines::MapTextLines(std::string_view bytes) : text_(bytes) {
  if (auto z = text_.find('\x1A'); z != std::string_view::npos) text_ = text_.substr(0, z);
}

std::string_view MapTextLines::Next() {
  if (AtEnd()) return {};
  const std::size_t begin = pos_, end = MapLineEnd(text_, pos_);
  pos_ = NextMapLine(text_, end);
  // The cut to 255 bytes comes after pos_ has passed the whole line, so the tail of a long line is
  // dropped and not read as another line.
  return text_.substr(begin, std::min(end - begin, kLineBuffer));
}

bool MapBlockLines::Next(Line& line) {
  if (lines_.AtEnd()) return false;
  line.begin = lines_.Position();
  line.text = lines_.Next();
  line.next = lines_.Position();
  line.block = block_;
  separatorLast_ = line.text == kSeparator;
  if (separatorLast_) {
    line.part = {BlockLine::Separator, 0, 0};
    ++block_;
    // A fresh reading starts after each separator, even when the entry never reached its batch
    // header.
    entry_ = {};
  } else {
    line.part = block_ == 0 ? EntryReading::Line{BlockLine::Title, 0, 0} : entry_.Take(line.text);
  }
  return true;
}

namespace {

// Whether the separator's bytes at `at` stand on a line of their own.
bool AloneOnItsLine(std::string_view text, std::size_t at) {
  const std::size_t end = at + kSeparator.size();
  return (at == 0 || IsLineBreak(text[at - 1])) && (end == text.size() || IsLineBreak(text[end]));
}

}  // namespace

bool SeparatorLineAt(std::string_view text, std::size_t at) {
  // The comparison must come first: its match proves that the separator's bytes fit into text,
  // which AloneOnItsLine relies on when it indexes there.
  return text.compare(at, kSeparator.size(), kSeparator) == 0 && AloneOnItsLine(text, at);
}

std::size_t NextSeparatorLine(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find(kSeparator, from); at != std::string_view::npos;
       at = text.find(kSeparator, at + 1))
    if (AloneOnItsLine(text, at)) return at;
  return std::string_view::npos;
}

int CountBlocks(pc::TextFile& in) {
  int blocks = 0;
  do {
    // Counting before skipping makes an empty file one block; a title and two entries, each closed
    // by a separator, give 3.
    ++blocks;
    in.SkipPast(kSeparator);
  } while (!in.Eof());
  return blocks;
}

std::vector<std::string> BlockLines(const std::array<std::string_view, kFieldLines>& fields,
                                    std::span<const std::string> description,
                                    std::span<const std::string> batch) {
  // Without description and batch lines the block has nine lines: six fields, two headers and the
  // separator.
  std::vector<std::string> lines(fields.begin(), fields.end());
  lines.emplace_back(kDescriptionHeader);
  lines.insert(lines.end(), description.begin(), description.end());
  lines.emplace_back(kBatchHeader);
  lines.insert(lines.end(), batch.begin(), batch.end());
  lines.push_back(kSeparator);
  return lines;
}

}  // namespace lumiroad

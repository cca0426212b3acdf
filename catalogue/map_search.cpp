#include "catalogue/map_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "catalogue/map_block.h"
#include "state/catalogue.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumiroad {

namespace {

constexpr unsigned char kAUml = 0x84, kOUml = 0x94, kUUml = 0x81, kSharpS = 0xE1;

// The folding of every CP437 byte. kKeep: ASCII upper case to lower case, Ä Ö Ü to ä ö ü, the other
// accented letters to their base, ß kept. kBase: the same with the umlauts and ß to their base too.
constexpr std::array<unsigned char, 256> MakeFoldTable(bool keepUmlauts) {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
  const struct {
    unsigned char to;
    const char* from;
  } bases[] = {
      {'a', "\x83\x85\x86\x8F\xA0\xA6"},
      {'c', "\x80\x87"},
      {'e', "\x82\x88\x89\x8A\x90"},
      {'i', "\x8B\x8C\x8D\xA1"},
      {'n', "\xA4\xA5"},
      {'o', "\x93\x95\xA2\xA7"},
      {'u', "\x96\x97\xA3"},
      {'y', "\x98"},
  };
  for (const auto& b : bases)
    for (const char* p = b.from; *p; ++p) t[static_cast<unsigned char>(*p)] = b.to;
  const struct {
    unsigned char upper, lower, base;
  } umlauts[] = {{0x8E, kAUml, 'a'}, {0x99, kOUml, 'o'}, {0x9A, kUUml, 'u'}};
  for (const auto& u : umlauts) t[u.upper] = t[u.lower] = keepUmlauts ? u.lower : u.base;
  t[kSharpS] = keepUmlauts ? kSharpS : 's';
  return t;
}
constexpr std::array<unsigned char, 256> kKeep = MakeFoldTable(true);
constexpr std::array<unsigned char, 256> kBase = MakeFoldTable(false);

unsigned char BaseOfUmlaut(unsigned char folded) {
  return folded == kAUml ? 'a' : folded == kOUml ? 'o' : folded == kUUml ? 'u' : 0;
}

// How good a folded byte is as the anchor (lower is rarer), or -1 when the vector compare cannot find
// it: a letter whose only forms are its two cases, or a byte nothing else folds to.
int AnchorRank(unsigned char c) {
  constexpr std::string_view kRareFirst = "qxyjvpkwzfbgmocuhldtarsnie";
  int forms = 0;
  for (int i = 0; i < 256; ++i) forms += kBase[i] == c;
  if (c >= 'a' && c <= 'z') return forms == 2 ? static_cast<int>(kRareFirst.find(static_cast<char>(c))) : -1;
  if (forms != 1 || kBase[c] != c) return -1;
  return c == ' ' ? 40 : 0;
}

}  // namespace

std::string FoldForSearch(std::string_view cp437) {
  std::string folded(cp437);
  for (char& c : folded) c = static_cast<char>(kKeep[static_cast<unsigned char>(c)]);
  return folded;
}

TextPattern::TextPattern(std::string_view query) {
  const std::string q = FoldForSearch(query);
  for (std::size_t i = 0; i < q.size(); ++i) {
    const auto c = static_cast<unsigned char>(q[i]);
    const auto n = static_cast<unsigned char>(i + 1 < q.size() ? q[i + 1] : 0);
    Element e;
    if (unsigned char base = BaseOfUmlaut(c)) {
      e = {Element::Umlaut, base, 'e', 0};
    } else if (c == kSharpS) {
      e = {Element::Eszett, 's', 's', 0};
    } else if ((c == 'a' || c == 'o' || c == 'u') && n == 'e') {
      e = {Element::Pair, c, 'e', static_cast<unsigned char>(c == 'a' ? kAUml : c == 'o' ? kOUml : kUUml)};
      ++i;
    } else if (c == 's' && n == 's') {
      e = {Element::Pair, 's', 's', kSharpS};
      ++i;
    } else {
      e = {Element::Letter, c, 0, 0};
    }
    elements_.push_back(e);
  }
  int best = -1;
  for (std::size_t k = 0; k < elements_.size(); ++k) {
    if (elements_[k].kind != Element::Letter) continue;
    const int rank = AnchorRank(elements_[k].base);
    if (rank >= 0 && (best < 0 || rank < best)) {
      best = rank;
      anchor_ = k;
    }
  }
  anchored_ = best >= 0;
  if (anchored_) {
    anchorByte_ = elements_[anchor_].base;
    anchorLetter_ = anchorByte_ >= 'a' && anchorByte_ <= 'z';
    // Every element can take a single byte.
    minBefore_ = anchor_;
    minAfter_ = elements_.size() - anchor_ - 1;
  }
}

bool TextPattern::Matches(const Element& e, const unsigned char* at, std::size_t width) const {
  switch (e.kind) {
    case Element::Letter:
      return width == 1 && kBase[at[0]] == e.base;
    case Element::Umlaut:  // ä: a, ä, ae
    case Element::Eszett:  // ß: s, ß, ss
      return kBase[at[0]] == e.base && (width == 1 || kBase[at[1]] == e.second);
    case Element::Pair:  // ae: ae, ä; ss: ss, ß
      return width == 1 ? kKeep[at[0]] == e.single : kBase[at[0]] == e.base && kBase[at[1]] == e.second;
  }
  return false;
}

bool TextPattern::Forward(std::string_view text, std::size_t k, std::size_t at, std::size_t& end) const {
  if (k == elements_.size()) {
    end = at;
    return true;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t widest = elements_[k].kind == Element::Letter ? 1 : 2;
  for (std::size_t w = 1; w <= widest; ++w)
    if (at + w <= text.size() && Matches(elements_[k], data + at, w) && Forward(text, k + 1, at + w, end))
      return true;
  return false;
}

bool TextPattern::Backward(std::string_view text, std::size_t k, std::size_t at, std::size_t& begin) const {
  if (k == 0) {
    begin = at;
    return true;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t widest = elements_[k - 1].kind == Element::Letter ? 1 : 2;
  for (std::size_t w = 1; w <= widest; ++w)
    if (at >= w && Matches(elements_[k - 1], data + at - w, w) && Backward(text, k - 1, at - w, begin))
      return true;
  return false;
}

bool TextPattern::Next(std::string_view text, std::size_t from, Hit& hit) const {
  if (elements_.empty()) return false;
  if (!anchored_) {
    for (std::size_t s = from; s < text.size(); ++s)
      if (Forward(text, 0, s, hit.end)) {
        hit.begin = s;
        hit.resume = s + 1;
        return true;
      }
    return false;
  }
  // Candidates: the places of the anchor byte (in either case for a letter), each tried both ways.
  if (text.size() < minBefore_ + 1 + minAfter_) return false;
  const std::size_t last = text.size() - minAfter_ - 1;  // the last place the anchor can be
  std::size_t p = std::max(from, minBefore_);
  auto tryAt = [&](std::size_t at) {
    if (!Backward(text, anchor_, at, hit.begin) || !Forward(text, anchor_ + 1, at + 1, hit.end)) return false;
    hit.resume = at + 1;
    return true;
  };
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi8(static_cast<char>(anchorByte_));
  const __m128i caseBit = _mm_set1_epi8(anchorLetter_ ? 0x20 : 0);
  while (p + 16 <= last + 1) {
    const __m128i chunk = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p)), caseBit);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, want)));
    while (mask) {
      const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(mask));
      if (tryAt(at)) return true;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  for (; p <= last; ++p)
    if (kBase[data[p]] == anchorByte_ && tryAt(p)) return true;
  return false;
}

namespace {

// Whether `lumiroad find` searches a line of this kind (as far as the launcher shows it).
bool IsSearched(BlockLine kind) {
  return kind == BlockLine::Name || kind == BlockLine::Medium || kind == BlockLine::Art ||
         kind == BlockLine::Description;
}

}  // namespace

std::vector<FoundEntry> SearchMapText(std::string_view map, const TextPattern& pattern) {
  std::vector<FoundEntry> found;
  MapBlockLines lines(map);
  TextPattern::Hit hit;
  bool more = pattern.Next(lines.text(), 0, hit);

  // Walk the lines as the reader does, up to the last hit and to the end of its entry.
  int block = 0;
  std::string_view name, medium;
  bool matched = false;
  auto close = [&] {
    if (matched) found.push_back({block, Cut(name, kNameWidth), Cut(medium, kFieldWidth)});
    matched = false;
  };
  MapBlockLines::Line line;
  while ((more || matched) && lines.Next(line)) {
    const BlockLine kind = line.part.kind;
    if (kind == BlockLine::Separator) close();
    if (kind == BlockLine::Name) name = line.text, block = line.block;
    if (kind == BlockLine::Medium) medium = line.text;
    const std::size_t width = IsSearched(kind) ? std::min(line.part.width, line.text.size()) : 0;
    // Hits on this line count where the launcher shows them.
    while (more && hit.begin < line.next) {
      if (hit.begin >= line.begin && hit.end <= line.begin + width) matched = true;
      more = pattern.Next(lines.text(), hit.resume, hit);
    }
  }
  close();
  return found;
}

bool ReadWholeFile(const std::filesystem::path& file, std::string& buffer) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t used = 0;
  if (buffer.size() < 65536) buffer.resize(65536);
  for (;;) {
    if (buffer.size() < used + 65536) buffer.resize(std::max<std::size_t>(2 * buffer.size(), used + 65536));
    const ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  buffer.resize(used);
  return true;
}

}  // namespace lumiroad

#include "catalogue/shelf.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "catalogue/disc_index.h"
#include "catalogue/map_file.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "state/catalogue.h"

namespace lumiroad {

namespace {

namespace fs = std::filesystem;

// The lines of a map file as the reader sees them: CR LF, CR or LF ends a line, Ctrl-Z ends the file.
std::vector<std::string_view> Lines(std::string_view text) {
  if (auto z = text.find('\x1A'); z != std::string_view::npos) text = text.substr(0, z);
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    lines.push_back(text.substr(pos, std::min<std::size_t>(end - pos, 255)));
    pos = end;
    if (pos < text.size())
      pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
  }
  return lines;
}

// The folding of one CP437 byte for the search, both ways: `spelled` gives umlauts and ß as two letters
// (ä ae, ß ss), `base` as their base letter (ä a, ß s); other accented letters go to their base, upper
// case to lower.
struct FoldTable {
  std::string spelled[256], base[256];
  FoldTable() {
    for (int c = 0; c < 256; ++c)
      spelled[c] = base[c] = std::string(1, static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    const struct {
      const char* to;
      const char* from;
    } kBases[] = {
        {"a", "\x83\x85\x86\x8F\xA0\xA6"},
        {"c", "\x80\x87"},
        {"e", "\x82\x88\x89\x8A\x90"},
        {"i", "\x8B\x8C\x8D\xA1"},
        {"n", "\xA4\xA5"},
        {"o", "\x93\x95\xA2\xA7"},
        {"u", "\x96\x97\xA3"},
        {"y", "\x98"},
    };
    for (const auto& b : kBases)
      for (const char* p = b.from; *p; ++p)
        spelled[static_cast<unsigned char>(*p)] = base[static_cast<unsigned char>(*p)] = b.to;
    const struct {
      const char* spelled;
      const char* base;
      const char* from;
    } kUmlauts[] = {
        {"ae", "a", "\x84\x8E"}, {"oe", "o", "\x94\x99"}, {"ue", "u", "\x81\x9A"}, {"ss", "s", "\xE1"}};
    for (const auto& u : kUmlauts)
      for (const char* p = u.from; *p; ++p) {
        spelled[static_cast<unsigned char>(*p)] = u.spelled;
        base[static_cast<unsigned char>(*p)] = u.base;
      }
  }
};

const FoldTable& Folds() {
  static const FoldTable table;
  return table;
}

std::string Folded(std::string_view text, bool spelled) {
  std::string out;
  out.reserve(text.size() + 8);
  const FoldTable& t = Folds();
  for (char c : text) out += (spelled ? t.spelled : t.base)[static_cast<unsigned char>(c)];
  return out;
}

}  // namespace

Shelf Shelf::Read(const fs::path& mapsDirectory) {
  Shelf shelf;
  const DiscIndex index = ReadDiscIndex(mapsDirectory);
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(mapsDirectory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.size() > 4 && pc::dospath::Upper(file.substr(file.size() - 4)) == ".MAP" &&
        it->is_regular_file(ec))
      files.push_back(it->path());
  }
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) continue;
    std::string text(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    const std::string stem = file.filename().string();
    ShelfMap map;
    map.name = pc::dospath::Upper(pc::Utf8ToCp437(stem.substr(0, stem.size() - 4)));
    std::string searched = map.name;
    const std::vector<std::string_view> lines = Lines(text);
    if (!lines.empty()) map.title = Cut(lines[0], kMapTitleWidth);
    searched += '\n' + map.title;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
      if (lines[i] == kSeparator && lines[i + 1] != kSeparator) {
        ++map.entries;
        searched += '\n' + Cut(lines[i + 1], kNameWidth);
      }
    if (const IndexedDisc* disc = index.OfMap(map.name)) {
      map.label = pc::Utf8ToCp437(disc->label);
      map.discOnShelf = !disc->image.empty() && fs::exists(disc->image, ec);
      searched += '\n' + map.label;
    }
    shelf.maps_.push_back(std::move(map));
    // Both spellings of the umlauts, so that either spelling of the query finds them.
    shelf.searched_.push_back(Folded(searched, true) + '\n' + Folded(searched, false));
  }
  std::vector<std::size_t> order(shelf.maps_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return shelf.maps_[a].name < shelf.maps_[b].name; });
  Shelf sorted;
  for (std::size_t i : order) {
    sorted.maps_.push_back(std::move(shelf.maps_[i]));
    sorted.searched_.push_back(std::move(shelf.searched_[i]));
  }
  return sorted;
}

std::vector<std::size_t> Shelf::Matching(std::string_view query) const {
  const std::string spelled = Folded(query, true), base = Folded(query, false);
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < maps_.size(); ++i)
    if (searched_[i].find(spelled) != std::string::npos || searched_[i].find(base) != std::string::npos)
      found.push_back(i);
  return found;
}

}  // namespace lumiroad

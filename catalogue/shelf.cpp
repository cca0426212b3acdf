#include "catalogue/shelf.h"

#include <algorithm>
#include <system_error>

#include "catalogue/disc_index.h"
#include "catalogue/map_block.h"
#include "catalogue/map_search.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/dos_volume.h"
#include "state/catalogue.h"

namespace lumiroad {

namespace fs = std::filesystem;

std::vector<MapFile> ListMapFiles(const fs::path& mapsDirectory) {
  std::vector<MapFile> files;
  std::error_code ec;
  const fs::path maps = fs::canonical(mapsDirectory, ec);
  if (ec) return files;
  // The drive's root bounds where a link among the maps may lead, as it does for DOS.
  auto volume = pc::dosvolume::MakeHostVolume(maps.has_parent_path() ? maps.parent_path() : maps);
  for (const pc::dosvolume::Entry& e : volume->List(maps))
    if (!e.isDir && pc::dospath::Matches("*.MAP", e.dosName))
      files.push_back({e.dosName.substr(0, e.dosName.rfind('.')), maps / e.hostName});
  std::sort(files.begin(), files.end(), [](const MapFile& a, const MapFile& b) { return a.name < b.name; });
  return files;
}

Shelf Shelf::Read(const fs::path& mapsDirectory) {
  Shelf shelf;
  const DiscIndex index = ReadDiscIndex(mapsDirectory);
  std::string buffer;
  for (const MapFile& file : ListMapFiles(mapsDirectory)) {
    if (!ReadWholeFile(file.host, buffer)) continue;
    MapTextLines lines(buffer);
    const std::string_view text = lines.text();
    ShelfMap map;
    map.name = file.name;
    map.title = Cut(lines.Next(), kMapTitleWidth);
    fs::path image;
    if (const IndexedDisc* disc = index.OfMap(file.name)) {
      map.label = pc::Utf8ToCp437(disc->label);
      image = disc->image;
      std::error_code ec;
      map.discOnShelf = !image.empty() && fs::is_regular_file(image, ec);
    }
    shelf.searchedFrom_.push_back(shelf.searched_.size());
    shelf.searched_ += map.name + "\n" + map.title + "\n" + map.label + "\n";
    // Blocks as the launcher counts them: up to each separator, and any text after the last one; an
    // entry's name is the first line of its block. Only the separator lines are looked for.
    std::size_t blocks = 0, after = 0;  // after: where the line after the last separator starts
    bool open = !text.empty();
    for (std::size_t at = NextSeparatorLine(text, 0); at != std::string_view::npos;
         at = NextSeparatorLine(text, after)) {
      ++blocks;
      after = NextMapLine(text, at + kSeparator.size());
      open = after < text.size();
      if (open && !SeparatorLineAt(text, after)) {
        const std::size_t end = MapLineEnd(text, after);
        shelf.searched_.append(text.substr(after, std::min(end - after, kNameWidth))).push_back('\n');
      }
    }
    map.entries = static_cast<int>(std::max<std::size_t>(1, blocks + (open ? 1 : 0)) - 1);
    const std::size_t from = shelf.searchedFrom_.back();
    const std::string folded = FoldForSearch(std::string_view(shelf.searched_).substr(from));
    shelf.searched_.replace(from, std::string::npos, folded);
    shelf.maps_.push_back(std::move(map));
    shelf.images_.push_back(std::move(image));
  }
  return shelf;
}

std::vector<std::size_t> Shelf::Matching(std::string_view query) const {
  std::vector<std::size_t> places;
  const TextPattern pattern(query);
  if (pattern.empty()) {
    places.resize(maps_.size());
    for (std::size_t i = 0; i < places.size(); ++i) places[i] = i;
    return places;
  }
  // One pass over every map's text; after a hit the search goes on at the next map.
  TextPattern::Hit hit;
  std::size_t from = 0;
  while (pattern.Next(searched_, from, hit)) {
    const auto after = std::upper_bound(searchedFrom_.begin(), searchedFrom_.end(), hit.begin);
    places.push_back(static_cast<std::size_t>(after - searchedFrom_.begin()) - 1);
    if (after == searchedFrom_.end()) break;
    from = std::max(hit.resume, *after);
  }
  return places;
}

}  // namespace lumiroad

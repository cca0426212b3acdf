// The shelf: every map of a launcher installation's MAPS folder with the disc it was made from, read
// once, for the shelf window and for `lumiroad find` and `lumiroad maps`.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumiroad {

struct ShelfMap {
  std::string name;          // without ".MAP", upper case (CP437): what LoadMap takes
  std::string title;         // the map's title, CP437, as the launcher shows it
  std::string label;         // the label of the disc it was made from (CP437); empty when none is indexed
  bool discOnShelf = false;  // that disc's image is where the disc index says it is
  int entries = 0;
};

class Shelf {
 public:
  // Every *.MAP of the host directory `mapsDirectory`, sorted by name, with the disc index beside them.
  static Shelf Read(const std::filesystem::path& mapsDirectory);

  const std::vector<ShelfMap>& maps() const { return maps_; }

  // The places in maps() (ascending) of the maps whose name, title, disc label or one entry's name holds
  // `query` (CP437): case folded, umlauts and ß matched to either spelling ("raetsel" and "ratsel" find
  // "Rätsel", "spass" finds "Spaß"). An empty query matches every map.
  std::vector<std::size_t> Matching(std::string_view query) const;

 private:
  std::vector<ShelfMap> maps_;
  std::vector<std::string> searched_;  // per map, the text Matching looks in
};

}  // namespace lumiroad

// The shelf: every map of a launcher installation's MAPS folder with the disc it was made from, read
// once, for the shelf window and for `lumiroad find` and `lumiroad maps`.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumiroad {

// One map file of a maps directory: its DOS name without ".MAP" and its host path.
struct MapFile {
  std::string name;
  std::filesystem::path host;
};
// The *.MAP files DOS sees in the host directory `mapsDirectory` (the MAPS folder at the root of a
// drive: its parent is the drive's root), sorted by name, from one listing of the directory.
std::vector<MapFile> ListMapFiles(const std::filesystem::path& mapsDirectory);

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
  // Where the disc index says the disc of maps()[i] is; empty when it has none.
  const std::filesystem::path& image(std::size_t i) const { return images_[i]; }

  // The places in maps() (ascending) of the maps whose name, title, disc label or one entry's name holds
  // `query` (CP437): case folded, umlauts and ß matched to either spelling ("raetsel" and "ratsel" find
  // "Rätsel", "spass" finds "Spaß"). An empty query matches every map.
  std::vector<std::size_t> Matching(std::string_view query) const;

 private:
  std::vector<ShelfMap> maps_;
  std::vector<std::filesystem::path> images_;
  // What Matching looks in, folded (FoldForSearch): of every map in turn its name, title, label and
  // entry names, each on a line of its own; and where each map's part begins.
  std::string searched_;
  std::vector<std::size_t> searchedFrom_;
};

}  // namespace lumiroad

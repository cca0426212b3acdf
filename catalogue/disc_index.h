// The disc index: which disc image each map was made from, kept by `lumiroad scan` in the hidden host
// file MAPS/.discs beside the maps (DOS never sees it, and the map files stay as they are). The
// launcher reads it to put a map's disc into a CD changer.
//
// One line per disc of a map and one per check file of the entries it gave that map, fields separated
// by tabs, UTF-8, with tab, line ends and '%' written as %09, %0A, %0D and %25:
//   disc  MAP  D  FINGERPRINT  BYTES  LABEL  IMAGE
//   file  MAP  FINGERPRINT  \DIR\PROG.EXE
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumiroad {

inline constexpr const char* kDiscIndexFile = ".discs";

struct IndexedDisc {
  std::string map;          // the map's name (upper case)
  char driveLetter = 'D';   // the drive its entries' check files name
  std::string fingerprint;  // pc::disc::DiscIdentity
  std::uint64_t bytes = 0;
  std::string label;                    // UTF-8
  std::filesystem::path image;          // where the disc was when it was scanned
  std::vector<std::string> checkFiles;  // CP437, without their drive: "\SPIELE\DOOM\DOOM.EXE"
};

struct DiscIndex {
  std::vector<IndexedDisc> discs;

  // The (first) disc of a map.
  const IndexedDisc* OfMap(std::string_view map) const;
  // The (first) map made from a disc.
  const IndexedDisc* WithFingerprint(std::string_view fingerprint) const;
  // Replaces the record of that disc for that map, or adds it.
  void Put(IndexedDisc disc);
};

std::string FormatDiscIndex(const DiscIndex& index);
// Lines that do not parse are passed over.
DiscIndex ParseDiscIndex(std::string_view text);

// The index of a maps directory (host path); empty when it has none.
DiscIndex ReadDiscIndex(const std::filesystem::path& mapsDirectory);
// Writes it whole (a hidden file beside it, renamed over it). False with the reason.
bool WriteDiscIndex(const std::filesystem::path& mapsDirectory, const DiscIndex& index, std::string& error);

}  // namespace lumiroad

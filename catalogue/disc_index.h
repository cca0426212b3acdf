// The disc index: which disc image each map was made from, kept by `lumiroad scan` in the hidden host
// file MAPS/.discs beside the maps (DOS never sees it, and the map files stay as they are). The
// launcher reads it to put a map's disc into a CD changer.
//
// A first line naming the format, then for each disc of a map a record: its disc line, one line per
// check file of the entries it gave that map, and an end line. Fields are separated by tabs, UTF-8, with
// tab, line ends and '%' written as %09, %0A, %0D and %25:
//   version  2
//   disc  MAP  D  FINGERPRINT  BYTES  LABEL  IMAGE
//   file  MAP  FINGERPRINT  \DIR\PROG.EXE
//   end  MAP  FINGERPRINT
// `scan` appends records instead of rewriting the file: a record counts from its end line on, and a
// later record of the same disc and map replaces the earlier. A scan begins a disc's record before it
// writes the disc's map and ends it after, so a record without its end line (a scan killed meanwhile, or
// a line cut short) is a disc whose map may be missing or partial: the next scan catalogues it again
// into that map. An index without the first line is of the earlier format, records without end lines:
// each disc line counts at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

struct DiscIndex;
DiscIndex ParseDiscIndex(std::string_view text);

// Lookups by map and by fingerprint are hashed; records added to `discs` directly are found as well
// (the tables catch up with its end), while records changed in place must go through Put.
struct DiscIndex {
  std::vector<IndexedDisc> discs;
  // Records begun and never ended, in the order met, without those ended later.
  std::vector<IndexedDisc> unfinished;
  // Records and lines of the file that a rewrite would drop: replaced or unreadable.
  std::size_t waste = 0;
  // Read from an index of the current format (records can be appended to it as it is).
  bool current = false;

  // The (first) disc of a map.
  const IndexedDisc* OfMap(std::string_view map) const;
  // The (first) map made from a disc.
  const IndexedDisc* WithFingerprint(std::string_view fingerprint) const;
  // The unfinished record of a disc that has no finished one, if any.
  const IndexedDisc* UnfinishedWithFingerprint(std::string_view fingerprint) const;
  // Replaces the record of that disc for that map, or adds it.
  void Put(IndexedDisc disc);

 private:
  friend DiscIndex ParseDiscIndex(std::string_view text);
  void CatchUp() const;
  mutable std::size_t hashed_ = 0;
  mutable std::unordered_map<std::string, std::size_t> byMap_, byFingerprint_, byKey_;
};

// The current format: the records, then the unfinished ones without their end lines.
std::string FormatDiscIndex(const DiscIndex& index);
// Either format. Lines that do not parse are passed over.
DiscIndex ParseDiscIndex(std::string_view text);

// The index of a maps directory (host path); empty when it has none.
DiscIndex ReadDiscIndex(const std::filesystem::path& mapsDirectory);
// Only the records of one map (upper case, CP437), each with all its check files: what opening a map
// needs, without parsing the other maps' lines.
DiscIndex ReadDiscIndexOfMap(const std::filesystem::path& mapsDirectory, std::string_view map);
// Only the records of discs whose entries name `checkFile` (CP437, without its drive), each with that
// check file alone among its check files.
DiscIndex ReadDiscIndexWithFile(const std::filesystem::path& mapsDirectory, std::string_view checkFile);
// Writes it whole (a hidden file beside it, synced and renamed over it). False with the reason.
bool WriteDiscIndex(const std::filesystem::path& mapsDirectory, const DiscIndex& index, std::string& error);

// Appends records to the index of a maps directory, each record in one write. An index of the earlier
// format (or none) is first written whole in the current one, from `read`, the index as it was read.
// The file is synced when the appender closes.
class DiscIndexAppender {
 public:
  DiscIndexAppender(std::filesystem::path mapsDirectory, const DiscIndex& read);
  ~DiscIndexAppender();
  DiscIndexAppender(const DiscIndexAppender&) = delete;
  DiscIndexAppender& operator=(const DiscIndexAppender&) = delete;

  // The disc line and check files of a record, without its end line.
  bool Begin(const IndexedDisc& disc, std::string& error);
  // The end line of a record begun.
  bool End(const IndexedDisc& disc, std::string& error);
  // A whole record.
  bool Add(const IndexedDisc& disc, std::string& error);
  // Syncs and closes the file; false when a write or the sync failed.
  bool Close(std::string& error);

 private:
  bool Append(const std::string& lines, std::string& error);
  std::filesystem::path directory_;
  const DiscIndex& read_;
  int fd_ = -1;
  bool failed_ = false;
};

}  // namespace lumiroad

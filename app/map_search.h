// lumiroad find and lumiroad maps: the maps of a launcher installation searched and listed from the
// command line, read as the launcher reads them (fields cut to the widths it keeps, Ctrl-Z the end).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct FindOptions {
  std::string text;                // UTF-8
  std::optional<std::string> map;  // only this map
  bool csv = false;
  std::string launcher;  // empty: the user's
};
extern const char* const kFindUsage;
bool ParseFindOptions(const std::vector<std::string>& args, FindOptions& options, std::string& error);
// Prints map, entry number, name and medium of every entry whose name, description, medium or kind
// holds the text (umlauts and ß in either spelling: lumiroad::TextPattern). Exit status 0 when something was
// found, 1 when nothing was.
int RunFind(const FindOptions& options, std::ostream& out, std::ostream& err);

struct MapsOptions {
  std::string launcher;  // empty: the user's
};
extern const char* const kMapsUsage;
bool ParseMapsOptions(const std::vector<std::string>& args, MapsOptions& options, std::string& error);
// Prints every map with its title, its number of entries and the disc it was made from ("missing"
// after it when that disc's image is no longer where it was scanned).
int RunMaps(const MapsOptions& options, std::ostream& out, std::ostream& err);

// CP437 text folded for searching (lumiroad::FoldForSearch): lower case, Ä Ö Ü as ä ö ü, the other
// accented letters as their base letter. "Rätsel" finds "RÄTSEL", "Ratsel" and "Raetsel".
std::string FoldForSearch(std::string_view cp437);

// One entry found.
struct Found {
  int entry = 0;             // from 1
  std::string name, medium;  // CP437, as the launcher shows them
};
// Searches the bytes of one map file for the folded text (FoldForSearch).
std::vector<Found> SearchMap(std::string_view map, std::string_view folded);

}  // namespace app

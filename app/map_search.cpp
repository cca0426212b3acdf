/*
 * Searches and lists the maps of a launcher installation from the command line, without starting
 * the launcher. For each of the two commands a parser fills an options structure, and a run
 * function prints to the streams it is given and returns an exit status. Both run functions find
 * the maps through MapsDirectory and leave the reading of the files to the catalogue's code. Text
 * is matched in CP437, so what the user types is converted on the way in and what is found is
 * converted back to UTF-8 for printing.
 */
#include "app/map_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iomanip>
#include <iostream>

#include "app/data_dir.h"
#include "app/options.h"
#include "catalogue/map_search.h"
#include "catalogue/shelf.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "state/catalogue.h"

namespace app {

namespace {

namespace fs = std::filesystem;

// The maps directory of an installation (host path), mounted as drive C: to find it as DOS does.
bool MapsDirectory(const std::string& launcher, fs::path& maps, std::string& error) {
  pc::Dos dos;
  pc::DriveMapping c;
  c.letter = 'C';
  c.hostRoot = launcher.empty() ? UserLauncherDrive() : fs::path(launcher);
  std::string why;
  if (!dos.Mount(c, &why)) {
    error = "no launcher installation at " + c.hostRoot.string() + ": " + why;
    return false;
  }
  auto host = dos.HostPath("C:\\MAPS");
  // Only a failed mount counts as an error. Without a host path for C:\MAPS the caller's path
  // keeps its value, which is empty in both callers.
  if (host) maps = *host;
  return true;
}

// Quotes a field only when it holds a comma or a quote, and doubles the quotes inside: a "b", c
// becomes "a ""b"", c".
std::string Csv(const std::string& utf8) {
  if (utf8.find_first_of(",\"") == std::string::npos) return utf8;
  std::string q = "\"";
  for (char ch : utf8) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return q + "\"";
}

// Pads UTF-8 text to `width` characters.
std::string Pad(const std::string& utf8, std::size_t width) {
  std::size_t characters = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted, so "Rätsel" with its 7 bytes is
  // 6 characters and gets 2 blanks at width 8. Text that is already wide enough is not cut.
  for (unsigned char ch : utf8) characters += (ch & 0xC0) != 0x80;
  return characters >= width ? utf8 : utf8 + std::string(width - characters, ' ');
}

}  // namespace

// The namespace has to be named: an unqualified call would find this function and recurse without
// end.
std::string FoldForSearch(std::string_view cp437) { return lumiroad::FoldForSearch(cp437); }

std::vector<Found> SearchMap(std::string_view map, std::string_view folded) {
  std::vector<Found> found;
  for (lumiroad::FoundEntry& f : lumiroad::SearchMapText(map, lumiroad::TextPattern(folded)))
    found.push_back({f.entry, std::move(f.name), std::move(f.medium)});
  return found;
}

const char* const kFindUsage =
    "usage: lumiroad find TEXT [--map NAME] [--csv] [--launcher DIR]\n"
    "Finds TEXT in the names, descriptions, media and kinds of every map's entries (upper and lower case,\n"
    "umlauts and their base letters alike) and prints map, entry number, name and medium.\n";

// Succeeds when `error` is still empty at the end, so the caller must pass it in empty.
bool ParseFindOptions(const std::vector<std::string>& args, FindOptions& o, std::string& error) {
  bool haveText = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string v;
    if (args[i] == "--launcher") {
      if (!TakeOptionValue(args, i, o.launcher, error)) return false;
    } else if (args[i] == "--map") {
      if (!TakeOptionValue(args, i, v, error)) return false;
      // RunFind compares this for equality with the names of the map files, so it is brought to
      // CP437 and upper case here.
      o.map = pc::dospath::Upper(pc::Utf8ToCp437(v));
    } else if (args[i] == "--csv") {
      o.csv = true;
    } else if (!args[i].empty() && args[i][0] == '-') {
      error = "unknown option '" + args[i] + "'";
      return false;
    } else if (!haveText) {
      o.text = args[i];
      // Kept apart from o.text, so that an empty first argument still counts as the one TEXT.
      haveText = true;
    } else {
      error = "find takes one TEXT (quote words that belong together)";
      return false;
    }
  }
  if (!haveText || o.text.empty()) error = "find needs a TEXT to look for";
  return error.empty();
}

int RunFind(const FindOptions& o, std::ostream& out, std::ostream& err) {
  fs::path mapsDirectory;
  std::string error;
  if (!MapsDirectory(o.launcher, mapsDirectory, error)) {
    err << "lumiroad find: " << error << "\n";
    return 2;
  }
  const lumiroad::TextPattern pattern(pc::Utf8ToCp437(o.text));
  std::string buffer;
  std::size_t hits = 0;
  if (o.csv) out << "map,entry,name,medium\n";
  for (const lumiroad::MapFile& map : lumiroad::ListMapFiles(mapsDirectory)) {
    if (o.map && map.name != *o.map) continue;
    // A map that cannot be read is passed over without a message; the others are still searched.
    if (!lumiroad::ReadWholeFile(map.host, buffer)) continue;
    for (const lumiroad::FoundEntry& f : lumiroad::SearchMapText(buffer, pattern)) {
      ++hits;
      const std::string name = pc::Cp437ToUtf8(f.name), medium = pc::Cp437ToUtf8(f.medium);
      if (o.csv)
        out << Csv(pc::Cp437ToUtf8(map.name)) << "," << f.entry << "," << Csv(name) << "," << Csv(medium)
            << "\n";
      else
        out << Pad(pc::Cp437ToUtf8(map.name), 8) << " " << std::setw(5) << f.entry << "  " << Pad(name, 36)
            << "  " << medium << "\n";
    }
  }
  // In CSV mode the header line has been printed even without hits, and only the exit status tells
  // that nothing was found.
  if (hits == 0 && !o.csv) err << "lumiroad find: nothing found\n";
  return hits ? 0 : 1;
}

const char* const kMapsUsage =
    "usage: lumiroad maps [--launcher DIR]\n"
    "Lists the maps of the launcher installation with their titles, entries and the discs they come from.\n";

bool ParseMapsOptions(const std::vector<std::string>& args, MapsOptions& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--launcher") {
      error = "unknown argument '" + args[i] + "'";
      return false;
    }
    if (!TakeOptionValue(args, i, o.launcher, error)) return false;
  }
  return true;
}

int RunMaps(const MapsOptions& o, std::ostream& out, std::ostream& err) {
  fs::path mapsDirectory;
  std::string error;
  if (!MapsDirectory(o.launcher, mapsDirectory, error)) {
    err << "lumiroad maps: " << error << "\n";
    return 2;
  }
  const lumiroad::Shelf shelf = lumiroad::Shelf::Read(mapsDirectory);
  for (std::size_t i = 0; i < shelf.maps().size(); ++i) {
    const lumiroad::ShelfMap& map = shelf.maps()[i];
    out << Pad(pc::Cp437ToUtf8(map.name), 8) << " " << std::setw(5) << map.entries << "  "
        << Pad(pc::Cp437ToUtf8(map.title), 40);
    // The disc it was made from; "missing" when its image is no longer where it was scanned.
    if (!shelf.image(i).empty())
      out << "  [" << pc::Cp437ToUtf8(map.label) << ": " << shelf.image(i).filename().string() << "]"
          << (map.discOnShelf ? "" : " missing");
    out << "\n";
  }
  return 0;
}

}  // namespace app

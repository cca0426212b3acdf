/*
 * Makes the launcher start at a chosen map entry by writing that place into its configuration file
 * beforehand. ParseOpenOptions checks only the form of the arguments and hands the rest on
 * unparsed; PrepareOpen checks map and entry against the drives of the machine, so it has to run
 * after the options are resolved and before the launcher starts. The configuration is rewritten
 * last, once both are known to exist.
 */
#include "app/open_map.h"

#include <charconv>

#include "catalogue/config.h"
#include "catalogue/map_file.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "state/catalogue.h"

namespace app {

const char* const kOpenUsage =
    "usage: lumiroad open MAP [ENTRY] [launcher options such as --config FILE, --drive, --headless]\n"
    "Starts the launcher with MAPS\\MAP.MAP open and entry ENTRY (from 1, default 1) selected.\n";

bool ParseOpenOptions(const std::vector<std::string>& args, OpenOptions& o, std::string& error) {
  std::size_t i = 0;
  if (i < args.size() && !args[i].empty() && args[i][0] != '-') o.map = args[i++];
  std::string name = pc::dospath::Upper(pc::Utf8ToCp437(o.map));
  // The length is that of the CP437 form, where an umlaut is one byte. A dot is refused because
  // PrepareOpen appends ".MAP" itself.
  if (name.empty() || name.size() > lumiroad::kMapNameWidth || !pc::dospath::IsValidName(name) ||
      name.find('.') != std::string::npos) {
    error = "open needs a map name of up to 8 characters";
    return false;
  }
  o.map = name;
  if (i < args.size() && !args[i].empty() && args[i][0] != '-') {
    const std::string& e = args[i++];
    auto [p, ec] = std::from_chars(e.data(), e.data() + e.size(), o.entry);
    // from_chars stops at the first character that is no digit, so "12x" is caught by comparing p
    // with the end. The upper bound keeps the entry within the 32 bits of TopEntry.
    if (ec != std::errc() || p != e.data() + e.size() || o.entry < 1 || o.entry > (1L << 30)) {
      error = "the entry is a number from 1, got '" + e + "'";
      return false;
    }
  }
  o.run.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return true;
}

void PlaceOfEntry(long entry, std::int32_t& topEntry, std::uint8_t& selectedRow) {
  // With 21 rows entry 45 gives row 44 % 21 = 2, hence the page that starts at entry 43 and
  // selected row 3, counted from 1.
  const long row = (entry - 1) % lumiroad::kListRows;
  topEntry = static_cast<std::int32_t>(entry - row);
  selectedRow = static_cast<std::uint8_t>(row + 1);
}

namespace {

// The entries of a map: the separators after its title's.
long EntryCount(pc::Dos& dos, const std::string& path) {
  pc::TextFile map(dos, path);
  if (!map.Reset()) return 0;
  long separators = 0;
  while (!map.Eof())
    if (map.ReadLine() == lumiroad::kSeparator) ++separators;
  map.Close();
  // Three separators make 2 entries. A map that cannot be opened or has no separator counts 0,
  // which PrepareOpen refuses for every entry from 1.
  return separators > 0 ? separators - 1 : 0;
}

}  // namespace

bool WriteOpenPlace(pc::Dos& dos, const std::string& home, const std::string& map, long entry,
                    std::string& error) {
  // The colour codes the user has stay.
  std::string base = "rGb", button = "RGB";
  {
    pc::TextFile old(dos, home + lumiroad::kConfigurationFile);
    if (old.Reset()) {
      for (int i = 1; i <= 10; ++i) old.ReadLine();
      if (!old.Eof()) base = old.ReadLine(3);
      if (!old.Eof()) button = old.ReadLine(3);
      old.Close();
    }
  }
  lumiroad::Catalogue place;
  place.MapName = map;
  PlaceOfEntry(entry, place.TopEntry, place.SelectedRow);
  pc::TextFile ini(dos, home + lumiroad::kConfigurationFile);
  if (!ini.Rewrite()) {
    error = "cannot write " + pc::Cp437ToUtf8(home) + lumiroad::kConfigurationFile;
    return false;
  }
  ini.Write(lumiroad::ConfigurationText(base, button, place));
  if (!ini.Close()) {
    error = "writing " + pc::Cp437ToUtf8(home) + lumiroad::kConfigurationFile + " failed";
    return false;
  }
  return true;
}

bool PrepareOpen(const OpenOptions& open, const Options& machine, std::string& error) {
  pc::Dos dos;
  for (const pc::DriveMapping& d : machine.drives)
    if (!dos.Mount(d, &error)) return false;
  std::string home = machine.startDirectory;
  if (home.back() != '\\') home += '\\';
  const std::string path = home + "MAPS\\" + open.map + ".MAP";
  if (!dos.GetAttributes(path)) {
    error = "there is no map " + open.map + " in " + home + "MAPS";
    return false;
  }
  if (const long entries = EntryCount(dos, path); open.entry > entries) {
    error = "the map " + open.map + " has " +
            (entries == 1 ? std::string("1 entry") : std::to_string(entries) + " entries") + ", not " +
            std::to_string(open.entry);
    return false;
  }
  return WriteOpenPlace(dos, home, open.map, open.entry, error);
}

}  // namespace app

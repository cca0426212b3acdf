// lumiroad open MAP [ENTRY]: the launcher started with that map open and that entry selected. The
// place goes into the launcher's configuration LUMIROAD.INI, which it reads at its start; the map is
// not touched.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/options.h"
#include "platform/dos.h"

namespace app {

struct OpenOptions {
  std::string map;               // a DOS name of up to 8 characters
  long entry = 1;                // from 1
  std::vector<std::string> run;  // the remaining arguments: the launcher's own options
};

extern const char* const kOpenUsage;
bool ParseOpenOptions(const std::vector<std::string>& args, OpenOptions& options, std::string& error);

// The list position that shows entry `entry` selected: the page of 21 rows that holds it.
void PlaceOfEntry(long entry, std::int32_t& topEntry, std::uint8_t& selectedRow);

// Writes LUMIROAD.INI into the start directory of the machine the options describe (its colours
// kept). False with the reason when the map does not exist there or the file cannot be written.
// Also false when the map has fewer entries than the one asked for.
bool PrepareOpen(const OpenOptions& open, const Options& machine, std::string& error);
// Writes the place (the map, its entry `entry` selected) into HOME\LUMIROAD.INI on `dos`, its colours
// kept; HOME ends in a backslash.
bool WriteOpenPlace(pc::Dos& dos, const std::string& home, const std::string& map, long entry,
                    std::string& error);

}  // namespace app

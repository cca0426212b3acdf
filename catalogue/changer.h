// The CD changer seen from the launcher: the disc a map was made from (the disc index beside the maps)
// goes into the changer drive when the map opens, and the disc holding a missing check file goes in
// before a launch checks it. A disc that moved inside the changer's folder is found again by its
// fingerprint; one that cannot be found leaves the drive as it was.
#pragma once

#include <string_view>

namespace lumiroad {

struct Launcher;

// Puts the open map's disc into its changer drive. Nothing happens without a changer drive or when the
// index does not know the map.
void InsertDiscOfMap(Launcher& l);

// Puts in the disc whose entries have the check file `checkFile` (a full DOS path); of several, the one
// of the open map, else the one labelled `medium`, else the first. True when a disc went in.
bool InsertDiscWithFile(Launcher& l, std::string_view checkFile, std::string_view medium);

}  // namespace lumiroad

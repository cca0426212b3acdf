// Map files MAPS\<name>.MAP: the reader that fills the catalogue, and the rewrite through a working copy
// in TEMPORY\ by which every change is made. The layout of a map is in catalogue/map_block.h.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/map_block.h"
#include "platform/dos.h"

namespace lumiroad {

struct Launcher;

// The two text files of one map operation: MapIn reads, MapOut writes. They live only as long as the
// operation that opened them; nothing keeps them between operations.
struct MapFiles {
  std::optional<pc::TextFile> MapIn;
  std::optional<pc::TextFile> MapOut;
  bool separatorLast = false;  // whether the last line written to MapOut was the separator
};

// The DOS paths of the open map and of its working copy.
std::string MapPath(const Launcher& l);
std::string WorkingCopyPath(const Launcher& l);

// Opens MapIn on MAPS\<MapName>.MAP; on failure shows "MAP-Fehlermeldung" and returns false.
bool OpenMapForReading(Launcher& l, MapFiles& f);

// Refills the catalogue from the map file for the current TopEntry and SelectedRow: a counting pass for
// BlockCount, then a reading pass for the title, the 21 names and the selected entry. When the file
// cannot be opened the catalogue keeps what it held.
void LoadCatalogue(Launcher& l);

// Makes `name` (its first 8 characters) the open map and reads it from its first entry. Nothing is
// drawn: the caller repaints the main screen (RepaintMainScreen).
void LoadMap(Launcher& l, std::string_view name);
// Makes `name` the open map with an empty view (no title, names or fields); the list position stays.
void ResetMapView(Launcher& l, std::string_view name);

// Copies the map to TEMPORY\<MapName>.TMP, then opens that copy as MapIn and the map file anew as
// MapOut. On false a message was shown, nothing is open and the map is untouched. The new map content
// replaces the old one only when CloseRewrite succeeds.
bool OpenMapForRewrite(Launcher& l, MapFiles& f);
// Closes MapIn and commits MapOut. When the commit fails the old map stays whole and the message
// "Die MAP-Datei konnte nicht angelegt werden." is shown; the result says whether the new map is in place.
bool CloseRewrite(Launcher& l, MapFiles& f);

// The frame of every change of the selected entry: opens the rewrite, copies up to the selected entry,
// lets `change` write the entry's new lines (reading the old ones from MapIn), copies the rest, commits
// and reads the catalogue again. False, with the message shown, when the map could not be rewritten.
bool RewriteSelected(Launcher& l, const std::function<void(MapFiles&)>& change);

// Copy steps from MapIn to MapOut. CopyLine at the end of MapIn writes an empty line; CopyBlock and
// CopyRest write nothing once MapIn is at its end.
void CopyLine(MapFiles& f);
void CopyBlock(MapFiles& f);
// Title, separator and every block ahead of the selected entry; MapIn then stands at its first line.
void CopyToSelected(const Launcher& l, MapFiles& f);
void SkipLine(MapFiles& f);
void SkipBlock(MapFiles& f);
void CopyRest(MapFiles& f);

// Whether the selected row lies past the last entry of the map (an empty row).
bool SelectedRowIsEmpty(const Launcher& l);

// Writes one line to MapOut.
void PutLine(MapFiles& f, std::string_view line);

// Inserts the template entry ahead of the selected entry (on an empty row: after the last entry), then
// reads the catalogue again. True when the new map is in place; the caller then repaints.
bool InsertTemplateEntry(Launcher& l);
// Removes the selected entry, then reads the catalogue again. On an empty row nothing happens (false).
bool RemoveSelectedEntry(Launcher& l);

}  // namespace lumiroad

// Map files MAPS\<name>.MAP: the reader that fills the catalogue, and the rewrite through a working copy
// in TEMPORY\ by which every change is made.
#pragma once

#include <string>
#include <string_view>

namespace lumiroad {

struct Launcher;

// The separator line: DB B2 B1 B0 20 B0 B1 B2 ten times (80 bytes).
extern const std::string kSeparator;
inline constexpr std::string_view kDescriptionHeader = "----------Beschreibung----------";
inline constexpr std::string_view kBatchHeader = "----------Batch----------";

void LoadCatalogue(Launcher& l);
// Makes `name` (its first 8 characters) the open map and shows it from its first entry.
void OpenMap(Launcher& l, std::string_view name);
void InsertEntry(Launcher& l);
void DeleteEntry(Launcher& l);

}  // namespace lumiroad

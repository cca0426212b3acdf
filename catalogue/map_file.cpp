#include "catalogue/map_file.h"

#include "shell/launcher.h"

namespace lumiroad {

const std::string kSeparator = [] {
  std::string s;
  for (int i = 0; i < 10; ++i) s += "\xDB\xB2\xB1\xB0\x20\xB0\xB1\xB2";
  return s;
}();

// Not built yet.
void LoadCatalogue(Launcher&) {}
void OpenMap(Launcher&, std::string_view) {}
void InsertEntry(Launcher&) {}
void DeleteEntry(Launcher&) {}

}  // namespace lumiroad

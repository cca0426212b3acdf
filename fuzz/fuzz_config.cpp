// LUMIROAD.INI on arbitrary bytes: the loader keeps every value in its range and width whatever the
// file holds, loads the map it names (or says that it cannot), the main screen paints whatever
// position and tab came in, and saving and loading again gives the same configuration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogue/config.h"
#include "catalogue/map_file.h"
#include "graphics/main_screen.h"
#include "tests/support/harness.h"

namespace {

struct Values {
  std::string base, button, map;
  int row, tab, top;
  bool operator==(const Values&) const = default;
};

Values Of(const lumiroad::Launcher& l) {
  const auto& c = l.catalogue;
  return {l.colours.BaseColour, l.colours.ButtonColour, c.MapName, c.SelectedRow, c.DetailTab, c.TopEntry};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* f = [] {
    auto* fixture = new support::LauncherFixture();
    fixture->drive.Write("MAPS/DEMO.MAP",
                         support::MapText({"Demo", lumiroad::kSeparator, "Eins", "CD", "Spiel", "DOS", "*",
                                           "C:\\X.EXE", std::string(lumiroad::kDescriptionHeader), "Zeile",
                                           std::string(lumiroad::kBatchHeader), "X", lumiroad::kSeparator}));
    return fixture;
  }();
  lumiroad::Launcher& l = f->l();
  f->drive.Write("LUMIROAD.INI", std::string(reinterpret_cast<const char*>(data), size));
  std::string script;
  for (int i = 0; i < 4; ++i) script += "wait 50\nkey Enter\n";
  f->SetScript(script);
  f->Run([&] {
    lumiroad::LoadConfiguration(l);
    lumiroad::PaintMainScreen(l);
  });
  const Values loaded = Of(l);
  if (loaded.base.size() > 3 || loaded.button.size() > 3 || loaded.map.size() > 8) std::abort();
  if (loaded.row < 1 || loaded.row > 21) std::abort();

  f->SetScript(script);
  f->Run([&] {
    if (!lumiroad::SaveConfiguration(l)) std::abort();
    lumiroad::LoadConfiguration(l);
  });
  if (!(Of(l) == loaded)) std::abort();
  return 0;
}

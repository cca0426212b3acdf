// The shelf window "Regal" (Ctrl+F) on an installation of 50 maps: filtering as the user types, moving
// the selection by keys and mouse, opening the chosen map as the main screen's map, and closing without
// a trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/disc_index.h"
#include "catalogue/map_file.h"
#include "platform/cp437.h"
#include "tests/support/harness.h"

namespace {

constexpr int kMaps = 50;

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string MapName(int n) { return "HEFT" + Two(n); }

// The launcher's configuration with `map` open (the colours of a fresh start).
std::string Ini(const std::string& map) {
  return support::MapText({"", "", "", "", "", "", "", "", "", "@Colors", "rGb", "RGB", "", "@Map", map, "1",
                           "1", "1", ""}) +
         "@End";
}

// A map of three entries; `named` (CP437) names the second one when given.
std::string MapOf(int n, const std::string& named = "") {
  std::vector<std::string> lines = {"Heft " + Two(n) + " der Spielesammlung", lumiroad::kSeparator};
  for (int e = 1; e <= 3; ++e) {
    const std::string name = e == 2 && !named.empty() ? named : "Spiel " + Two(n) + "-" + std::to_string(e);
    for (const std::string& line :
         {name, std::string("CD"), std::string("Action"), std::string("DOS"), std::string(""),
          "D:\\S" + Two(n) + "\\GO.EXE", std::string(lumiroad::kDescriptionHeader),
          "Ein Spiel aus Heft " + Two(n), std::string(lumiroad::kBatchHeader), std::string("D:"),
          "CD \\S" + Two(n), std::string("GO.EXE"), lumiroad::kSeparator})
      lines.push_back(line);
  }
  return support::MapText(lines);
}

class ShelfWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    support::MakeInstallation(c);
    for (int n = 1; n <= kMaps; ++n) {
      std::string named;
      if (n == 12) named = std::string("Das Rätsel der Pyramide"_cp);
      if (n == 37) named = "Zauberwuerfel Deluxe";
      c.Write("MAPS/" + MapName(n) + ".MAP", MapOf(n, named));
    }
    // Map 5 comes from a disc whose label is not its name; its image is on the shelf.
    c.Write("PCPL9607.iso", "image");
    lumiroad::DiscIndex index;
    lumiroad::IndexedDisc disc;
    disc.map = MapName(5);
    disc.fingerprint = "f";
    disc.label = "PCPL9607";
    disc.image = c.path() / "PCPL9607.iso";
    index.Put(disc);
    std::string error;
    ASSERT_TRUE(lumiroad::WriteDiscIndex(c.path() / "MAPS", index, error)) << error;
    c.Write("LUMIROAD.INI", Ini(MapName(1)));
  }

  // The launcher started on map 1, the credits closed; then `script`, then Alt+X.
  support::RunResult Run(const std::string& script) {
    support::RunOptions o;
    o.script = "key Esc\nwait 1000\n" + script + "wait 200\nkey Alt+X\nwait 500\n";
    return support::RunMachine(c, o, shots.path());
  }
  support::Shot Shot(const std::string& name) { return support::ReadShot(shots.path() / name); }

  // The map LUMIROAD.INI names after the run.
  std::string SavedMap() {
    const std::string ini = c.Read("LUMIROAD.INI");
    const auto at = ini.find("@Map\r\n");
    if (at == std::string::npos) return "";
    const auto start = at + 6;
    return ini.substr(start, ini.find("\r\n", start) - start);
  }

  support::TempDir c, shots;
};

// Whether two shots agree in their palette and everywhere but in the clock box.
bool SameButClock(const support::Shot& a, const support::Shot& b) {
  if (a.width != b.width || a.height != b.height || a.palette != b.palette) return false;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (!(x >= 566 && y >= 460) && a.At(x, y) != b.At(x, y)) return false;
  return true;
}

// A point of list row k (0..4) of the window at its home place.
std::string RowClick(int k) { return "click 300 " + std::to_string(158 + 52 + 20 * k) + "\nwait 100\n"; }

TEST_F(ShelfWindow, TypingPartOfAnEntryAndEnterShowsItsMapAndTheConfigurationKeepsIt) {
  auto r =
      Run("key Ctrl+F\nwait 300\ntype wuerfel\nwait 100\nshot open.png\nkey Enter\nwait 500\n"
          "shot main.png\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(SavedMap(), MapName(37));
  EXPECT_EQ(r.console.find('\a'), std::string::npos) << "no key test, no bell";

  // The main screen is the one the launcher shows when it starts on that map.
  support::TempDir direct;
  c.Write("LUMIROAD.INI", Ini(MapName(37)));
  support::RunOptions o;
  o.script = "key Esc\nwait 1000\nshot main.png\n";
  support::RunMachine(c, o, direct.path());
  EXPECT_TRUE(SameButClock(Shot("main.png"), support::ReadShot(direct.path() / "main.png")));

  // The open window: the double black outline of its frame at 120..519 × 158..320 over the dimmed
  // main screen, and its title bar a box between "-" and "x".
  const support::Shot open = Shot("open.png");
  for (auto [x, y] :
       std::vector<std::pair<int, int>>{{120, 200}, {121, 200}, {519, 250}, {300, 158}, {300, 320}})
    EXPECT_EQ(open.At(x, y), 0) << x << "," << y;
  EXPECT_NE(open.At(119, 200), 0);
  EXPECT_NE(open.At(300, 170), open.At(130, 170)) << "the title bar is shaded apart from the \"-\" button";
}

TEST_F(ShelfWindow, TheFilterAndTheSelectionPickTheMapThatOpens) {
  struct Case {
    const char* what;
    std::string script;
    std::string map;
  };
  const Case cases[] = {
      {"umlaut spelled out", "type raetsel\n", MapName(12)},
      {"umlaut as its base letter, upper case", "type RATSEL\n", MapName(12)},
      {"umlaut typed", "type Rätsel\n", MapName(12)},
      {"the disc's label", "type pcpl9607\n", MapName(5)},
      {"a title", "type heft 44 der\n", MapName(44)},
      {"Backspace widens the filter again", "type heft 44x\nkey Backspace\n", MapName(44)},
      {"Down, Down, PgDn", "key Down\nkey Down\nkey PgDn\n", MapName(8)},
      {"End, then Up", "key End\nkey Up\n", MapName(kMaps - 1)},
      {"PgDn past the end, Home", "key PgDn\nkey PgDn\nkey Home\n", MapName(1)},
      {"Up at the top stays", "key Up\n", MapName(1)},
      {"a click on row 3, then on it again", RowClick(2) + RowClick(2), MapName(3)},
      {"the down button, then row 1 twice", "click 507 290\nwait 100\n" + RowClick(0) + RowClick(0),
       MapName(6)},
      {"a row, then \"Öffnen\"", RowClick(4) + "click 470 310\nwait 100\n", MapName(5)},
      {"the thumb dragged to the bottom",
       "move 507 224\nwait 50\ndown\nwait 50\nmove 507 330\nwait 100\nup\n", MapName(kMaps - 4)},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    c.Write("LUMIROAD.INI", Ini(MapName(1)));
    const bool clicks = t.script.find("click") != std::string::npos;
    auto r = Run("key Ctrl+F\nwait 300\n" + t.script + "wait 100\n" + (clicks ? "" : "key Enter\n") +
                 "wait 300\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(SavedMap(), t.map);
  }
}

TEST_F(ShelfWindow, ClosingLeavesTheScreenAndTheMapAsTheyWere) {
  struct Case {
    const char* what;
    std::string close;
  };
  const Case cases[] = {
      {"Esc", "key Esc\n"},
      {"the close button", "click 508 170\n"},
      {"Schließen of the window menu", "move 130 170\nwait 100\nmove 140 215\nwait 100\nclick 140 215\n"},
      {"Esc after a move by the title bar",
       "move 300 170\nwait 50\ndown\nwait 50\nmove 250 100\nwait 100\nup\nwait 100\nkey Esc\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    auto r =
        Run("move 600 300\nwait 100\nshot before.png\nkey Ctrl+F\nwait 300\ntype heft\nkey Down\nwait "
            "100\nshot open.png\n" +
            t.close + "wait 300\nmove 600 300\nwait 100\nshot after.png\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(SameButClock(Shot("before.png"), Shot("open.png")));
    EXPECT_TRUE(SameButClock(Shot("before.png"), Shot("after.png")));
    EXPECT_EQ(r.console.find('\a'), std::string::npos) << "Ctrl+F is no key test";
    EXPECT_EQ(SavedMap(), MapName(1));
  }
}

TEST_F(ShelfWindow, AnEmptyShelfSaysSoAndEnterOpensNothing) {
  for (int n = 1; n <= kMaps; ++n) std::filesystem::remove(c.path() / "MAPS" / (MapName(n) + ".MAP"));
  // The map of the configuration is gone too: its message first.
  auto r = Run("key Esc\nwait 500\nkey Ctrl+F\nwait 300\nshot empty.png\nkey Enter\nwait 100\nkey Esc\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(std::count(r.console.begin(), r.console.end(), '\a'), 1) << "Enter on no map rings the bell";
  EXPECT_EQ(SavedMap(), MapName(1));
  // The first row holds the line (raised caption colour 35 in the dimmed shade), the others nothing.
  const support::Shot s = Shot("empty.png");
  auto caption = [&](int k) {
    int n = 0;
    for (int y = 200 + 20 * k + 3; y < 200 + 20 * k + 19; ++y)
      for (int x = 125; x < 490; ++x) n += s.At(x, y) == 35 + 7;
    return n;
  };
  EXPECT_GT(caption(0), 100);
  EXPECT_EQ(caption(1), 0);
}

}  // namespace

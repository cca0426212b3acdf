// The shelf read from a small MAPS folder: which files are maps, their titles, entries and discs, the
// search over them, and `lumiroad maps` on the same folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/map_search.h"
#include "catalogue/disc_index.h"
#include "catalogue/map_file.h"
#include "catalogue/shelf.h"
#include "platform/cp437.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

// Returns one complete map entry, from its name to the closing separator, so blocks can be
// appended straight after a map's title and separator. Each call adds one to the entry count
// expected of that map.
std::string Block(const std::string& name, const std::string& description = "Text") {
  return support::MapText({name, "CD", "Spiel", "DOS", "***", "D:\\X.EXE",
                           std::string(lumiroad::kDescriptionHeader), description,
                           std::string(lumiroad::kBatchHeader), "X.EXE", lumiroad::kSeparator});
}

// The images lie in a temporary folder of their own, outside the installation, so a map reaches
// its disc only through the index written into MAPS.
struct ShelfFolder {
  support::TempDir c, discs;
  fs::path maps;
  ShelfFolder() {
    support::MakeInstallation(c);
    maps = c.path() / "MAPS";
    // Map texts are CP437 bytes: \x84 is "ä" here, \xE1 and \x81 below are "ß" and "ü".
    c.Write("MAPS/SPIELE.MAP", support::MapText({"Spiele von CD 07", lumiroad::kSeparator}) +
                                   Block("Das R\x84tsel", "Geheimwort") + Block("Doom"));
    // Lower case in both name and extension; the shelf must still list it as SPASS and pair it
    // with the index entry of that name.
    c.Write("MAPS/spass.map",
            support::MapText({"Spa\xE1 f\x81r alle", lumiroad::kSeparator}) + Block("Memory"));
    // A title without a separator or entries still makes a map, listed with 0 entries and, being
    // absent from the index, an empty label.
    c.Write("MAPS/LEER.MAP", "Noch leer\r\n");
    c.Write("MAPS/.ALT.MAP", support::MapText({"Versteckt", lumiroad::kSeparator}));
    c.Write("MAPS/NOTIZEN.TXT", "Spiele\r\n");
    // A folder whose name ends in .MAP must not be listed either.
    c.MakeDir("MAPS/ORDNER.MAP");
    discs.Write("pcp0796.iso", "disc");
    discs.Write("spass.iso", "disc");
    lumiroad::DiscIndex index;
    index.Put({"SPIELE", 'D', "fp-spiele", 4, "PC Player 07/96", discs.path() / "pcp0796.iso", {}});
    index.Put({"SPASS", 'D', "fp-spass", 4, "SPASS CD", discs.path() / "spass.iso", {}});
    std::string error;
    // EXPECT, because the fatal ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(lumiroad::WriteDiscIndex(maps, index, error)) << error;
    // Removed only after the index is written, so SPASS keeps its label and file name there while
    // its image no longer exists.
    fs::remove(discs.path() / "spass.iso");  // its image gone
  }
};

TEST(ShelfMaps, EveryMapWithItsTitleEntriesAndDisc) {
  ShelfFolder f;
  const lumiroad::Shelf shelf = lumiroad::Shelf::Read(f.maps);
  struct Want {
    const char* name;
    std::string title, label;
    bool onShelf;
    int entries;
  };
  // In order of name, not in the order the files were written; the places in the search cases
  // below count along this order.
  const Want want[] = {
      {"LEER", "Noch leer", "", false, 0},
      {"SPASS", "Spa\xE1 f\x81r alle", "SPASS CD", false, 1},
      {"SPIELE", "Spiele von CD 07", "PC Player 07/96", true, 2},
  };
  // Fatal, since the loop indexes both lists by the same i.
  ASSERT_EQ(shelf.maps().size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const lumiroad::ShelfMap& m = shelf.maps()[i];
    EXPECT_EQ(m.name, want[i].name);
    EXPECT_EQ(m.title, want[i].title) << m.name;
    EXPECT_EQ(m.label, want[i].label) << m.name;
    EXPECT_EQ(m.discOnShelf, want[i].onShelf) << m.name;
    EXPECT_EQ(m.entries, want[i].entries) << m.name;
  }
  EXPECT_EQ(shelf.image(2), f.discs.path() / "pcp0796.iso");
  EXPECT_TRUE(shelf.image(0).empty());

  struct Case {
    const char* query;  // UTF-8
    std::vector<std::size_t> places;
  };
  const Case cases[] = {
      {"", {0, 1, 2}},     {"spiele", {2}},  // the name (NOTIZEN.TXT is no map)
      {"NOCH", {0}},                         // a title
      {"player 07", {2}},                    // a label
      {"doom", {2}},                         // an entry's name
      {"raetsel", {2}},                      // an entry's name, "Rätsel"
      {"spass", {1}},                        // the title "Spaß" and the label "SPASS CD": the map once
      {"fuer alle", {1}},                    //
      {"geheimwort", {}},                    // descriptions are not looked in
      {"versteckt", {}},                     // a hidden file is no map
      {"e", {0, 1, 2}},                      //
      {"leer\nspass", {}},                   // nothing runs on from one map into the next
  };
  // The query becomes CP437 like the map texts. "raetsel" is the same bytes in both encodings, so
  // its match with R\x84tsel has to come from the search itself.
  for (const Case& k : cases) EXPECT_EQ(shelf.Matching(pc::Utf8ToCp437(k.query)), k.places) << k.query;
}

TEST(ShelfMaps, MapsMarksTheDiscWhoseImageIsMissing) {
  ShelfFolder f;
  app::MapsOptions o;
  o.launcher = f.c.path().string();
  std::ostringstream out, err;
  // A missing image is reported in its row and does not make the command fail.
  ASSERT_EQ(app::RunMaps(o, out, err), 0) << err.str();
  std::istringstream lines(out.str());
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 3u) << out.str();
  // rfind with position 0 tests for a prefix: it yields 0 only if the row starts with this text.
  EXPECT_EQ(rows[0].rfind("LEER         0  Noch leer", 0), 0u) << rows[0];
  EXPECT_EQ(rows[0].find('['), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("[SPASS CD: spass.iso] missing"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find("[PC Player 07/96: pcp0796.iso]"), std::string::npos) << rows[2];
  EXPECT_EQ(rows[2].find("missing"), std::string::npos) << rows[2];
}

}  // namespace

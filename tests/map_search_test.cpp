// The pure parts of the shelf commands: readme text as description lines, map names from labels, the
// search's folding and fields, the place `open` gives an entry, and the changer's drive flag.
#include "app/map_search.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/open_map.h"
#include "app/options.h"
#include "app/run.h"
#include "app/scan.h"
#include "catalogue/map_file.h"
#include "platform/cp437.h"
#include "tests/support/harness.h"

namespace {

// Each case is wrapped to 39 characters and at most 21 lines. In the flowing paragraph, "Ein Spiel
// mit vielen Levels und" takes 31 characters and " Monstern," would make it 41, so the word moves
// on; the second line then comes to exactly 39, which must still fit. Source line ends inside a
// paragraph are not kept, while an empty line or a list mark is. The Ctrl-Z in the tab case
// becomes a blank at the end of the line and is dropped there.
TEST(ScanText, ReadmeTextIsWrappedAtWordsIntoTheDescriptionLines) {
  struct Case {
    const char* what;
    std::vector<std::string> text;
    std::vector<std::string> expected;
  };
  const std::string w45 = "Ein Spiel mit vielen Levels und Monstern, die";  // 45, as DIZ lines are
  const Case cases[] = {
      {"short lines stay", {"Schiessen.", "", "Zweiter Absatz."}, {"Schiessen.", "", "Zweiter Absatz."}},
      {"a paragraph flows on at word boundaries",
       {w45, "man mit der Maus besiegt."},
       {"Ein Spiel mit vielen Levels und", "Monstern, die man mit der Maus besiegt."}},
      {"a list mark begins a new line",
       {"Tasten:", "- F1 Hilfe", "- F2 Ende"},
       {"Tasten:", "- F1 Hilfe", "- F2 Ende"}},
      {"a word longer than a line is cut",
       {std::string(45, 'x')},
       {std::string(39, 'x'), std::string(6, 'x')}},
      {"control characters become blanks", {"Ein\tTab\x1A"}, {"Ein Tab"}},
      {"blank lines at the end go", {"Text", "", "  "}, {"Text"}},
  };
  for (const Case& c : cases) EXPECT_EQ(app::WrapDescription(c.text, 39, 21), c.expected) << c.what;

  // More than 21 lines: the 21st ends with a mark.
  std::vector<std::string> many(30, "");
  // The "- " keeps the items from flowing together. The shortest item is already 40 characters
  // long, one over the width, so each of the 30 takes two lines and the text would need 60 without
  // the limit.
  for (int i = 0; i < 30; ++i) many[i] = "- Punkt " + std::to_string(i) + " mit einem langen Text dahinter";
  auto lines = app::WrapDescription(many, 39, 21);
  // Asserted rather than expected, because lines[20] is read below.
  ASSERT_EQ(lines.size(), 21u);
  for (auto& l : lines) EXPECT_LE(l.size(), 39u);
  // The line must hold at least three characters: for a shorter one the subtraction would wrap
  // around and substr would throw.
  EXPECT_EQ(lines[20].substr(lines[20].size() - 3), "...");
}

// A label is put in upper case, loses its blanks and the characters DOS forbids, and is cut to
// eight: "PC_PLAYER_0796" keeps its underscore and ends up as "PC_PLAYE". With PCPLAYER and
// PCPLAY~2 both taken, the next free number is 3, and six characters of the label remain so that
// the suffix still fits into eight.
TEST(ScanText, MapNamesFromLabelsAreDosNamesAndUnique) {
  std::set<std::string> taken = {"PCPLAYER", "PCPLAY~2", "SPIELE", "PCPL9607"};
  EXPECT_EQ(app::MapNameFromLabel("PC_PLAYER_0796", {}), "PC_PLAYE");
  EXPECT_EQ(app::MapNameFromLabel("pc player", {}), "PCPLAYER");
  // A name taken gets "~N" after the label's first characters, never a digit that reads as the label's.
  EXPECT_EQ(app::MapNameFromLabel("PCPLAYER", taken), "PCPLAY~3");
  EXPECT_EQ(app::MapNameFromLabel("PCPL9607", taken), "PCPL96~2");
  // The label is compared after it is put in upper case, so "spiele" collides with SPIELE. Its six
  // letters plus "~2" fill the eight characters without a cut.
  EXPECT_EQ(app::MapNameFromLabel("spiele", taken), "SPIELE~2");
  // Nothing usable is left of this label, and a map file still needs a name, so a fixed one stands
  // in.
  EXPECT_EQ(app::MapNameFromLabel("\r\n..", {}), "DISC");
  // Forbidden characters are left out, not replaced by another character.
  EXPECT_EQ(app::MapNameFromLabel("A:B/C\\D*E", {}), "ABCDE");
}

// Builds one entry block in the order a map file needs: six fixed lines, the description header as
// the seventh, the description, the batch header, the batch lines and the closing separator.
// Because each block closes itself, blocks can be appended directly to a title block and to one
// another. Strings are taken as code page 437 bytes, hence the hex escapes in the callers.
std::string Entry(const std::string& name, const std::string& medium, const std::string& art,
                  const std::vector<std::string>& description, const std::vector<std::string>& batch) {
  std::vector<std::string> lines = {
      name, medium, art, "DOS", "***", "D:\\X\\X.EXE", std::string(lumiroad::kDescriptionHeader)};
  lines.insert(lines.end(), description.begin(), description.end());
  lines.emplace_back(lumiroad::kBatchHeader);
  lines.insert(lines.end(), batch.begin(), batch.end());
  lines.push_back(lumiroad::kSeparator);
  return support::MapText(lines);
}

// The search covers name, medium, kind and the shown part of the description, but neither the map
// title nor the batch lines. The query "n" checks several limits at once: it hits the first three
// entries, the third only through "ABENTEUER", and must not hit "Nach", which stands behind the
// Ctrl-Z.
TEST(MapSearch, FindsTheFieldsTheLauncherShowsWithoutRegardToCaseOrUmlauts) {
  std::vector<std::string> long22(22, "leer");
  long22[21] = "verborgen";  // the 22nd description line is not shown
  // The literal with \x9A is split because a hex escape takes in every hex digit that follows, and
  // the "be" of "berfall" would become part of it. The second entry's name has 36 letters before
  // "Abgeschnitten", which puts that word beyond the width that is kept.
  const std::string map = support::MapText({"Titel mit Suchwort", lumiroad::kSeparator}) +
                          Entry("Das R\x84tsel", "CD 1", "Denkspiel",
                                {"Ein \x9A"
                                 "berfall"},
                                {"CALL BATCHWORT"}) +
                          Entry(std::string(36, 'n') + "Abgeschnitten", "CD 2", "Action", long22, {}) +
                          Entry("Mehr", "CD 3", "ABENTEUER", {}, {}) + "\x1A" +
                          Entry("Nach", "", "Ende", {}, {});
  struct Case {
    const char* query;
    std::vector<int> entries;
  };
  const Case cases[] = {
      {"rätsel", {1}},       {"RATSEL", {1}},    {"überfall", {1}}, {"UBERFALL", {1}}, {"denkspiel", {1}},
      {"cd 2", {2}},         {"abenteuer", {3}}, {"n", {1, 2, 3}},  {"batchwort", {}}, {"suchwort", {}},
      {"abgeschnitten", {}}, {"verborgen", {}},  {"ende", {}},  // after the Ctrl-Z
  };
  for (const Case& c : cases) {
    std::vector<int> got;
    // The queries are UTF-8 in this source while the map holds code page 437 bytes, so each is
    // converted first and folded afterwards.
    for (const app::Found& f : app::SearchMap(map, app::FoldForSearch(pc::Utf8ToCp437(c.query))))
      got.push_back(f.entry);
    EXPECT_EQ(got, c.entries) << c.query;
  }
  // The word stands in the kind field, yet the result carries the entry's name and medium,
  // whichever field matched.
  auto found = app::SearchMap(map, app::FoldForSearch("abenteuer"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Mehr");
  EXPECT_EQ(found[0].medium, "CD 3");
}

// Only entry 37 of map 612 holds the wanted phrase among 50,000 entries. The others say "Nur für
// einen.", so they share the word "für" and a match on part of the query would show up as extra
// rows.
TEST(MapSearch, FindsOneEntryAmongAThousandMaps) {
  support::TempDir c;
  support::MakeInstallation(c);
  for (int m = 0; m < 1000; ++m) {
    std::string text = support::MapText({"Karte " + std::to_string(m), lumiroad::kSeparator});
    for (int e = 1; e <= 50; ++e)
      text += Entry("Programm " + std::to_string(e), "CD " + std::to_string(m), "Spiel",
                    {"Ein Programm mit Grafik und Sound.",
                     m == 612 && e == 37 ? "F\x81r die ganze Familie." : "Nur f\x81r einen."},
                    {"D:", "CD \\X", "CALL X.EXE"});
    c.Write("MAPS/M" + std::to_string(m) + ".MAP", text);
  }
  app::FindOptions o;
  o.text = "für die ganze";
  o.launcher = c.path().string();
  o.csv = true;
  std::ostringstream out, err;
  ASSERT_EQ(app::RunFind(o, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "map,entry,name,medium\nM612,37,Programm 37,CD 612\n");
  // A search without a hit returns 1, not 0. The output stream still holds the first run's rows,
  // so only the status is looked at here.
  o.text = "nichts dergleichen";
  EXPECT_EQ(app::RunFind(o, out, err), 1);
}

// An umlaut in a map matches both its plain letter and the spelling with "e", but a written "ae"
// does not match a plain "a": "ratsel" finds "Rätsel" and not "Raetsel", and "raet" leaves
// "Ratten" out. A sharp s counts as "ss", and half of it is enough, so "spas" finds "Spaß" but not
// "Spatz".
TEST(MapSearch, FindTakesUmlautsAndSharpSInEitherSpelling) {
  support::TempDir c;
  support::MakeInstallation(c);
  c.Write("MAPS/RAETSEL.MAP", support::MapText({"Denksport", lumiroad::kSeparator}) +
                                  Entry("Das R\x84tsel", "CD 1", "Denkspiel", {}, {}) +
                                  Entry("Raetsel der Pyramide", "CD 1", "Denkspiel", {}, {}) +
                                  Entry("Ratten", "CD 1", "Action", {"Ein Rattenspiel"}, {}) +
                                  Entry("Gro\xE1"
                                        "e Stra\xE1"
                                        "e",
                                        "CD 1", "Rennen", {}, {}));
  c.Write("MAPS/SPASS.MAP", support::MapText({"Spa\xE1", lumiroad::kSeparator}) +
                                Entry("Spa\xE1 mit Zahlen", "CD 2", "Lernen", {}, {}) +
                                Entry("Spass am Lesen", "CD 2", "Lernen", {}, {}) +
                                Entry("Spa\xE1", "CD 2", "SPASS F\x9AR ALLE", {}, {}) +
                                Entry("Der Spatz", "CD 2", "Tiere",
                                      {"\x9A"
                                       "ber V\x94gel"},
                                      {}));
  struct Case {
    const char* query;
    const char* found;  // map:entry, blank-separated
  };
  const Case cases[] = {
      {"raetsel", "RAETSEL:1 RAETSEL:2"},
      {"ratsel", "RAETSEL:1"},
      {"Rätsel", "RAETSEL:1 RAETSEL:2"},
      {"RAETSEL", "RAETSEL:1 RAETSEL:2"},
      {"spass", "SPASS:1 SPASS:2 SPASS:3"},
      {"Spass", "SPASS:1 SPASS:2 SPASS:3"},
      {"SPASS", "SPASS:1 SPASS:2 SPASS:3"},
      {"spaß", "SPASS:1 SPASS:2 SPASS:3"},
      {"strasse", "RAETSEL:4"},
      {"grosse strasse", "RAETSEL:4"},
      {"fuer alle", "SPASS:3"},
      {"ueber voegel", "SPASS:4"},
      {"über vögel", "SPASS:4"},
      {"spas", "SPASS:1 SPASS:2 SPASS:3"},
      {"spa", "SPASS:1 SPASS:2 SPASS:3 SPASS:4"},
      {"ratt", "RAETSEL:3"},
      {"raet", "RAETSEL:1 RAETSEL:2"},
  };
  for (const Case& k : cases) {
    app::FindOptions o;
    o.text = k.query;
    o.launcher = c.path().string();
    o.csv = true;
    std::ostringstream out, err;
    // The status is not checked; a failed search leaves no rows and shows up in the comparison,
    // with the error text printed beside it.
    app::RunFind(o, out, err);
    std::string got;
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
      const auto comma = line.find(',');
      // Only the first two columns are taken, so commas further along do no harm: "SPASS,2,Spass
      // am Lesen,CD 2" gives "SPASS:2".
      got += (got.empty() ? "" : " ") + line.substr(0, comma) + ":" +
             line.substr(comma + 1, line.find(',', comma + 1) - comma - 1);
    }
    EXPECT_EQ(got, k.found) << k.query << "\n" << err.str();
  }
}

// The list is paged by 21. For entry 50, 49 entries come before it, which is two full pages and 7
// more, so the page starts at 43 and the row is 8. Entry 30, opened below, lands on the page from
// 22 in row 9 by the same sum.
TEST(OpenMap, TheEntryIsSelectedOnItsPageThroughTheConfiguration) {
  const std::pair<long, std::pair<int, int>> places[] = {
      {1, {1, 1}}, {21, {1, 21}}, {22, {22, 1}}, {50, {43, 8}}};
  for (auto [entry, place] : places) {
    std::int32_t top = 0;
    std::uint8_t row = 0;
    app::PlaceOfEntry(entry, top, row);
    EXPECT_EQ(top, place.first) << entry;
    EXPECT_EQ(row, place.second) << entry;
  }
  support::TempDir c;
  support::MakeInstallation(c);
  std::string spiele = support::MapText({"Spiele", lumiroad::kSeparator});
  for (int i = 1; i <= 30; ++i) spiele += Entry("Spiel " + std::to_string(i), "CD", "", {}, {"X.EXE"});
  c.Write("MAPS/SPIELE.MAP", spiele);
  // The old place, ALT with 3, 2 and 9, differs from the new one in every line, so a line left
  // unwritten is noticed. "@End" has no line end, and the rewritten file is expected to keep the
  // section.
  c.Write("LUMIROAD.INI", support::MapText({"", "", "", "", "", "", "", "", "", "@Colors", "bGr", "rgb", "",
                                            "@Map", "ALT", "3", "2", "9", ""}) +
                              "@End");
  app::OpenOptions open;
  std::string error;
  // The map name comes back in upper case, and the option that is not about the place is handed on
  // in open.run.
  ASSERT_TRUE(app::ParseOpenOptions({"spiele", "30", "--headless"}, open, error)) << error;
  EXPECT_EQ(open.map, "SPIELE");
  EXPECT_EQ(open.run, std::vector<std::string>{"--headless"});
  app::Options machine;
  pc::DriveMapping drive;
  drive.hostRoot = c.path();
  machine.drives.push_back(drive);
  ASSERT_TRUE(app::PrepareOpen(open, machine, error)) << error;
  const std::string ini = c.Read("LUMIROAD.INI");
  // The colours stay; the map, the row, the tab and the first entry shown are the new place.
  EXPECT_NE(ini.find("@Colors\r\nbGr\r\nrgb\r\n\r\n@Map\r\nSPIELE\r\n9\r\n1\r\n22\r\n\r\n@End"),
            std::string::npos)
      << ini;
  // Beyond the map's last entry: refused, the configuration as it was.
  open.entry = 31;
  EXPECT_FALSE(app::PrepareOpen(open, machine, error));
  EXPECT_NE(error.find("the map SPIELE has 30 entries, not 31"), std::string::npos) << error;
  EXPECT_EQ(c.Read("LUMIROAD.INI"), ini);
  // The entry is still 31 here, so this also shows that a missing map is reported before the entry
  // number is.
  open.map = "FEHLT";
  EXPECT_FALSE(app::PrepareOpen(open, machine, error));
  EXPECT_NE(error.find("no map FEHLT"), std::string::npos);
  // Fourteen characters cannot be a DOS file name of up to eight, and entries count from 1, so
  // both are refused while parsing, before any map is looked for.
  EXPECT_FALSE(app::ParseOpenOptions({"zu-langer-name"}, open, error));
  EXPECT_FALSE(app::ParseOpenOptions({"SPIELE", "0"}, open, error));
}

TEST(ShelfOptions, TheChangerFlagAndTheUsageOfEverySubcommand) {
  support::TempDir shelf;
  pc::DriveMapping d;
  std::string error;
  // The blanks after the commas belong neither to the flags nor to the path, as the comparison
  // with hostRoot shows.
  ASSERT_TRUE(app::ParseDriveValue(shelf.path().string() + ", cdrom, changer", d, error)) << error;
  EXPECT_TRUE(d.changer && d.cdrom);
  EXPECT_EQ(d.hostRoot, shelf.path());
  for (const char* tool : {"scan", "log", "find", "maps", "open"}) {
    auto r = support::RunBinary({tool, "--help"});
    EXPECT_EQ(r.status, 0) << tool << r.err;
    // rfind with position 0 can match only at the very start, so this tests that the output begins
    // with the usage line of this very subcommand.
    EXPECT_EQ(r.out.rfind(std::string("usage: lumiroad ") + tool, 0), 0u) << tool << r.out;
  }
}

}  // namespace

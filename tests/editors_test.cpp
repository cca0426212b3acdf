// The field editors' rewrites: one field replaced in place, the description and batch sections with their
// empty-line rules, and the editors that must not touch the file.
#include "catalogue/editors.h"

#include <gtest/gtest.h>

#include "tests/catalogue_fixture.h"

namespace {

using cattest::Entry;
using cattest::MapFixture;
using cattest::MapOf;
using cattest::Numbered;

// The second entry carries the awkward data: a 40-character name, four longer than the 36 the
// catalogue keeps, an empty line inside the description, and two batch lines. The entries around
// it show whether an edit spills over.
std::vector<Entry> Sample() {
  auto entries = Numbered(3);
  entries[1].name = std::string(40, 'N');
  entries[1].description = {"A", "", "B"};
  entries[1].batch = {"CD \\SPIEL", "SPIEL.EXE"};
  return entries;
}

TEST(Editors, RewriteFieldReplacesOneLineOfTheSelectedEntry) {
  struct Case {
    int linesAhead;
    std::string Entry::*field;
  };
  // Each number is the distance of the field's line from the name line, so the table also pins the
  // order of the six lines in an entry.
  const Case cases[] = {{0, &Entry::name},   {1, &Entry::medium},    {2, &Entry::art},
                        {3, &Entry::system}, {4, &Entry::bewertung}, {5, &Entry::pruefdatei}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linesAhead);
    MapFixture m;
    auto entries = Sample();
    m.WriteMap(MapOf(entries));
    // Top entry 2 with row 1 selects the same entry as top entry 1 with row 2 in the later tests;
    // here its name is in RowNames[1], there in RowNames[2].
    m.Load(2, 1);
    ASSERT_TRUE(lumiroad::RewriteField(m.l(), c.linesAhead, "Neu"));
    entries[1].*c.field = "Neu";
    // Every other line, the 40-character name among them, is copied whole.
    EXPECT_EQ(m.ReadMap(), MapOf(entries));
    // Editing the name also has to refresh the list row. In the other cases the row still shows
    // the name cut to 36 characters, although the file keeps all 40.
    EXPECT_EQ(m.cat().RowNames[1], c.linesAhead == 0 ? "Neu" : std::string(36, 'N'));
  }
}

TEST(Editors, ConfirmingTheUnchangedValueRewritesTheSameBytes) {
  MapFixture m;
  auto entries = Sample();
  // With the 40-character name, writing RowNames[2] back would cut four characters from the file
  // and the comparison would fail.
  entries[1].name = std::string(36, 'N');  // what the catalogue holds is the whole line
  m.WriteMap(MapOf(entries));
  m.Load(1, 2);
  ASSERT_TRUE(lumiroad::RewriteField(m.l(), 0, m.cat().RowNames[2]));
  ASSERT_TRUE(lumiroad::RewriteField(m.l(), 3, m.cat().System));
  ASSERT_TRUE(lumiroad::RewriteDescription(m.l(), 3));
  ASSERT_TRUE(lumiroad::RewriteBatch(m.l()));
  EXPECT_EQ(m.ReadMap(), MapOf(entries));
}

TEST(Editors, DescriptionKeepsEmptyLinesUpToTheEditedOne) {
  struct Case {
    int line;
    std::string text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {1, "neu1", {"neu1", "B"}},
      {3, "neu3", {"A", "", "neu3"}},
      {2, "", {"A", "", "B"}},
      {5, "neu5", {"A", "", "B", "", "neu5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MapFixture m;
    auto entries = Sample();
    m.WriteMap(MapOf(entries));
    m.Load(1, 2);
    // The arrays count lines from 1, and the rewrite takes its text from them, so the new text
    // must be in place first.
    m.cat().Beschreibung[c.line] = c.text;
    ASSERT_TRUE(lumiroad::RewriteDescription(m.l(), c.line));
    entries[1].description = c.expected;
    EXPECT_EQ(m.ReadMap(), MapOf(entries));
    EXPECT_EQ(m.cat().Beschreibung[1], c.expected[0]);
  }

  // Lines beyond the 21st are dropped by any description edit.
  MapFixture m;
  auto entries = Sample();
  entries[1].description.clear();
  for (int i = 1; i <= 23; ++i) entries[1].description.push_back("Z" + std::to_string(i));
  m.WriteMap(MapOf(entries));
  m.Load(1, 2);
  ASSERT_TRUE(lumiroad::RewriteDescription(m.l(), 1));
  entries[1].description.resize(21);
  EXPECT_EQ(m.ReadMap(), MapOf(entries));
}

TEST(Editors, BatchSectionHoldsOnlyTheNonEmptyLines) {
  struct Case {
    const char* what;
    int line;
    std::string text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"emptying the first of two", 1, "", {"SPIEL.EXE"}},
      {"a line typed below the last", 6, "CD \\", {"CD \\SPIEL", "SPIEL.EXE", "CD \\"}},
      {"replacing the second", 2, "START.BAT", {"CD \\SPIEL", "START.BAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapFixture m;
    auto entries = Sample();
    m.WriteMap(MapOf(entries));
    m.Load(1, 2);
    m.cat().Batch[c.line] = c.text;
    ASSERT_TRUE(lumiroad::RewriteBatch(m.l()));
    entries[1].batch = c.expected;
    EXPECT_EQ(m.ReadMap(), MapOf(entries));
    // The lines in memory close up as well: after the first is emptied, Batch[1] holds
    // "SPIEL.EXE".
    EXPECT_EQ(m.cat().Batch[1], c.expected[0]);
  }
}

// Off the pane, or on a row past the last entry, an editor opens no dialog and leaves the file alone.
TEST(Editors, NoEditOffThePaneOrOnAnEmptyRow) {
  MapFixture m;
  const std::string map = MapOf(Sample());
  m.WriteMap(map);

  m.Load(1, 2);
  struct Pointer {
    std::uint16_t x, y;
  };
  // Each point lies one pixel outside the area that opens the editor, x 322 to 637 and y 82 to
  // 396.
  for (Pointer p : {Pointer{321, 100}, Pointer{638, 100}, Pointer{400, 81}, Pointer{400, 397}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    m.l().mouse.x = p.x;
    m.l().mouse.y = p.y;
    EXPECT_FALSE(m.ShowsMessage([&] { lumiroad::EditDescriptionLine(m.l()); }));
  }
  m.l().mouse = {0, 620, 100};  // inside the description pane, right of the batch pane
  EXPECT_FALSE(m.ShowsMessage([&] { lumiroad::EditBatchLine(m.l()); }));

  m.Load(1, 7);
  // This point is inside both panes, so only the empty row, the seventh in a map of three entries,
  // can hold the editors back.
  m.l().mouse = {0, 400, 100};
  void (*editors[])(lumiroad::Launcher&) = {lumiroad::EditName,
                                            lumiroad::EditMedium,
                                            lumiroad::EditArt,
                                            lumiroad::EditSystem,
                                            lumiroad::EditBewertung,
                                            lumiroad::EditPruefdatei,
                                            lumiroad::EditDescriptionLine,
                                            lumiroad::EditBatchLine};
  for (auto edit : editors) EXPECT_FALSE(m.ShowsMessage([&] { edit(m.l()); }));
  // One comparison at the end covers every call above, since the file was written only once by the
  // test itself.
  EXPECT_EQ(m.ReadMap(), map);
}

}  // namespace

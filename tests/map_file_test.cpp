// The map file reader and the rewrite: block counting, the widths kept, the list window, insertion and
// deletion, and a map that stays whole whatever write of a rewrite fails.
#include <gtest/gtest.h>

#include <map>

#include "platform/cp437.h"
#include "tests/catalogue_fixture.h"

namespace {

using cattest::Entry;
using cattest::EntryLines;
using cattest::MapFixture;
using cattest::MapOf;
using cattest::Numbered;
using lumiroad::kSeparator;
using support::MapText;

// BlockCount is one more than the number of entries, because the title with its separator counts
// as a block: three entries give 4, and an empty file still gives 1.
TEST(MapReader, BlockCountAndRows) {
  const std::string sepLine = kSeparator + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    int blocks;
    std::vector<std::string> names;  // rows 1.. that hold a name
  };
  // Text after the last separator counts as an entry of its own, so two entries and "Rest" make 1
  // + 2 + 1 = 4. Ctrl-Z ends the reading even in mid-line: "E2" before it is kept as a name, and
  // the "xx" and separator behind it are not seen.
  const std::vector<Case> cases = {
      {"title and separator only", MapText({"Leer", kSeparator}), 1, {}},
      {"an empty file", "", 1, {}},
      {"ends with the separator and CR LF", MapOf(Numbered(3)), 4, {"E1", "E2", "E3"}},
      {"text after the last separator", MapOf(Numbered(2)) + "Rest", 4, {"E1", "E2", "Rest"}},
      {"Ctrl-Z ends the file", MapOf(Numbered(2)) + "\x1A" + MapText(EntryLines(Entry{})), 3, {"E1", "E2"}},
      {"Ctrl-Z inside a line", MapOf(Numbered(1)) + "E2\x1A" + "xx\r\n" + sepLine, 3, {"E1", "E2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapFixture m;
    m.WriteMap(c.bytes);
    m.Load();
    EXPECT_EQ(m.cat().BlockCount, c.blocks);
    // Rows are numbered from 1, the names from 0. All rows are compared, so a name left over in a
    // row beyond the entries fails as well.
    for (int row = 1; row <= lumiroad::kListRows; ++row) {
      std::string expected = row <= static_cast<int>(c.names.size()) ? c.names[row - 1] : "";
      EXPECT_EQ(m.cat().RowNames[row], expected) << "row " << row;
    }
  }
}

TEST(MapReader, EmptyMapLeavesEveryFieldEmpty) {
  MapFixture m;
  m.WriteMap(MapText({"Leer", kSeparator}));
  // These values are planted before the load, so that the test shows them being cleared and not
  // merely never set.
  m.cat().Medium = "alt";
  m.cat().Beschreibung[1] = "alt";
  m.cat().Batch[1] = "alt";
  m.cat().BatchTop = 5;
  m.Load();
  const auto& c = m.cat();
  EXPECT_EQ(c.MapTitle, "Leer");
  // The joined string is empty only if each of the five fields is.
  EXPECT_EQ(c.Medium + c.Art + c.System + c.Bewertung + c.Pruefdatei, "");
  EXPECT_EQ(c.Beschreibung[1], "");
  EXPECT_EQ(c.Batch[1], "");
  EXPECT_EQ(c.BatchTop, 1);
}

TEST(MapReader, KeepsEachFieldsWidthAndPassesSurplusLinesOver) {
  Entry e;
  e.name = std::string(40, 'N');
  e.medium = std::string(35, 'M');
  e.art = std::string(31, 'A');
  e.system = "MS-DOS 6.22";
  e.bewertung = "*********";
  e.pruefdatei = "D:\\" + std::string(90, 'P');
  for (int i = 1; i <= 25; ++i) e.description.push_back("Zeile " + std::to_string(i));
  e.description[0] = std::string(45, 'B');
  e.batch = {"CD \\SPIEL", std::string(80, 'C')};
  // The oversized entry stands between two plain ones. If its surplus lines were taken for
  // something else, the count of 4 or the name E3 after it would be wrong.
  std::vector<Entry> entries = {Numbered(1)[0], e, Numbered(3)[2]};
  MapFixture m;
  m.WriteMap(MapOf(entries, std::string(60, 'T')));
  // The list starts at entry 1 and row 2 is selected, so the detail fields come from the oversized
  // entry.
  m.Load(1, 2);
  const auto& c = m.cat();
  EXPECT_EQ(c.BlockCount, 4);
  EXPECT_EQ(c.MapTitle, std::string(57, 'T'));
  EXPECT_EQ(c.RowNames[1], "E1");
  EXPECT_EQ(c.RowNames[2], std::string(36, 'N'));
  EXPECT_EQ(c.RowNames[3], "E3");
  EXPECT_EQ(c.Medium, std::string(31, 'M'));
  // Exactly 31 characters, the width itself, pass uncut; the medium of 35 above loses four.
  EXPECT_EQ(c.Art, std::string(31, 'A'));
  EXPECT_EQ(c.System, "MS-DOS 6.22");
  EXPECT_EQ(c.Bewertung, "*******");
  // 3 + 90 = 93 characters are cut to 77, counted from the start of the path.
  EXPECT_EQ(c.Pruefdatei, ("D:\\" + std::string(90, 'P')).substr(0, 77));
  EXPECT_EQ(c.Beschreibung[1], std::string(39, 'B'));
  EXPECT_EQ(c.Beschreibung[2], "Zeile 2");
  EXPECT_EQ(c.Beschreibung[21], "Zeile 21");
  EXPECT_EQ(c.Batch[1], "CD \\SPIEL");
  EXPECT_EQ(c.Batch[2], std::string(77, 'C'));
  EXPECT_EQ(c.Batch[3], "");
}

TEST(MapReader, ListWindowFollowsTopEntryAndSelectedRow) {
  auto entries = Numbered(30);
  entries[24].medium = "Medium 25";
  MapFixture m;
  m.WriteMap(MapOf(entries));
  // Row r shows entry top + r - 1, so row 6 is 20 + 6 - 1 = 25, held at index 24 of entries. The
  // last entry, 30, falls on row 11, and the rows after it are empty.
  m.Load(20, 6);
  const auto& c = m.cat();
  EXPECT_EQ(c.BlockCount, 31);
  EXPECT_EQ(c.RowNames[1], "E20");
  EXPECT_EQ(c.RowNames[6], "E25");
  EXPECT_EQ(c.Medium, "Medium 25");
  EXPECT_EQ(c.RowNames[11], "E30");
  EXPECT_EQ(c.RowNames[12], "");
  EXPECT_EQ(c.RowNames[21], "");

  // A selected row past the last entry reads as empty.
  m.Load(20, 15);
  EXPECT_EQ(m.cat().RowNames[11], "E30");
  EXPECT_EQ(m.cat().RowNames[15], "");
  EXPECT_EQ(m.cat().Medium, "");
  EXPECT_TRUE(lumiroad::SelectedRowIsEmpty(m.l()));

  // A list position far past the end (a damaged LUMIROAD.INI) stops at the end of the map: without
  // that, each of its two billion skips would ask the file for more.
  m.Load(2'000'000'000, 1);
  // The block count covers the whole map wherever the list window stands.
  EXPECT_EQ(m.cat().BlockCount, 31);
  for (const std::string& name : m.cat().RowNames) EXPECT_EQ(name, "");
  EXPECT_TRUE(lumiroad::SelectedRowIsEmpty(m.l()));
}

TEST(MapReader, MissingMapShowsTheMessageAndKeepsTheCatalogue) {
  MapFixture m;
  m.WriteMap(MapOf(Numbered(2)));
  m.Load();
  // The name is set directly, without LoadMap, so LoadCatalogue meets the missing file while the
  // old entries are still loaded, and they stay.
  m.cat().MapName = "FEHLT";
  EXPECT_TRUE(m.ShowsMessage([&] { lumiroad::LoadCatalogue(m.l()); }));
  EXPECT_EQ(m.cat().RowNames[2], "E2");
  EXPECT_EQ(m.cat().BlockCount, 3);

  // LoadMap of a missing map: the reset state, with the old entry's lines gone too.
  m.cat().Beschreibung[1] = "alt";
  EXPECT_TRUE(m.ShowsMessage([&] { lumiroad::LoadMap(m.l(), "FEHLTAUCHLANG"); }));
  // The name is cut to eight characters, the length of a DOS file name without its extension.
  EXPECT_EQ(m.cat().MapName, "FEHLTAUC");
  EXPECT_EQ(m.cat().RowNames[1], "");
  EXPECT_EQ(m.cat().Beschreibung[1], "");
  EXPECT_EQ(m.cat().BlockCount, 1);

  // A name with a directory part never leaves MAPS\.
  m.fx.drive.Write("X.MAP", MapOf(Numbered(1)));
  // X.MAP does exist one level above MAPS, so a lookup that followed the "..\" would find it and
  // list E1 instead of showing the message.
  m.cat().MapName = "..\\X";
  EXPECT_TRUE(m.ShowsMessage([&] { lumiroad::LoadCatalogue(m.l()); }));
  EXPECT_EQ(m.cat().RowNames[1], "");
}

TEST(MapReader, NoMapOpenLoadsNothingSilently) {
  MapFixture m;
  EXPECT_FALSE(m.ShowsMessage([&] { lumiroad::LoadCatalogue(m.l()); }));
}

TEST(MapRewrite, DeleteEntry) {
  MapFixture m;
  m.WriteMap(MapOf(Numbered(3)));

  m.Load(1, 3);  // the last entry
  ASSERT_TRUE(lumiroad::RemoveSelectedEntry(m.l()));
  EXPECT_EQ(m.ReadMap(), MapOf(Numbered(2)));
  // The catalogue is already loaded again after the rewrite: the count fell from 4 to 3 without a
  // call of Load here.
  EXPECT_EQ(m.cat().BlockCount, 3);
  EXPECT_EQ(m.cat().RowNames[3], "");
  // The working copy holds the map as it was before.
  EXPECT_EQ(m.fx.drive.Read("TEMPORY/TEST.TMP"), MapOf(Numbered(3)));

  m.Load(1, 1);  // the first: the next one moves into the row
  ASSERT_TRUE(lumiroad::RemoveSelectedEntry(m.l()));
  EXPECT_EQ(m.ReadMap(), MapOf({Numbered(2)[1]}));
  EXPECT_EQ(m.cat().RowNames[1], "E2");

  // An empty row: nothing to delete, the file stays as it is.
  m.Load(1, 5);
  EXPECT_FALSE(lumiroad::RemoveSelectedEntry(m.l()));
  EXPECT_EQ(m.ReadMap(), MapOf({Numbered(2)[1]}));
}

TEST(MapRewrite, InsertEntry) {
  // The block that an insertion writes: six field lines, the two headers with nothing under them,
  // and the closing separator. The _cp suffix gives the umlaut in the map's character set.
  const std::vector<std::string> tmpl = {"@Name",
                                         "@Medium",
                                         "@Art",
                                         "@System",
                                         "@Bewertung",
                                         std::string("@Prüfdatei"_cp),
                                         std::string(lumiroad::kDescriptionHeader),
                                         std::string(lumiroad::kBatchHeader),
                                         kSeparator};
  // Puts the template ahead of the line with index at. The lines are taken by value, so two stays
  // unchanged for the other cases.
  auto with = [&](std::vector<std::string> lines, std::size_t at) {
    lines.insert(lines.begin() + static_cast<long>(at), tmpl.begin(), tmpl.end());
    return MapText(lines);
  };
  std::vector<std::string> two = {"Testkarte", kSeparator};
  for (const Entry& e : Numbered(2)) {
    auto more = EntryLines(e);
    two.insert(two.end(), more.begin(), more.end());
  }
  // Used as the length of the first numbered entry as well, so those entries must have as many
  // lines as a blank one. 2 + block is then the index where the second entry starts, after title
  // and separator.
  const std::size_t block = EntryLines(Entry{}).size();
  struct Case {
    const char* what;
    std::string before;
    int top, row;
    std::string after;
  };
  // Top 1 with row 2 and top 2 with row 1 name the same entry, so both expect the same file. In
  // the "Rest" case the open block is the first entry; its missing separator becomes line index 3
  // and the template follows at 4.
  const std::vector<Case> cases = {
      {"row 1 of an empty map", MapText({"Leer", kSeparator}), 1, 1, with({"Leer", kSeparator}, 2)},
      {"ahead of the second entry", MapText(two), 1, 2, with(two, 2 + block)},
      {"ahead of the second entry, scrolled", MapText(two), 2, 1, with(two, 2 + block)},
      {"an empty row appends", MapText(two), 1, 9, with(two, two.size())},
      {"a last block without separator is closed first", MapText({"T", kSeparator, "Rest"}), 1, 2,
       with({"T", kSeparator, "Rest", kSeparator}, 4)},
      {"an empty file gets title and separator", "", 1, 1, with({"", kSeparator}, 2)},
      {"a list position far past the end appends", MapText(two), 2'000'000'000, 1, with(two, two.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapFixture m;
    m.WriteMap(c.before);
    m.Load(c.top, c.row);
    ASSERT_TRUE(lumiroad::InsertTemplateEntry(m.l()));
    EXPECT_EQ(m.ReadMap(), c.after);
  }

  // The template becomes the selected entry, the former one follows it.
  MapFixture m;
  m.WriteMap(MapText(two));
  m.Load(1, 2);
  ASSERT_TRUE(lumiroad::InsertTemplateEntry(m.l()));
  EXPECT_EQ(m.cat().RowNames[2], "@Name");
  EXPECT_EQ(m.cat().Pruefdatei, "@Prüfdatei"_cp);
  EXPECT_EQ(m.cat().RowNames[3], "E2");
  EXPECT_EQ(m.cat().BlockCount, 4);
}

// The name of 40 characters survives although the catalogue keeps only 36: a rewrite copies the
// lines of the file and does not write back the shortened fields.
TEST(MapRewrite, LongLinesAreCopiedUpTo255Characters) {
  Entry e;
  e.name = std::string(40, 'N');
  e.description = {std::string(300, 'D')};
  MapFixture m;
  // The second entry is the one deleted, so the long lines of the first have to pass through the
  // copy.
  m.WriteMap(MapOf({e, Entry{}}));
  m.Load(1, 2);
  ASSERT_TRUE(lumiroad::RemoveSelectedEntry(m.l()));
  e.description = {std::string(255, 'D')};
  EXPECT_EQ(m.ReadMap(), MapOf({e}));
}

TEST(MapRewrite, CannotCreateTheWorkingCopy) {
  MapFixture m;
  m.WriteMap(MapOf(Numbered(2)));
  m.Load(1, 1);
  // Without its directory the working copy cannot be created. That must stop the rewrite before
  // the map itself is touched.
  std::filesystem::remove_all(m.fx.drive.path() / "TEMPORY");
  bool ok = false;
  EXPECT_TRUE(m.ShowsMessage([&] { ok = lumiroad::RemoveSelectedEntry(m.l()); }));
  EXPECT_FALSE(ok);
  EXPECT_EQ(m.ReadMap(), MapOf(Numbered(2)));
}

// Every write, flush, rename and close of a rewrite fails in turn: the map is the old one whenever
// anything failed, the new one otherwise, and never anything in between.
TEST(MapRewrite, AFailedWriteNeverLeavesAPartialMap) {
  const std::string before = MapOf(Numbered(3));
  struct Operation {
    const char* name;
    bool (*run)(lumiroad::Launcher&);
  };
  const Operation operations[] = {{"insert", lumiroad::InsertTemplateEntry},
                                  {"delete", lumiroad::RemoveSelectedEntry}};
  for (const Operation& op : operations) {
    MapFixture m;
    m.WriteMap(before);
    // The middle one of three entries, so the rewrite has lines to copy both before and after the
    // place of the change.
    m.Load(1, 2);
    ASSERT_TRUE(op.run(m.l()));
    const std::string after = m.ReadMap();
    // If both texts were equal, comparing the map with the old one below would prove nothing.
    ASSERT_NE(after, before);

    std::map<std::string, int> calls;
    // Returning true lets the operation go ahead; this hook only counts how often each kind is
    // asked for.
    m.fx.pc->dos.faultHook = [&](std::string_view what, std::string_view) {
      ++calls[std::string(what)];
      return true;
    };
    // The hook is in place during WriteMap and Load here, as it is in the failing runs below, so
    // the k-th call means the same call in both.
    m.WriteMap(before);
    m.Load(1, 2);
    op.run(m.l());
    const auto counted = calls;
    // Without these checks an empty count would skip the loops below and the test would pass with
    // no failure tried.
    ASSERT_GT(counted.count("write"), 0u);
    ASSERT_GT(counted.count("rename"), 0u);

    for (const auto& [what, count] : counted) {
      for (int k = 1; k <= count; ++k) {
        SCOPED_TRACE(std::string(op.name) + ": " + what + " #" + std::to_string(k));
        int seen = 0;
        // Captured as name = what because a structured binding cannot be captured by a lambda in
        // C++17.
        m.fx.pc->dos.faultHook = [&, name = what](std::string_view w, std::string_view) {
          // The && counts only calls of the chosen kind, and exactly one is refused. With "write"
          // and k = 2 the first write passes, the second fails, and the third passes again because
          // seen is then 3.
          return !(w == name && ++seen == k);
        };
        // Each round starts from the full old map, so no result depends on what the failure before
        // it left behind.
        m.WriteMap(before);
        m.Load(1, 2);
        bool ok = false;
        EXPECT_TRUE(m.ShowsMessage([&] { ok = op.run(m.l()); }));
        EXPECT_FALSE(ok);
        EXPECT_EQ(m.ReadMap(), before);
        // The hook refers to seen, which ends with this round, so it must not stay installed.
        m.fx.pc->dos.faultHook = nullptr;
      }
    }
  }
}

}  // namespace

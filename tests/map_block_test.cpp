// The one reading of a map's blocks: what `lumiroad find` reads of a map (its entries, their names, media
// and description lines, their count) and what the shelf reads (title, count, names) is what the launcher
// reads of it through its DOS files, for maps cut short, overlong, ended early by a Ctrl-Z or written with
// any line end.
#include "catalogue/map_block.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/map_search.h"
#include "catalogue/shelf.h"
#include "state/catalogue.h"
#include "tests/catalogue_fixture.h"

namespace {

using cattest::Entry;
using cattest::EntryLines;
using cattest::MapFixture;
using cattest::MapOf;
using lumiroad::BlockLine;
using lumiroad::Cut;
using lumiroad::kSeparator;
using support::MapText;

struct ReadEntry {
  std::string name, medium;
  std::vector<std::string> description;  // lines 1.. as kept, without the empty ones at the end
};

struct Reading {
  std::string title;
  std::vector<ReadEntry> entries;
  int count = 0;
};

void DropEmptyEnd(std::vector<std::string>& lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
}

// The entries as find's walk over the bytes reads them.
Reading FindReading(std::string_view bytes) {
  Reading r;
  lumiroad::MapBlockLines lines(bytes);
  lumiroad::MapBlockLines::Line line;
  while (lines.Next(line)) {
    const BlockLine kind = line.part.kind;
    if (kind == BlockLine::Title || kind == BlockLine::Separator) continue;
    if (static_cast<int>(r.entries.size()) < line.block) r.entries.resize(line.block);
    ReadEntry& e = r.entries[line.block - 1];
    const std::string kept = Cut(line.text, line.part.width);
    if (kind == BlockLine::Name) e.name = kept;
    if (kind == BlockLine::Medium) e.medium = kept;
    if (kind == BlockLine::Description && line.part.width > 0) {
      e.description.resize(std::max<std::size_t>(e.description.size(), line.part.number));
      e.description[line.part.number - 1] = kept;
    }
  }
  for (ReadEntry& e : r.entries) DropEmptyEnd(e.description);
  r.count = lines.Entries();
  return r;
}

// The entries as the launcher reads them: its count, and each entry read as the selected one.
Reading LauncherReading(const std::string& bytes) {
  MapFixture m;
  m.WriteMap(bytes);
  m.Load();
  Reading r;
  r.title = m.cat().MapTitle;
  r.count = m.cat().BlockCount - 1;
  for (int k = 1; k <= r.count; ++k) {
    m.Load(k, 1);
    const lumiroad::Catalogue& c = m.cat();
    ReadEntry e{c.RowNames[1], c.Medium, {c.Beschreibung.begin() + 1, c.Beschreibung.end()}};
    DropEmptyEnd(e.description);
    r.entries.push_back(std::move(e));
  }
  return r;
}

// The map as the shelf reads it, with the entry names its search finds the map by.
lumiroad::Shelf ShelfOf(const std::string& bytes) {
  support::TempDir maps;
  maps.Write("TEST.MAP", bytes);
  return lumiroad::Shelf::Read(maps.path());
}

bool FindReports(const std::string& bytes, const std::string& text, int entry, const ReadEntry& e) {
  const auto found = lumiroad::SearchMapText(bytes, lumiroad::TextPattern(text));
  return std::any_of(found.begin(), found.end(), [&](const lumiroad::FoundEntry& f) {
    return f.entry == entry && f.name == e.name && f.medium == e.medium;
  });
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

Entry Named(const std::string& name, std::vector<std::string> description) {
  Entry e;
  e.name = name;
  e.medium = "CD " + name;
  e.description = std::move(description);
  e.batch = {"D:", "CD \\" + name};
  return e;
}

struct HostileMap {
  const char* what;
  std::string bytes;
  int count;
  int readsOn = 0;  // the entry whose description the launcher reads on into the next block
};

std::vector<HostileMap> HostileMaps() {
  const std::string wellFormed = MapOf(
      {Named("Alpha", {"erste Zeile", "", "dritte Zeile"}), Named("Beta", {}), Named("Gamma", {"nur eine"})});
  // Beta has no batch header: the launcher reads its description on into Gamma's block.
  std::vector<std::string> noHeader = EntryLines(Named("Beta", {"ohne Kopf"}));
  noHeader.erase(std::find(noHeader.begin(), noHeader.end(), std::string(lumiroad::kBatchHeader)),
                 noHeader.end() - 1);
  std::vector<std::string> many;
  for (int i = 1; i <= 25; ++i) many.push_back("Zeile Nummer " + std::to_string(i));
  Entry wide = Named(std::string(300, 'N'), {std::string(300, 'B'), "danach"});
  wide.medium = std::string(260, 'M');
  std::string stopped = MapOf({Named("Alpha", {"vorher"}), Named("Beta", {"halb"})});
  stopped.insert(stopped.find("halb") + 2, "\x1A");
  const std::string open = MapOf({Named("Alpha", {"eins"})}) + MapText({"Rest", "CD 9", "Art", "DOS", "*"});
  return {
      {"well formed", wellFormed, 3},
      {"LF line ends", Replace(wellFormed, "\r\n", "\n"), 3},
      {"CR line ends", Replace(wellFormed, "\r\n", "\r"), 3},
      {"mixed line ends", Replace(Replace(wellFormed, "Zeile\r\n", "Zeile\n"), "a\r\n", "a\r"), 3},
      {"no batch header",
       MapOf({Named("Alpha", {"eins"})}) + MapText(noHeader) + MapText(EntryLines(Named("Gamma", {"zwei"}))),
       3, 2},
      {"more than 21 description lines", MapOf({Named("Viele", many), Named("Danach", {"x"})}), 2},
      {"lines over 255 bytes", MapOf({wide, Named("Kurz", {"kurz"})}, std::string(400, 'T')), 2},
      {"a Ctrl-Z in the middle", stopped, 2},
      {"no final separator", open, 2},
      {"no final separator nor line end", open.substr(0, open.size() - 2), 2},
      {"a title block only", MapText({"Leer", kSeparator}), 0},
      {"a title only", "Nur ein Titel", 0},
      {"an empty file", "", 0},
  };
}

// Entry k as find reads it (f) against the launcher's reading of it (shown), and find and the shelf
// finding it by what the launcher shows.
void ExpectSameEntry(const HostileMap& map, const lumiroad::Shelf& shelf, int k, const ReadEntry& f,
                     ReadEntry shown) {
  SCOPED_TRACE("entry " + std::to_string(k));
  // Where the launcher reads on, its lines from the separator on are the next blocks' own.
  const std::string cutSeparator = Cut(kSeparator, lumiroad::kDescriptionWidth);
  auto on = std::find(shown.description.begin(), shown.description.end(), cutSeparator);
  EXPECT_EQ(on != shown.description.end(), k == map.readsOn);
  shown.description.erase(on, shown.description.end());
  DropEmptyEnd(shown.description);
  EXPECT_EQ(f.name, shown.name);
  EXPECT_EQ(f.medium, shown.medium);
  EXPECT_EQ(f.description, shown.description);
  if (!f.name.empty()) {
    EXPECT_TRUE(FindReports(map.bytes, f.name, k, f)) << f.name;
    EXPECT_EQ(shelf.Matching(f.name).size(), 1u) << f.name;
  }
  for (const std::string& line : f.description) {
    if (!line.empty()) {
      EXPECT_TRUE(FindReports(map.bytes, line, k, f)) << line;
    }
  }
}

TEST(MapBlock, FindAndTheShelfReadTheEntriesTheLauncherReads) {
  for (const HostileMap& map : HostileMaps()) {
    SCOPED_TRACE(map.what);
    const Reading launcher = LauncherReading(map.bytes);
    const Reading find = FindReading(map.bytes);
    EXPECT_EQ(launcher.count, map.count);
    ASSERT_EQ(find.count, launcher.count);
    const lumiroad::Shelf shelf = ShelfOf(map.bytes);
    ASSERT_EQ(shelf.maps().size(), 1u);
    EXPECT_EQ(shelf.maps()[0].entries, launcher.count);
    EXPECT_EQ(shelf.maps()[0].title, launcher.title);
    ASSERT_EQ(find.entries.size(), launcher.entries.size());
    for (int k = 1; k <= find.count; ++k)
      ExpectSameEntry(map, shelf, k, find.entries[k - 1], launcher.entries[k - 1]);
  }
}

}  // namespace

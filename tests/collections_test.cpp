// The collection menus' tables: every choice code and the map it opens, and the layout of all the menus
// (columns, hot areas and their exceptions).
#include "menus/collections.h"

#include <gtest/gtest.h>

#include <map>

#include "menus/bar_menus.h"

namespace {

using lumiroad::CollectionMapName;
using lumiroad::IssueCode;
using lumiroad::PullDownMenu;
using lumiroad::Rect;

// Walks the menu tree depth first and files each menu under its identifier. A second menu with the
// same identifier would replace the first, and the size check in MenuLayout would then come out
// short. The map holds plain pointers into the menu tables, so the tables must outlive it.
void Collect(const PullDownMenu& m, std::map<std::string, const PullDownMenu*>& all) {
  all[m.identifier] = &m;
  for (const auto& item : m.items)
    if (item.submenu) Collect(*item.submenu, all);
}

// Starts from the four root menus; the others, MM0203 for example, are found only through the
// submenu links of their items, so at() throws for a menu that no item links to.
std::map<std::string, const PullDownMenu*> AllMenus() {
  std::map<std::string, const PullDownMenu*> all;
  Collect(lumiroad::FileMenuData(), all);
  Collect(lumiroad::GamesMenuData(), all);
  Collect(lumiroad::ProgramsMenuData(), all);
  Collect(lumiroad::CollectionMenuData(), all);
  return all;
}

TEST(CollectionMaps, EveryIssueInTheMenusOpensItsOwnMap) {
  auto all = AllMenus();
  std::vector<std::string> names;
  for (int year = 1994; year <= 1998; ++year) {
    const PullDownMenu& m = *all.at("MM020" + std::to_string(year - 1993));
    // 1994 has only January to March and October to December, so the five menus hold 6 + 4 × 12 =
    // 54 issues, the count checked after the loop.
    EXPECT_EQ(m.items.size(), year == 1994 ? 6u : 12u) << year;
    for (const auto& item : m.items) {
      ASSERT_GT(item.code, 200);
      std::string name = CollectionMapName(item.code);
      // "Ausgabe MM/YY" opens "PCPLYYMM".
      ASSERT_EQ(item.caption.size(), 13u);
      // In "Ausgabe 07/96" characters 8 and 9 hold the month and 11 and 12 the year, so the
      // expected name is PCPL9607.
      EXPECT_EQ(name, "PCPL" + item.caption.substr(11, 2) + item.caption.substr(8, 2)) << item.caption;
      // Codes leave 20 places per year from 200 on: July 1996 is 200 + 2 × 20 + 7 = 247, and the
      // places after month 12 open nothing.
      EXPECT_EQ(item.code, IssueCode(year, std::stoi(item.caption.substr(8, 2)))) << item.caption;
      names.push_back(name);
    }
  }
  ASSERT_EQ(names.size(), 54u);
  EXPECT_EQ(names[0], "PCPL9401");
  EXPECT_EQ(names[3], "PCPL9410");
  EXPECT_EQ(names[6], "PCPL9501");
  EXPECT_EQ(names[53], "PCPL9812");
  EXPECT_EQ(all.at("MM0203")->items[6].caption, "Ausgabe 07/96");
  EXPECT_EQ(all.at("MM0203")->items[6].code, 247);
}

TEST(CollectionMaps, FixedCodesAndCodesWithoutAMap) {
  const std::map<int, std::string> fixed = {
      {101, "TS_RPG"},   {102, "TS_ADV"},   {103, "TS_STR"},   {104, "TS_ACT"},   {105, "TS_GES"},
      {106, "TS_DEN"},   {107, "TS_SIM"},   {108, "TS_JNR"},   {109, "TS_SPO"},   {110, "TS_CAR"},
      {111, "TS_PRG"},   {301, "GAMESTAR"}, {401, "PC-GAMES"}, {501, "BRENVIKC"}, {201, "PCPL9401"},
      {212, "PCPL9412"}, {292, "PCPL9812"}};
  for (const auto& [code, name] : fixed) EXPECT_EQ(CollectionMapName(code), name) << code;
  // April to September 1994, months 13 and above, the gaps between the years, and everything else.
  for (int code : {0, 100, 112, 200, 204, 209, 213, 220, 233, 240, 253, 273, 293, 300, 302, 402, 502})
    EXPECT_EQ(CollectionMapName(static_cast<std::uint16_t>(code)), "") << code;

  auto& root = lumiroad::CollectionMenuData();
  ASSERT_EQ(root.items.size(), 5u);
  EXPECT_EQ(CollectionMapName(root.items[3].code), "PC-GAMES");
  EXPECT_EQ(CollectionMapName(root.items[4].code), "BRENVIKC");
  const PullDownMenu& topshots = *root.items[0].submenu;
  EXPECT_EQ(topshots.items[7].caption, "Jump'n'Run");
  EXPECT_EQ(CollectionMapName(topshots.items[7].code), "TS_JNR");
  // The games menu has an item with the same caption, but its code goes through GamesMapName and
  // opens JNR, not TS_JNR.
  EXPECT_EQ(lumiroad::GamesMenuData().items[8].caption, "Jump'n'Run");
  EXPECT_EQ(lumiroad::GamesMapName(lumiroad::GamesMenuData().items[8].code), "JNR");
}

TEST(MenuLayout, ColumnsAnchorsAndStayRectangles) {
  struct Case {
    const char* id;
    Rect anchor, column, hot;
  };
  // The hot area is the column widened by 10 pixels on each side, except that it stops at x = 0
  // for MDATEI and keeps the column's right edge, 565, for the five year menus. A row is 20 pixels
  // high, so MM0201 with its 6 items spans 60 to 179.
  const Case cases[] = {
      {"MDATEI", {0, 20, 19, 39}, {0, 40, 140, 159}, {0, 30, 150, 169}},
      {"MSPIELE", {20, 20, 76, 39}, {20, 40, 160, 239}, {10, 30, 170, 249}},
      {"MPROG", {77, 20, 157, 39}, {77, 40, 167, 119}, {67, 30, 177, 129}},
      {"MOPT", {77, 80, 167, 99}, {168, 80, 249, 139}, {158, 70, 259, 149}},
      {"MMENU", {158, 20, 206, 39}, {158, 40, 335, 139}, {148, 30, 345, 149}},
      {"MM01", {158, 40, 335, 59}, {336, 40, 500, 259}, {326, 30, 510, 269}},
      {"MM02", {158, 60, 335, 79}, {336, 60, 450, 159}, {326, 50, 460, 169}},
      {"MM0201", {336, 60, 450, 79}, {451, 60, 565, 179}, {441, 50, 565, 189}},
      {"MM0202", {336, 80, 450, 99}, {451, 80, 565, 319}, {441, 70, 565, 329}},
      {"MM0203", {336, 100, 450, 119}, {451, 100, 565, 339}, {441, 90, 565, 349}},
      {"MM0204", {336, 120, 450, 139}, {451, 120, 565, 359}, {441, 110, 565, 369}},
      {"MM0205", {336, 140, 450, 159}, {451, 140, 565, 379}, {441, 130, 565, 389}},
  };
  auto all = AllMenus();
  // A menu added to the tree without a row in the table fails here.
  EXPECT_EQ(all.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const PullDownMenu& m = *all.at(c.id);
    EXPECT_EQ(m.anchor, c.anchor);
    EXPECT_EQ(m.Column(), c.column);
    ASSERT_EQ(m.stay.size(), 2u);
    EXPECT_EQ(m.stay[1], c.hot);
    // Anchors at y = 20 lie in the menu bar, and only menus opened from there have closing
    // rectangles.
    const bool topLevel = c.anchor.y1 == 20;
    EXPECT_EQ(m.closing.empty(), !topLevel);
  }
  EXPECT_EQ(all.at("MPROG")->stay[0], (Rect{77, 20, 167, 39}));
  EXPECT_EQ(all.at("MPROG")->hold, (Rect{77, 20, 167, 39}));
  EXPECT_EQ(all.at("MOPT")->hold, (Rect{77, 80, 167, 99}));
  for (const char* id : {"MDATEI", "MSPIELE", "MMENU", "MM01", "MM02", "MM0203"})
    EXPECT_FALSE(all.at(id)->hold) << id;
  EXPECT_EQ(all.at("MMENU")->closing.back(), (Rect{207, 20, 639, 39}));
}

}  // namespace

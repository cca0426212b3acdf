/*
 * Builds the menu tree of the CD collections and turns a choice made in it back into a map name.
 * The tree is built once, on the first CollectionMenuData call, and stays in place because its
 * items point at their submenus. Each command item's code reaches CollectionMapName through
 * MenuChoice; both sides use the same constants and IssueExists, so items and maps must change
 * together.
 */
#include "menus/collections.h"

#include <array>

#include "menus/bar_menus.h"
#include "platform/cp437.h"

namespace lumiroad {

namespace {

constexpr std::array<std::string_view, 11> kTopshotsCaptions = {
    "Rollenspiele", "Adventures", "Strategie",   "Action",       "Geschicklichkeit", "Denkspiele",
    "Simulationen", "Jump'n'Run", "Sportspiele", "Kartenspiele", "Programme"};
// Paired with kTopshotsCaptions by index, so both lists must keep the same order:
// "Geschicklichkeit" at index 4 gets code 105, which opens TS_GES.
constexpr std::array<std::string_view, 11> kTopshotsMaps = {"TS_RPG", "TS_ADV", "TS_STR", "TS_ACT",
                                                            "TS_GES", "TS_DEN", "TS_SIM", "TS_JNR",
                                                            "TS_SPO", "TS_CAR", "TS_PRG"};

// The codes the items leave in MenuChoice (the program's own numbers); an issue's code is IssueCode's.
constexpr std::uint16_t kFirstTopshotsCode = 101;  // one per Topshots map, in their order
constexpr std::uint16_t kGameStarCode = 301;
constexpr std::uint16_t kPcGamesCode = 401;
constexpr std::uint16_t kBrenvikCode = 501;

constexpr int kFirstYear = 1994;
constexpr int kLastYear = 1998;

// 1994 had issues only in these months.
constexpr std::array<int, 6> kMonths1994 = {1, 2, 3, 10, 11, 12};

// Asked both when the year menus are filled and when a code is decoded, so a month without an
// issue has neither an item nor a map.
bool IssueExists(int year, int month) {
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12) return false;
  if (year != kFirstYear) return true;
  for (int m : kMonths1994)
    if (m == month) return true;
  return false;
}

std::string TwoDigits(int n) {
  n %= 100;
  return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

Rect Anchor(const PullDownMenu& parent, std::size_t k) { return parent.Item(k); }

// Hangs a column beside item k of `parent`, its top level with that item. The parent's position
// and items must already be set, since the anchor and its caption are read from them.
PullDownMenu Submenu(std::string identifier, const PullDownMenu& parent, std::size_t k, std::int16_t x1,
                     std::int16_t x2, std::vector<MenuItem> items) {
  PullDownMenu m;
  m.identifier = std::move(identifier);
  m.anchor = Anchor(parent, k);
  m.anchorCaption = parent.items[k].caption;
  m.x1 = x1;
  m.x2 = x2;
  m.y0 = m.anchor.y1;
  m.items = std::move(items);
  m.stay = {m.anchor, HotArea(m.Column())};
  return m;
}

struct Menus {
  PullDownMenu root, topshots, player;
  std::array<PullDownMenu, kLastYear - kFirstYear + 1> years;
};

// Works from the top down, as each Submenu call reads its parent's finished items: root first,
// then topshots and player, then the years. Items may point at submenus filled only later because
// these are assigned in place and never move.
void Build(Menus& s) {
  PullDownMenu& root = s.root;
  root.identifier = "MMENU";
  root.anchor = kCollectionTitle;
  root.anchorCaption = std::string(kCollectionMenuTitle.caption);
  root.x1 = 158;
  root.x2 = 335;
  root.y0 = 40;
  root.items = {{"Topshots CD-ROM", 0, &s.topshots},
                {"PC Player plus CD-ROM", 0, &s.player},
                {"GameStar CD-ROM", kGameStarCode, nullptr},
                {"PC-Games CD-ROM", kPcGamesCode, nullptr},
                {"Brenvik.c CD-ROMs", kBrenvikCode, nullptr}};
  root.stay = {kCollectionTitle, HotArea(root.Column())};
  root.closing = {kGamesTitle, kProgramsTitle, kFileTitle, kBarRest};

  std::vector<MenuItem> categories;
  for (std::size_t i = 0; i < kTopshotsCaptions.size(); ++i)
    categories.push_back(
        {std::string(kTopshotsCaptions[i]), static_cast<std::uint16_t>(kFirstTopshotsCode + i), nullptr});
  s.topshots = Submenu("MM01", root, 0, 336, 500, std::move(categories));

  std::vector<MenuItem> years;
  for (int y = kFirstYear; y <= kLastYear; ++y)
    years.push_back({"Jahrgang " + std::to_string(y), 0, &s.years[y - kFirstYear]});
  s.player = Submenu("MM02", root, 1, 336, 450, std::move(years));

  for (int y = kFirstYear; y <= kLastYear; ++y) {
    std::vector<MenuItem> issues;
    for (int month = 1; month <= 12; ++month)
      if (IssueExists(y, month)) issues.push_back({IssueCaption(y, month), IssueCode(y, month), nullptr});
    std::size_t k = static_cast<std::size_t>(y - kFirstYear);
    PullDownMenu& m = s.years[k];
    // The identifiers run from MM0201 (1994) to MM0205 (1998). RunPullDownMenu also names its file
    // of the covered screen area after them, so menus open together need different ones.
    m = Submenu("MM020" + std::to_string(k + 1), s.player, k, 451, 565, std::move(issues));
    // The issue columns' hot areas end at the column's right edge.
    m.stay[1].x2 = m.x2;
  }
}

}  // namespace

std::string IssueCaption(int year, int month) {
  return "Ausgabe " + TwoDigits(month) + "/" + TwoDigits(year);
}

const PullDownMenu& CollectionMenuData() {
  // Built in place once: the items point at their submenus.
  static Menus menus;
  static const bool built = (Build(menus), true);
  (void)built;
  return menus.root;
}

std::string CollectionMapName(std::uint16_t code) {
  if (code >= kFirstTopshotsCode && code < kFirstTopshotsCode + kTopshotsMaps.size())
    return std::string(kTopshotsMaps[code - kFirstTopshotsCode]);
  if (code == kGameStarCode) return "GAMESTAR";
  if (code == kPcGamesCode) return "PC-GAMES";
  if (code == kBrenvikCode) return "BRENVIKC";
  if (code > 200 && code < 300) {
    // Each year has a block of 20 codes. Code 247 gives (247 - 201) / 20 = 2, so 1996, and month
    // 247 - 200 - 40 = 7: PCPL9607. The rest of a block, such as 213 to 220, decodes to months 13
    // to 20, which IssueExists rejects.
    int year = kFirstYear + (code - 201) / 20;
    int month = code - 200 - 20 * (year - kFirstYear);
    if (IssueExists(year, month)) return "PCPL" + TwoDigits(year) + TwoDigits(month);
  }
  return {};
}

}  // namespace lumiroad

// LUMIROAD.INI: the exact bytes written, the round trip, the positional reader's fallbacks, and a save
// that fails at any write leaves the previous file whole.
#include "catalogue/config.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/catalogue_fixture.h"

namespace {

using cattest::MapFixture;
using cattest::MapOf;
using cattest::Numbered;

// The file as it must be on disk, spelled out byte by byte.
std::string ExpectedIni(const std::string& base, const std::string& button, const std::string& map,
                        const std::string& row, const std::string& tab, const std::string& top) {
  const std::string top40(40, '\xDF'), div40(40, '\xC4'), bottom40(40, '\xDC');
  return "\xDB" + top40 + "\xDB\r\n" + "\xDB Lumiroad Version 10 Configuration File \xDB\r\n" + "\xDB" +
         div40 + "\xDB\r\n" + "\xDB Copyright (c) 1996 Timo Harkenberg     \xDB\r\n" +
         "\xDB Alle Rechte vorbehalten.               \xDB\r\n" + "\xDB" + div40 + "\xDB\r\n" +
         "\xDB Programmiert von Timo Harkenberg       \xDB\r\n" + "\xDB" + bottom40 + "\xDB\r\n" +
         "\r\n"
         "@Colors\r\n" +
         base + "\r\n" + button + "\r\n" +
         "\r\n"
         "@Map\r\n" +
         map + "\r\n" + row + "\r\n" + tab + "\r\n" + top + "\r\n" +
         "\r\n"
         "@End";
}

TEST(Configuration, SavedFileIsExactAndLoadsBack) {
  MapFixture m;
  // The map has to be on disk under this name, because LoadConfiguration opens it again further
  // down.
  m.WriteMap(MapOf(Numbered(30)), "PCPL9607");
  auto& l = m.l();
  l.colours.BaseColour = "RgB";
  l.colours.ButtonColour = "bbb";
  m.Load(7, 12, "PCPL9607");
  m.cat().DetailTab = 3;
  ASSERT_TRUE(lumiroad::SaveConfiguration(l));
  const std::string bytes = m.fx.drive.Read("LUMIROAD.INI");
  // The file has row, tab, top entry in this order, while Load takes the top entry first, hence
  // 12, 3, 7.
  EXPECT_EQ(bytes, ExpectedIni("RgB", "bbb", "PCPL9607", "12", "3", "7"));
  for (std::size_t i = 0, line = 0; line < 8; ++line) {  // the box lines are 42 characters each
    std::size_t end = bytes.find("\r\n", i);
    EXPECT_EQ(end - i, 42u) << "line " << line + 1;
    i = end + 2;
  }

  // Clears the state, so that the values checked after the load can only come from the file.
  lumiroad::ResetConfiguration(l);
  EXPECT_EQ(l.colours.BaseColour, "rGb");
  EXPECT_EQ(m.cat().MapName, "");
  lumiroad::LoadConfiguration(l);
  EXPECT_EQ(l.colours.BaseColour, "RgB");
  EXPECT_EQ(l.colours.ButtonColour, "bbb");
  EXPECT_EQ(m.cat().MapName, "PCPL9607");
  EXPECT_EQ(m.cat().TopEntry, 7);
  EXPECT_EQ(m.cat().SelectedRow, 12);
  EXPECT_EQ(m.cat().DetailTab, 3);
  // The title counts as a block too, so 30 entries make 31.
  EXPECT_EQ(m.cat().BlockCount, 31);
  // Rows count from 1, and row r shows entry TopEntry + r − 1: with top entry 7, row 12 is entry
  // 18.
  EXPECT_EQ(m.cat().RowNames[1], "E7");
  EXPECT_EQ(m.cat().RowNames[12], "E18");

  // A negative position and no map open are written as they are and read back the same, silently.
  lumiroad::ResetConfiguration(l);
  m.cat().TopEntry = -3;
  ASSERT_TRUE(lumiroad::SaveConfiguration(l));
  EXPECT_EQ(m.fx.drive.Read("LUMIROAD.INI"), ExpectedIni("rGb", "RGB", "", "1", "1", "-3"));
  EXPECT_FALSE(m.ShowsMessage([&] { lumiroad::LoadConfiguration(l); }));
  EXPECT_EQ(m.cat().TopEntry, -3);
}

TEST(Configuration, PositionalReaderAndFallbacks) {
  struct Case {
    const char* what;
    std::vector<std::string> numbers;  // lines 16, 17 and 18
    int row, tab, top;
  };
  // Unusable text gives 1 for that number alone. The row is also held to 1..21, whereas the tab
  // keeps a 0 and the top entry a −5. 256 is refused as a whole: cut to eight bits it would turn
  // up as 0, not as the expected 1.
  const std::vector<Case> cases = {
      {"plain numbers", {"21", "2", "40"}, 21, 2, 40},
      {"not whole numbers give 1", {"zwei", "2.5", "4x"}, 1, 1, 1},
      {"empty lines give 1", {"", "", ""}, 1, 1, 1},
      {"row outside 1..21 gives 1", {"22", "0", "-5"}, 1, 0, -5},
      {"row 0 gives 1, a signed position", {"0", "7", "+12"}, 1, 7, 12},
      {"beyond the types give 1", {"300", "256", "2000000000"}, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapFixture m;
    // Sixty entries are just enough for the first case, where top entry 40 and row 21 point at
    // entry 60.
    m.WriteMap(MapOf(Numbered(60)), "KARTE");
    // Lines 1 to 10 hold anything, even nothing; only their count matters.
    std::vector<std::string> lines = {"x",     "",           "beliebig",     "",          "",    "", "",
                                      "",      "",           "kein @Colors", "Rgbxyz",    "BGR", "", "",
                                      "KARTE", c.numbers[0], c.numbers[1],   c.numbers[2]};
    std::string text = support::MapText(lines);
    m.fx.drive.Write("LUMIROAD.INI", text);
    lumiroad::LoadConfiguration(m.l());
    EXPECT_EQ(m.l().colours.BaseColour, "Rgb");
    EXPECT_EQ(m.l().colours.ButtonColour, "BGR");
    EXPECT_EQ(m.cat().MapName, "KARTE");
    EXPECT_EQ(m.cat().SelectedRow, c.row);
    EXPECT_EQ(m.cat().DetailTab, c.tab);
    EXPECT_EQ(m.cat().TopEntry, c.top);
  }
}

TEST(Configuration, NoFileGivesTheDefaultsSilently) {
  MapFixture m;
  // Values other than the defaults, so that a load which left them alone would be noticed.
  m.l().colours.BaseColour = "bbb";
  m.cat().MapName = "ALT";
  EXPECT_FALSE(m.ShowsMessage([&] { lumiroad::LoadConfiguration(m.l()); }));
  EXPECT_EQ(m.l().colours.BaseColour, "rGb");
  EXPECT_EQ(m.l().colours.ButtonColour, "RGB");
  EXPECT_EQ(m.cat().MapName, "");
  EXPECT_EQ(m.cat().SelectedRow, 1);
}

TEST(Configuration, MissingMapNamedByTheFileShowsTheMapMessage) {
  MapFixture m;
  m.fx.drive.Write("LUMIROAD.INI", ExpectedIni("rGb", "RGB", "WEG", "1", "1", "1"));
  EXPECT_TRUE(m.ShowsMessage([&] { lumiroad::LoadConfiguration(m.l()); }));
  // The name from the file stays set although there is no such map.
  EXPECT_EQ(m.cat().MapName, "WEG");
}

// Every write, flush, rename and close of the save fails in turn: the old file stays whole and the
// save reports false with its message.
TEST(Configuration, AFailedSaveKeepsThePreviousFile) {
  // First comes a save with a hook that lets everything pass and counts the calls by operation,
  // then one save for each counted call, in which just that call fails.
  MapFixture m;
  auto& l = m.l();
  const std::string old = ExpectedIni("rGb", "RGB", "ALT", "1", "1", "1");
  m.cat().MapName = "NEU";
  std::map<std::string, int> calls;
  m.fx.pc->dos.faultHook = [&](std::string_view what, std::string_view) {
    ++calls[std::string(what)];
    return true;
  };
  ASSERT_TRUE(lumiroad::SaveConfiguration(l));
  // Without a counted write the loops below could pass with nothing tried.
  ASSERT_GT(calls.count("write"), 0u);
  for (const auto& [what, count] : calls) {
    for (int k = 1; k <= count; ++k) {
      SCOPED_TRACE(what + " #" + std::to_string(k));
      // The counting run left a file naming NEU, so the old bytes go back before each attempt.
      m.fx.drive.Write("LUMIROAD.INI", old);
      int seen = 0;
      m.fx.pc->dos.faultHook = [&, name = what](std::string_view w, std::string_view) {
        // The counter moves only on calls of the named operation, and only the k-th is refused.
        // Later calls pass again, so the save can still tidy up after the failure.
        return !(w == name && ++seen == k);
      };
      bool saved = false;
      EXPECT_TRUE(m.ShowsMessage([&] { saved = lumiroad::SaveConfiguration(l); }));
      EXPECT_FALSE(saved);
      EXPECT_EQ(m.fx.drive.Read("LUMIROAD.INI"), old);
    }
  }

  // A read-only file cannot be replaced.
  m.fx.pc->dos.faultHook = nullptr;
  m.fx.drive.Write("LUMIROAD.INI", old);
  std::filesystem::permissions(m.fx.drive.path() / "LUMIROAD.INI",
                               std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  // Starts as true, so the false checked below must come from the save.
  bool saved = true;
  EXPECT_TRUE(m.ShowsMessage([&] { saved = lumiroad::SaveConfiguration(l); }));
  EXPECT_FALSE(saved);
  EXPECT_EQ(m.fx.drive.Read("LUMIROAD.INI"), old);
}

}  // namespace

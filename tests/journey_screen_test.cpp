// Sessions on the built-in drives as a new user has them: the demo installation on C: and the demo CD on
// D:, driven through the screen by pointer and keys, with the shots checked against the screen's grid of
// boxes and the map files checked byte by byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = LUMIROAD_SOURCE_DEMO;

std::string Separator() {
  std::string s;
  for (int i = 0; i < 10; ++i) s += "\xDB\xB2\xB1\xB0\x20\xB0\xB1\xB2";
  return s;
}

// The demo drives: C: copied (the session writes to it), D: the demo CD as it is (read-only).
class Journey : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(kDemo / "C", c.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  support::RunResult Run(const std::string& script) {
    support::RunOptions o;
    o.script = script;
    pc::DriveMapping d;
    d.letter = 'D';
    d.hostRoot = kDemo / "D";
    d.cdrom = true;
    o.extraDrives.push_back(d);
    return support::RunMachine(c, o, shots.path());
  }
  support::Shot Shot(const std::string& name) { return support::ReadShot(shots.path() / name); }

  support::TempDir c, shots;
};

// The frame of a box as DrawBox leaves it: what is wrong, empty when it is right.
std::string Frame(const support::Shot& s, int x1, int y1, int x2, int y2, int shade, bool pressed) {
  struct Edge {
    int ax, ay, bx, by, colour;
  };
  int light = !pressed && (shade == 14 || shade == 21) ? 80 - shade : 68;
  std::vector<Edge> edges = {{x1, y1, x2 - 1, y1, pressed ? 32 : light},
                             {x1, y1 + 1, x1, y2 - 1, pressed ? 32 : light},
                             {x1 + 1, y1 + 1, x2 - 2, y1 + 1, pressed ? 37 : 58},
                             {x1 + 1, y1 + 2, x1 + 1, y2 - 2, pressed ? 37 : 58},
                             {x1, y2, x2, y2, pressed ? 54 : 30},
                             {x2, y1, x2, y2 - 1, pressed ? 54 : 30},
                             {x1 + 1, y2 - 1, x2 - 1, y2 - 1, pressed ? 49 : 40},
                             {x2 - 1, y1 + 1, x2 - 1, y2 - 2, pressed ? 49 : 40}};
  std::ostringstream bad;
  for (const Edge& e : edges)
    for (int y = e.ay; y <= e.by; ++y)
      for (int x = e.ax; x <= e.bx; ++x)
        if (s.At(x, y) != static_cast<std::uint8_t>(e.colour + shade)) {
          bad << "(" << x << "," << y << ") is " << int(s.At(x, y)) << " not " << (e.colour + shade) << "; ";
          goto next;  // one report per edge
        }
next:;
  return bad.str();
}

// Whether the two shots agree everywhere but in the clock box.
bool SameButClock(const support::Shot& a, const support::Shot& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (!(x >= 566 && y >= 460) && a.At(x, y) != b.At(x, y)) return false;
  return true;
}

// The list: rows from a darker top to a brighter bottom, the selected one 21 brighter, a marked one 10.
void ExpectRows(const support::Shot& s, int selected, int marked, const std::string& where) {
  for (int r = 1; r <= 21; ++r) {
    int shade = 51 + r + (r == selected ? 21 : 0) + (r == marked ? 10 : 0);
    EXPECT_EQ(Frame(s, 20, 20 * r + 20, 319, 20 * r + 39, shade, false), "") << where << ", row " << r;
  }
}

// The list thumb at `top` for `blocks` blocks (the entries and the title): from top + 59 to
// top - blocks + 440, raised. The bottom line of an empty map's thumb (440) lies under the down arrow.
void ExpectListThumb(const support::Shot& s, int top, int blocks, const std::string& where) {
  int bottom = top - blocks + 440;
  if (bottom < 440) {
    EXPECT_EQ(Frame(s, 0, top + 59, 19, bottom, 0, false), "") << where << ", thumb at " << top;
  } else {
    EXPECT_EQ(s.At(0, 60), 68) << where;
    EXPECT_EQ(s.At(10, 438), 50) << where << ": the thumb's face reaches the arrow";
    EXPECT_EQ(Frame(s, 0, 440, 19, 459, 0, false), "") << where << ", the down arrow over the thumb's end";
  }
  if (top > 1) {
    EXPECT_EQ(s.At(10, 60), 32 + 55) << where << ": the track shows above the thumb";
  }
}

// Select, page, drag the thumb, switch the tabs, pause to the DOS screen and back. The demo map has 24
// entries; the eleventh ("Minispiel 07") is marked.
TEST_F(Journey, ListTabsAndPause) {
  Run("key Esc\nwait 500\nmove 597 50\nwait 300\nshot start.png\n"
      "click 100 90\nmove 597 50\nwait 300\nshot row3.png\n"
      "click 10 450\nmove 597 50\nwait 300\nshot down1.png\n"
      "click 10 450\nmove 597 50\nwait 300\nshot down2.png\n"
      "click 10 50\nmove 597 50\nwait 300\nshot up.png\n"
      // The thumb (63..419 at entry 4) taken at y 100 and drawn down four pixels in two steps.
      "move 10 100\nwait 100\ndown\nwait 50\nmove 10 102\nwait 50\nmove 10 104\nwait 50\nshot dragging.png\n"
      "up\nwait 50\nmove 597 50\nwait 300\nshot dragged.png\n"
      "click 470 50\nmove 597 50\nwait 300\nshot tab2.png\n"
      "click 550 50\nmove 597 50\nwait 300\nshot tab3.png\n"
      "click 10 10\nwait 300\ntextshot pause.txt\nshot pause.png\nkey a\nwait 500\nmove 597 50\nwait 300\n"
      "shot back1.png\n"
      "key Esc\nwait 300\ndown\nwait 100\nup\nwait 500\nshot back2.png\n");

  auto start = Shot("start.png");
  ExpectRows(start, 1, 11, "start");
  ExpectListThumb(start, 1, 25, "start");
  EXPECT_EQ(Frame(start, 320, 40, 424, 59, 0, true), "") << "tab 1 pressed";
  EXPECT_EQ(Frame(start, 320, 80, 639, 399, 54, false), "") << "description pane";

  ExpectRows(Shot("row3.png"), 3, 11, "row 3 selected");
  // Paging keeps the selected row number: entry 21 on top, then 24 (the last), then 4.
  auto down1 = Shot("down1.png");
  ExpectListThumb(down1, 21, 25, "page down");
  ExpectRows(down1, 3, 0, "page down");
  ExpectListThumb(Shot("down2.png"), 24, 25, "page down at the end");
  ExpectListThumb(Shot("up.png"), 4, 25, "page up");
  ExpectRows(Shot("up.png"), 3, 8, "page up");

  auto dragging = Shot("dragging.png");
  EXPECT_EQ(Frame(dragging, 0, 8 + 59, 19, 8 + 415, 0, true), "") << "the thumb follows the pointer, pressed";
  ExpectRows(dragging, 3, 4, "while dragging");
  auto dragged = Shot("dragged.png");
  ExpectListThumb(dragged, 8, 25, "after the drag");
  ExpectRows(dragged, 3, 4, "after the drag");

  auto tab2 = Shot("tab2.png");
  EXPECT_EQ(Frame(tab2, 320, 40, 424, 59, 0, false), "") << "tab 1 raised";
  EXPECT_EQ(Frame(tab2, 425, 40, 529, 59, 0, true), "") << "tab 2 pressed";
  EXPECT_EQ(Frame(tab2, 320, 80, 619, 399, 54, false), "") << "batch pane";
  EXPECT_EQ(Frame(tab2, 620, 100, 639, 296, 0, false), "") << "batch thumb at line 1";
  EXPECT_EQ(Frame(tab2, 620, 380, 639, 399, 0, false), "") << "batch down arrow";

  auto tab3 = Shot("tab3.png");
  EXPECT_EQ(Frame(tab3, 530, 40, 586, 59, 0, true), "") << "tab 3 pressed";
  EXPECT_EQ(Frame(tab3, 320, 80, 384, 99, 0, false), "") << "Prüfung";
  EXPECT_EQ(Frame(tab3, 385, 80, 639, 99, 63, false), "") << "check file box";
  EXPECT_EQ(Frame(tab3, 361, 100, 639, 119, 63, false), "") << "name box";
  EXPECT_EQ(Frame(tab3, 495, 120, 639, 139, 0, false), "") << "Programm kopieren";
  EXPECT_EQ(Frame(tab3, 320, 140, 639, 399, 54, false), "") << "empty pane";

  EXPECT_EQ(shots.Read("pause.txt").rfind("C:\\>LUMIROAD.EXE\n", 0), 0u) << "the DOS screen as it was";
  // A key and a mouse click each bring the screen back as it was.
  EXPECT_TRUE(SameButClock(Shot("back1.png"), tab3));
  EXPECT_TRUE(SameButClock(Shot("back2.png"), tab3));
}

// "Menüs" -> "PC Player plus CD-ROM" -> "Jahrgang 1996" -> "Ausgabe 07/96": three menus open on hover,
// leaving to the right closes them all and gives back the screen, a click opens PCPL9607. A collection
// without a map file gives the map message and an empty list.
TEST_F(Journey, CollectionMenusToAnIssue) {
  const std::string toIssue =
      "move 180 30\nwait 200\nmove 200 70\nwait 200\nmove 400 110\nwait 200\n"
      "move 500 110\nwait 100\nmove 500 230\nwait 200\n";
  Run("key Esc\nwait 500\nmove 597 50\nwait 300\nshot start.png\n" + toIssue + "shot open.png\n" +
      "move 600 230\nwait 300\nmove 597 50\nwait 300\nshot closed.png\n" + toIssue +
      "click 500 230\nwait 500\nkey F2\nwait 300\nkey Enter\nwait 300\nmove 597 50\nwait 300\nshot "
      "issue.png\n"
      // Topshots -> Adventures: no TS_ADV.MAP on the demo drive.
      "move 180 30\nwait 200\nmove 200 50\nwait 200\nmove 400 50\nwait 100\nmove 400 70\nwait 100\n"
      "click 400 70\nwait 300\nshot message.png\nkey Enter\nwait 300\nmove 597 50\nwait 300\nshot "
      "empty.png\n");

  auto open = Shot("open.png");
  EXPECT_EQ(Frame(open, 158, 20, 206, 39, 0, true), "") << "the title Menüs pressed";
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(Frame(open, 158, 40 + 20 * k, 335, 59 + 20 * k, 0, k == 1), "") << "MMENU item " << k;
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(Frame(open, 336, 60 + 20 * k, 450, 79 + 20 * k, 0, k == 2), "") << "MM02 item " << k;
  for (int k = 0; k < 12; ++k) {
    if (k != 6) {  // the one under the pointer is lit
      EXPECT_EQ(Frame(open, 451, 100 + 20 * k, 565, 119 + 20 * k, 0, false), "") << "MM0203 item " << k;
    }
  }
  EXPECT_TRUE(SameButClock(Shot("closed.png"), Shot("start.png"))) << "the screen under the menus is back";

  std::string ini = c.Read("LUMIROAD.INI");
  EXPECT_NE(ini.find("\r\n@Map\r\nPCPL9607\r\n1\r\n1\r\n1\r\n"), std::string::npos) << ini;
  auto issue = Shot("issue.png");
  ExpectRows(issue, 1, 0, "PCPL9607");
  ExpectListThumb(issue, 1, 4, "PCPL9607 with three entries");

  // "MAP-Fehlermeldung": 184 wide by its title, 216 by "Die MAP-Datei TS_ADV konnte", so 208..432.
  auto message = Shot("message.png");
  for (int y : {205, 240, 275}) {
    EXPECT_EQ(message.At(208, y), 0) << "left outline at " << y;
    EXPECT_EQ(message.At(432, y), 0) << "right outline at " << y;
  }
  auto empty = Shot("empty.png");
  ExpectListThumb(empty, 1, 1, "empty map");
  for (int r = 1; r <= 21; ++r)
    for (int x = 22; x <= 317; ++x)
      for (int y = 20 * r + 22; y <= 20 * r + 37; ++y)
        if (empty.At(x, y) != 50 + 51 + r + (r == 1 ? 21 : 0)) {
          ADD_FAILURE() << "row " << r << " is not empty at " << x << "," << y;
          r = 22, x = 318, y = 1000;
        }
}

// "Neu": a new map TESTMAPX (of the ten letters typed) with its title and one entry, the description
// written afterwards by clicking into the pane; then, in a later session, F3 opens it, the rating box and
// a batch line are edited, an entry is inserted (Ja) and the deletion refused (Nein). The file after each.
TEST_F(Journey, WizardAndEditorsWriteTheMap) {
  Run("key Esc\nwait 500\nclick 620 50\nwait 300\n"
      "type TESTMAPXYZ\nkey Enter\nwait 300\ntype Meine Spiele\nkey Enter\nwait 300\n"
      "type Grüne Wüste\nkey Enter\nwait 300\ntype CD 12/98\nkey Enter\nwait 300\n"
      "type Action\nkey Enter\nwait 300\ntype MS-DOS\nkey Enter\nwait 300\ntype ***\nkey Enter\nwait 300\n"
      "type D:\\STERNE\\STERNE.BAT\nkey Enter\nwait 300\nkey Enter\nwait 300\n"
      "move 597 50\nwait 300\nshot wizard.png\n"
      "click 400 90\nwait 300\ntype Eine neue Zeile\nkey Enter\nwait 500\n");
  const std::string sep = Separator() + "\r\n";
  const std::string head = "Meine Spiele\r\n" + sep + "Gr\x81ne W\x81ste\r\nCD 12/98\r\nAction\r\nMS-DOS\r\n";
  const std::string batch = "----------Batch----------\r\nD:\r\nCD \\STERNE\r\nCALL STERNE.BAT\r\n";
  EXPECT_EQ(c.Read("MAPS/TESTMAPX.MAP"), head +
                                             "***\r\nD:\\STERNE\\STERNE.BAT\r\n"
                                             "----------Beschreibung----------\r\nEine neue Zeile\r\n" +
                                             batch + sep);
  // The new entry is in the first row and selected; its description is empty.
  auto wizard = Shot("wizard.png");
  ExpectRows(wizard, 1, 0, "after the wizard");
  ExpectListThumb(wizard, 1, 2, "one entry");
  for (int x = 322; x <= 637; ++x) ASSERT_EQ(wizard.At(x, 90), 50 + 54) << "description text at " << x;

  const std::string template_ =
      "@Name\r\n@Medium\r\n@Art\r\n@System\r\n@Bewertung\r\n@Pr\x81"
      "fdatei\r\n"
      "----------Beschreibung----------\r\n----------Batch----------\r\n" +
      sep;
  Run("key Esc\nwait 500\nkey F3\nwait 300\ntype TESTMAPX\nkey Enter\nwait 500\n"
      // The rating by its value box; then batch line 5 (below the last of three) on tab 2.
      "click 500 70\nwait 300\nkey Backspace\nkey Enter\nwait 500\n"
      "click 470 50\nwait 300\nclick 400 150\nwait 300\ntype ECHO fertig\nkey Enter\nwait 500\n"
      // The entry menu on the selected row: "Einfügen" (y + 50), Ja by Enter; "Löschen" (y + 70), Nein.
      "click 100 50\nwait 300\nclick 150 105\nwait 300\nkey Enter\nwait 500\n"
      "click 100 50\nwait 300\nclick 150 125\nwait 300\nkey Esc\nwait 500\n");
  EXPECT_EQ(c.Read("MAPS/TESTMAPX.MAP"),
            "Meine Spiele\r\n" + sep + template_ + head.substr(head.find("Gr\x81")) +
                "**\r\nD:\\STERNE\\STERNE.BAT\r\n----------Beschreibung----------\r\nEine neue Zeile\r\n" +
                batch + "ECHO fertig\r\n" + sep);
}

// Typing into the Medium field: the keys count as activity, so the screen saver stays away however long
// the pointer rests, and a long `type` line waits for room in the keyboard buffer; no key is lost.
TEST_F(Journey, TypedKeysAreNeverLost) {
  const std::string clear = "wait 2000\nkey Esc\nwait 500\nclick 500 410\nwait 300\n" + [] {
    std::string keys;
    for (int i = 0; i < 31; ++i) keys += "key Backspace\n";
    return keys;
  }();
  auto medium = [&] {
    std::string map = c.Read("MAPS/DEMO.MAP");
    std::size_t line = 0;
    for (int i = 0; i < 3; ++i) line = map.find("\r\n", line) + 2;
    return map.substr(line, map.find("\r\n", line) - line);
  };

  // One key a second for 33 s with the pointer at rest.
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFG";
  std::string slow = clear;
  for (char k : letters) slow += std::string("key ") + k + "\nwait 1000\n";
  Run(slow + "key Enter\nwait 500\n");
  EXPECT_EQ(medium(), letters.substr(0, 31));
  EXPECT_FALSE(c.Exists("TEMPORY/SAVE001.TMP")) << "the screen saver started while keys arrived";

  // 28 characters in one line after 31 Backspaces, then Enter at once.
  Run(clear + "type Lumiroad Demo-CD Nummer 1996\nkey Enter\nwait 500\n");
  EXPECT_EQ(medium(), "Lumiroad Demo-CD Nummer 1996");
}

}  // namespace

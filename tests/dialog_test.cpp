// The universal dialog and the window mechanics under it: size and place, drawing, keys, buttons,
// moving, the window menu, nesting, and what happens when memory or the scratch directory fail.
#include "dialogs/dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "dialogs/credits.h"
#include "graphics/mouse_call.h"
#include "graphics/palette.h"
#include "platform/cp437.h"
#include "shell/program_main.h"
#include "tests/pointer_script.h"
#include "tests/support/harness.h"

namespace {

using lumiroad::ComputeDialogRect;
using DialogRect = lumiroad::Rect;
using lumiroad::ShowDialog;
using support::Click;
using support::LauncherFixture;
using support::MoveTo;

// A dialog kind by the program's own number: 1, 2, 3, 11, 12, 13, 112, 113.
lumiroad::DialogKind Kind(int code) {
  // The last digit chooses the buttons: 1 for one in the centre, 2 and 3 for a pair. Codes from 11
  // add an input field, and those above 100 a "Suche" button that opens the file finder.
  return lumiroad::DialogKind::FromCode(static_cast<std::uint8_t>(code));
}

const std::string kHinweis = "Hinweis";
// Its 36 characters set the width of the box used in most pixel checks here: 36 × 8 + 8 = 296,
// from x 172 to 468.
const std::string kSaved = "Die Konfiguration wurde gespeichert.";
const std::string kNameTitle(std::string("Den Namen des Programmes ändern"_cp));
const std::string kNameText = "Geben Sie den Namen ein:";

// The rectangles are centred on 320,240, so opposite edges add up to 640 and 480. A text line
// needs 8 pixels per character plus 8, a title 56 more than its characters: 40 characters give 328
// as text and 376 as title. The input field adds 26 to the height, as 68 against 94 shows.
TEST(DialogRect, SizeAndPlace) {
  struct Case {
    std::string title, text1, text2;
    int kind;
    DialogRect expected;
  };
  const lumiroad::CreditsTexts credits = lumiroad::Credits();
  const Case cases[] = {
      {kHinweis, kSaved, "", 1, {172, 206, 468, 274}},
      {kNameTitle, kNameText, "", 12, {162, 193, 478, 287}},
      {credits.title, credits.text1, credits.text2, 1, {156, 150, 484, 330}},
      {"Fehler", "Kurz.", "", 1, {210, 206, 430, 274}},  // the minimum width
      {"A", "b", "", 11, {162, 193, 478, 287}},          // the input minimum
      {"A", "", "", 1, {210, 220, 430, 260}},            // no lines at all
      {"A", "", "zwei", 3, {210, 213, 430, 267}},        // Text2 alone: only its own CRs count
      {"A", "eins\rzwei", "drei", 2, {210, 192, 430, 288}},
      {std::string(40, 'T'), "x", "", 1, {132, 206, 508, 274}},  // the title sets the width
      {"A", std::string(78, 'x'), "", 112, {4, 193, 636, 287}},  // the widest path input
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeDialogRect(c.title, c.text1, c.text2, Kind(c.kind)), c.expected)
        << c.title << " / " << c.text1;
}

TEST(Credits, TheCopyrightLineIsFortyCharactersAndTheLongest) {
  auto c = lumiroad::Credits();
  auto lines = [](const std::string& text) {
    // Starting with one empty line makes n carriage returns give n + 1 lines, so empty lines at
    // either end are counted too.
    std::vector<std::string> out(1);
    for (char ch : text) {
      if (ch == '\r')
        out.emplace_back();
      else
        out.back() += ch;
    }
    return out;
  };
  auto t1 = lines(c.text1), t2 = lines(c.text2);
  ASSERT_EQ(t1.size(), 5u);
  ASSERT_EQ(t2.size(), 4u);
  EXPECT_TRUE(t1[0].empty() && t1[2].empty() && t2[0].empty() && t2[3].empty());
  EXPECT_EQ(t1[1], "          Lumiroad Version 10.2");
  for (const std::string& s : {t1[3], t1[4]}) EXPECT_EQ(s.find_first_not_of(' '), 13u) << s;
  EXPECT_EQ(t2[2].find_first_not_of(' '), 12u);
  const std::string& copyright = t2[1];
  // The length includes the three trailing blanks, and the blanks count for the box: 40 × 8 + 8 =
  // 328 pixels, the 156 to 484 expected in the size table.
  EXPECT_EQ(copyright.size(), 40u);
  EXPECT_EQ(copyright.find_first_not_of(' '), 4u);
  EXPECT_EQ(copyright.substr(37), "   ");
  EXPECT_NE(copyright[36], ' ');
  for (const auto* set : {&t1, &t2})
    for (const std::string& s : *set) {
      if (&s == &copyright) continue;
      EXPECT_LT(s.size(), 40u) << s;
    }
}

// --- Scripted sessions -------------------------------------------------------------------------------

// Events take effect one per poll, and a poll that follows no drawing jumps to the next second, so a
// held button is kept for a few seconds to be seen by the loop passes that follow.
constexpr support::ClickPace kPace{300, 5000};
// Press on the title bar, move while holding, release.
std::string Drag(int fx, int fy, int tx, int ty) {
  // The button goes down at the first point and up at the second, so the window moves by the
  // difference of the two.
  return MoveTo(fx, fy, kPace) + "down\nwait 5000\n" + MoveTo(tx, ty, kPace) + "up\nwait 300\n";
}
// Typed one character per loop pass, as fast as the dialog reads them.
std::string Type(const std::string& text) {
  std::string script;
  // A separate wait after each character lets the dialog's loop take one key per pass.
  for (char c : text) script += std::string("type ") + c + "\nwait 1\n";
  return script;
}

// Every pixel gets a colour of its own pattern, so a background put back wrongly shows.
void FillPattern(LauncherFixture& f) {
  // Neighbours differ by 7 across and by 3 down, so a background put back one pixel off does not
  // match.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) f.pc->graph.PutPixel(x, y, (x * 7 + y * 3 + 1) & 0xFF);
}

// The screen without the clock box, which the clock redraws while the dialog is open.
std::vector<std::uint8_t> Screen(LauncherFixture& f) {
  std::vector<std::uint8_t> s(f.pc->vga.Pixels(), f.pc->vga.Pixels() + 640 * 480);
  // The clock may tick between two snapshots, so its box is set to zero in both and drops out of
  // the comparison.
  for (int y = 460; y < 480; ++y)
    for (int x = 566; x < 640; ++x) s[y * 640 + x] = 0;
  return s;
}

std::array<std::uint8_t, 768> Scheme(lumiroad::Launcher& l, int dim) {
  return lumiroad::ComputePalette(l.colours.BaseColour, l.colours.ButtonColour,
                                  static_cast<std::uint8_t>(dim));
}

std::array<std::uint8_t, 768> ShotPaletteAsDac(const support::Shot& shot) {
  std::array<std::uint8_t, 768> dac{};
  // The screenshot's palette has 8 bits per component and the VGA's DAC has 6: 255 becomes 63.
  for (int i = 0; i < 768; ++i) dac[i] = shot.palette[i] >> 2;
  return dac;
}

// One dialog on a fresh launcher. The constructor paints the pattern, so a test can take its
// "before" picture ahead of Show; the wait added to the script gives the dialog time to close
// after the last key. The preset has to be set between construction and Show.
struct Session {
  explicit Session(const std::string& script) : f(script + "wait 10000\n") { FillPattern(f); }
  LauncherFixture f;
  std::string preset;  // the field's text at the start
  bool result = false;
  std::string input;  // the answer's text

  // Opens the dialog and runs it to its end; fails the test when the script ran out first.
  bool Show(const std::string& title, const std::string& text1, const std::string& text2, int kind) {
    // If the script runs out, the lines after RunDialog are not reached, and result and input stay
    // at false and empty.
    bool returned = f.Run([&] {
      lumiroad::DialogAnswer answer = lumiroad::RunDialog(f.l(), {title, text1, text2, Kind(kind), preset});
      result = answer.confirmed;
      input = answer.text;
    });
    EXPECT_TRUE(returned) << "the dialog was still open when the script ended";
    return result;
  }
  bool Show(const std::string& title, const std::string& text1, const std::string& text2,
            lumiroad::DialogButtons buttons) {
    // The values of the button constants are the dialog codes without a field, so the number can
    // be passed on as it is.
    return Show(title, text1, text2, static_cast<int>(buttons));
  }
  support::Shot ShotFile(const std::string& name) { return support::ReadShot(f.drive.path() / name); }
  // The bell goes to the console as a control character, so counting it in the captured text gives
  // the number of rings.
  int Bells() const {
    const std::string text = f.console.str();
    return static_cast<int>(std::count(text.begin(), text.end(), '\a'));
  }
};

TEST(ShowDialog, HinweisIsDrawnAtItsPlaceUndimmedAndTheScreenComesBack) {
  // The picture is taken before Enter, because the checks after Show see the screen with the
  // dialog already gone.
  Session s("wait 100\nshot open.png\nkey Enter\n");
  auto before = Screen(s.f);
  EXPECT_TRUE(s.Show(kHinweis, kSaved, "", lumiroad::DlgOk));

  auto shot = s.ShotFile("open.png");
  EXPECT_EQ(shot.At(172, 206), 0);  // the double outline
  EXPECT_EQ(shot.At(173, 207), 0);
  EXPECT_EQ(shot.At(468, 274), 0);
  EXPECT_EQ(shot.At(171, 206), before[206 * 640 + 171]);
  EXPECT_EQ(shot.At(174, 208), 75);   // "-": outer edge 68 + dim 7
  EXPECT_EQ(shot.At(447, 208), 75);   // "x"
  EXPECT_EQ(shot.At(194, 208), 145);  // the title bar in shade 77
  EXPECT_EQ(shot.At(180, 260), 112);  // body 105 + 7
  EXPECT_EQ(shot.At(270, 249), 75);   // "OK" at 270..370 × 249..269
  EXPECT_EQ(shot.At(370, 269), 37);
  EXPECT_EQ(shot.At(269, 249), 112);
  int top = 480, bottom = -1, left = 640;
  for (int y = 228; y < 249; ++y)
    for (int x = 174; x < 467; ++x)
      if (shot.At(x, y) == 147) {
        // The extent of the pixels in the text colour, searched between the title bar and the
        // button row, has to stay inside the 16 rows from 231 to 246.
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
      }
  EXPECT_GE(top, 231);  // the text line starts at y 231, x 177
  EXPECT_LE(bottom, 246);
  EXPECT_GE(left, 177);
  EXPECT_EQ(ShotPaletteAsDac(shot), Scheme(s.f.l(), 7));

  EXPECT_EQ(Screen(s.f), before);
  EXPECT_EQ(s.f.l().colours.PaletteDimLevel, 0);
  EXPECT_EQ(s.f.pc->vga.Dac(), Scheme(s.f.l(), 0));
  // One byte for each of the 297 × 69 pixels of the window, both edges counted, and four bytes
  // more. The file is still there after the dialog has closed.
  EXPECT_EQ(s.f.drive.Read("TEMPORY/FENSTER.TMP").size(), 297u * 69u + 4u);
}

TEST(ShowDialog, NameDialogFieldAndButtons) {
  Session s("wait 100\nshot open.png\nkey Esc\n");
  s.Show(kNameTitle, kNameText, "", 12);
  auto shot = s.ShotFile("open.png");
  // The field keeps 5 pixels from the window's sides: 162 + 5 = 167 and 478 - 5 = 473. The buttons
  // end 5 above the bottom edge, at 287 - 5 = 282.
  EXPECT_EQ(shot.At(167, 237), 97);  // field outline 90 + 7 at 167..473 × 237..256
  EXPECT_EQ(shot.At(473, 256), 97);
  EXPECT_EQ(shot.At(300, 247), 107);  // field fill 100 + 7
  EXPECT_EQ(shot.At(167, 262), 75);   // "OK" 167..267 × 262..282
  EXPECT_EQ(shot.At(267, 282), 37);
  EXPECT_EQ(shot.At(373, 262), 75);  // "Abbrechen" 373..473
  EXPECT_EQ(shot.At(473, 282), 37);
}

TEST(ShowDialog, Keys) {
  const std::string spiel = "Spiel";
  // Three characters more than the 37 the field of this dialog holds, so the surplus has to be
  // dropped.
  const std::string a40(40, 'a');
  struct Case {
    const char* name;
    int kind;
    std::string preset, keys;
    bool result;
    std::string input;
  };
  // The answer's text belongs to a confirmed dialog with a field. Esc empties it, and so does a
  // kind without a field, even though a preset was given.
  const Case cases[] = {
      {"preset and Backspace", 12, spiel, "key Backspace\nkey Enter\n", true, "Spie"},
      {"preset, typed on", 11, spiel, "type 2\nkey Enter\n", true, "Spiel2"},
      {"no preset: empty field", 12, "", "key Enter\n", true, ""},
      {"Esc drops the field", 12, spiel, "key Esc\n", false, ""},
      {"Enter is Ja", 3, "", "key Enter\n", true, ""},
      {"no field: input emptied", 1, spiel, "key Enter\n", true, ""},
      {"37 characters fit", 12, "", Type(a40) + "key Enter\n", true, std::string(37, 'a')},
      {"Backspace on empty", 12, "", "key Backspace\n" + Type("ab") + "key Enter\n", true, "ab"},
      {"extended key types nothing", 12, "", "key Left\nkey F1\nkey Enter\n", true, ""},
      {"CP437 letters", 12, "", "type Äß\nkey Enter\n", true, std::string("Äß"_cp)},
  };
  for (const Case& c : cases) {
    Session s(c.keys);
    s.preset = c.preset;
    EXPECT_EQ(s.Show(kNameTitle, kNameText, "", c.kind), c.result) << c.name;
    EXPECT_EQ(s.input, c.input) << c.name;
  }
}

TEST(ShowDialog, KeysTheDialogDoesNotTakeBeep) {
  struct Case {
    int kind;
    std::string keys;
    int beeps;
  };
  const Case cases[] = {
      {1, "key a\nkey Enter\n", 1},                         // no field
      {1, "key Backspace\nkey Enter\n", 0},                 // Backspace without a field: nothing
      {12, "key Ctrl+A\nkey Enter\n", 1},                   // a control character
      {12, "key Up\nkey Enter\n", 1},                       // one beep for both halves of an extended key
      {12, Type(std::string(40, 'x')) + "key Enter\n", 0},  // a full field drops silently
  };
  for (const Case& c : cases) {
    Session s(c.keys);
    s.Show(kNameTitle, kNameText, "", c.kind);
    auto& tones = s.f.backend->Tones();
    int beeps = 0;
    for (std::size_t i = 0; i < tones.size(); ++i) {
      // The tone log holds other sounds as well; the beep is recognised by its 500 hertz.
      if (tones[i].hertz != 500) continue;
      ++beeps;
      // The next entry is read below, so a beep at the very end of the log has to stop the test
      // first.
      ASSERT_LT(i + 1, tones.size());
      EXPECT_EQ(tones[i + 1].hertz, 0);
      // A beep is two entries, the tone and the silence after it, 30 ms apart.
      EXPECT_EQ(tones[i + 1].atMs - tones[i].atMs, 30);
    }
    EXPECT_EQ(beeps, c.beeps) << c.kind << " " << c.keys;
  }
}

TEST(ShowDialog, Buttons) {
  enum Place { Left, Right, Centre, Close };
  struct Case {
    int kind;
    Place place;
    bool result;
  };
  const Case cases[] = {
      {1, Centre, true}, {2, Left, true},     {2, Right, false}, {3, Left, true},
      {3, Right, false}, {11, Centre, true},  {12, Left, true},  {13, Right, false},
      {112, Left, true}, {113, Right, false}, {1, Close, false}, {12, Close, false},
  };
  for (const Case& c : cases) {
    DialogRect r = ComputeDialogRect(kHinweis, kSaved, "", Kind(c.kind));
    // The buttons reach from 25 to 5 pixels above the bottom edge, so this row is their middle.
    int x = 0, y = r.y2 - 15;
    switch (c.place) {
      case Left:
        // The left button spans x1 + 5 to x1 + 105, which puts its middle at 55; the right one
        // mirrors it.
        x = r.x1 + 55;
        break;
      case Right:
        x = r.x2 - 55;
        break;
      case Centre:
        x = (r.x1 + r.x2) / 2;
        break;
      case Close:
        // The "x" occupies x2 - 21 to x2 - 2 and y1 + 2 to y1 + 21, inside the title bar, so y has
        // to change as well.
        x = r.x2 - 11, y = r.y1 + 11;
        break;
    }
    Session s(Click(x, y, kPace));
    s.preset = "C:\\SPIEL\\START.EXE";
    EXPECT_EQ(s.Show(kHinweis, kSaved, "", c.kind), c.result) << c.kind << " at " << x;
    const bool field = Kind(c.kind).field;
    // The preset goes in for each kind and may come back just where there is a field and the
    // dialog was confirmed; closing by "x" counts as cancelling.
    EXPECT_EQ(s.input, field && c.result ? "C:\\SPIEL\\START.EXE" : "") << c.kind;
  }
}

TEST(ShowDialog, SearchWithoutAChoiceLeavesTheFieldAsItWas) {
  DialogRect r = ComputeDialogRect(kHinweis, kSaved, "", Kind(112));
  // "Suche" opens the finder, which its close button "x" (at its home place) shuts without a choice.
  Session s(Click((r.x1 + r.x2) / 2, r.y2 - 15, kPace) + Click(448, 160, kPace) + "key Enter\n");
  s.preset = "ALT";
  EXPECT_TRUE(s.Show(kHinweis, kSaved, "", 112));
  EXPECT_EQ(s.input, "ALT");
}

TEST(ShowDialog, InformationBoxIsDrawnAndLeftWithoutWaitingOrSaving) {
  LauncherFixture f;
  FillPattern(f);
  // The pointer is made visible beforehand, so the check below shows that drawing the box has left
  // it visible again.
  lumiroad::MouseCall(f.l(), lumiroad::MouseService::Show);
  auto polls = f.backend->PollCount();
  lumiroad::ShowInfoBox(f.l(), "Kopieren", "Bitte warten ...", "");
  EXPECT_EQ(f.backend->PollCount(), polls);
  // The information box has a size of its own, 159 to 479: as a dialog, these short texts would
  // give the minimum width, 210 to 430.
  EXPECT_EQ(f.Pixel(159, 216), 0);
  EXPECT_EQ(f.Pixel(479, 262), 0);
  // The body has the plain 105, without the 7 that an open dialog adds, because the box does not
  // dim the palette.
  EXPECT_EQ(f.Pixel(200, 239), 105) << "body";
  EXPECT_EQ(f.Pixel(270, 257), 105) << "no buttons";
  EXPECT_TRUE(f.pc->mouse.Visible());
  EXPECT_EQ(f.l().colours.PaletteDimLevel, 0);
  // Without a saved background the call itself cannot put back what the box covers.
  EXPECT_FALSE(f.drive.Exists("TEMPORY/FENSTER.TMP"));
}

TEST(ShowDialog, NoRoomRingsTheBellAndDrawsNothing) {
  LauncherFixture f;
  FillPattern(f);
  auto before = Screen(f);
  // The heap is replaced before the dialog asks for room, so the request for the background is
  // what fails.
  f.pc->heap = pc::Heap(10000);  // less than the 20497 bytes of the Hinweis background
  auto polls = f.backend->PollCount();
  // The caller gets the same answer as for a cancelled dialog. The unchanged poll count shows that
  // the loop was not entered, so a question that could not be shown is not taken as confirmed.
  EXPECT_FALSE(ShowDialog(f.l(), kHinweis, kSaved, "", lumiroad::DlgYesNo));
  EXPECT_EQ(f.backend->PollCount(), polls);
  EXPECT_EQ(f.console.str(), "\a");
  EXPECT_EQ(Screen(f), before);
  EXPECT_EQ(f.pc->vga.Dac(), Scheme(f.l(), 0));
}

TEST(ShowDialog, WithoutAScratchDirectoryTheBackgroundIsHeldInMemory) {
  Session s("key Esc\n");
  // The directory is removed once the launcher is running and before the dialog saves its
  // background, so writing the scratch file fails while the heap still has room.
  std::filesystem::remove_all(s.f.drive.path() / "TEMPORY");
  auto before = Screen(s.f);
  EXPECT_FALSE(s.Show(kNameTitle, kNameText, "", 12));
  EXPECT_EQ(Screen(s.f), before);
  // The largest block is the entire heap again, so the image is released and nothing is left that
  // splits the free memory.
  EXPECT_EQ(s.f.pc->heap.LargestFreeBlock(), pc::PcConfig{}.heapBytes) << "the held image is freed";
}

TEST(ShowDialog, AWideDialogNeverTakesMoreThan80Characters) {
  // One line of 84 characters: the field would have room for 81.
  const std::string line(84, '-');
  ASSERT_LE(ComputeDialogRect("A", line, "", Kind(11)).x1, -10);
  Session s(Type(std::string(90, 'z')) + "key Enter\n");
  EXPECT_TRUE(s.Show("A", line, "", 11));
  EXPECT_EQ(s.input, std::string(80, 'z'));

  // The limit of 80 also applies to text that is in the field from the start, not just to typed
  // characters.
  Session preset("key Enter\n");
  preset.preset = std::string(90, 'p');
  EXPECT_TRUE(preset.Show("A", line, "", 11));
  EXPECT_EQ(preset.input, std::string(80, 'p'));
}

TEST(ShowDialog, MovedWindowsWorkAtTheirNewPlaceAndLeaveNoTrace) {
  // The Hinweis window, 172,206 – 468,274; dragged from its title bar at (300, 215).
  struct Case {
    const char* name;
    int tx, ty;
    // The window moves by the pointer's path: from x 300 to 78 is -222, so 172 becomes -50.
    // Upwards it stops at the screen edge: 206 - 215 would be -9, and the window stays at 0.
    DialogRect moved;
  };
  const Case cases[] = {
      {"partly off at the left", 78, 215, {-50, 206, 246, 274}},
      {"partly off at the right", 550, 215, {422, 206, 718, 274}},
      {"partly off at the bottom", 300, 445, {172, 436, 468, 504}},
      {"stopped at the top", 300, 0, {172, 0, 468, 68}},
  };
  for (const Case& c : cases) {
    // "OK" of the moved window; off the bottom only its top row y 479 is on the screen.
    int okX = (c.moved.x1 + c.moved.x2) / 2, okY = std::min(c.moved.y2 - 15, 479);
    // The order matters: the picture is taken after the release and before the click on "OK"
    // closes the window.
    Session s(Drag(300, 215, c.tx, c.ty) + "shot moved.png\n" + Click(okX, okY, kPace));
    auto before = Screen(s.f);
    EXPECT_TRUE(s.Show(kHinweis, kSaved, "", lumiroad::DlgOk)) << c.name;
    auto shot = s.ShotFile("moved.png");
    // A corner can be read from the picture just where it lies on the screen, so each side is
    // tested before its pixel is looked at.
    if (c.moved.x1 >= 0) {
      EXPECT_EQ(shot.At(c.moved.x1, c.moved.y1), 0) << c.name;
    }
    if (c.moved.x2 <= 639) {
      EXPECT_EQ(shot.At(c.moved.x2, c.moved.y1), 0) << c.name;
    }
    EXPECT_EQ(shot.At(c.moved.x1 + 100, c.moved.y1 + 1), 0) << c.name;
    EXPECT_EQ(shot.At(c.moved.x1 + 100, c.moved.y1 + 23), 112) << c.name;
    // This point is inside the window's first place and outside all four new ones, so it has to
    // show the pattern again while the window is still open.
    EXPECT_EQ(shot.At(320, 206 + 30), before[236 * 640 + 320]) << c.name << ": nothing left at the old place";
    EXPECT_EQ(Screen(s.f), before) << c.name;
  }
}

TEST(ShowDialog, ReleasingWithoutMovingRedrawsInPlace) {
  // Pressing and releasing at the same point still goes through the move, and "OK" at 320,259 has
  // to work afterwards where it was.
  Session s(Drag(300, 215, 300, 215) + Click(320, 259, kPace));
  auto before = Screen(s.f);
  EXPECT_TRUE(s.Show(kHinweis, kSaved, "", lumiroad::DlgOk));
  EXPECT_EQ(Screen(s.f), before);
}

TEST(WindowMenu, OpensOnHoverAndClosesWhenThePointerLeaves) {
  // "-" of the Hinweis window at 174..193 × 208..227; the drop-down at 174..272 × 228..267.
  Session s(MoveTo(183, 217, kPace) + "shot menu.png\n" + MoveTo(320, 400, kPace) +
            "shot closed.png\nkey Esc\n");
  auto before = Screen(s.f);
  // The pointer is outside the window when Esc comes, so the key cancels the dialog itself.
  EXPECT_FALSE(s.Show(kHinweis, kSaved, "", lumiroad::DlgOk));
  auto menu = s.ShotFile("menu.png");
  EXPECT_EQ(menu.At(174, 208), 39);  // "-" pressed: 32 + 7
  EXPECT_EQ(menu.At(174, 228), 75);  // "Zentrieren"
  EXPECT_EQ(menu.At(174, 248), 75);  // "Schließen"
  EXPECT_EQ(menu.At(272, 267), 37);
  auto closed = s.ShotFile("closed.png");
  EXPECT_EQ(closed.At(174, 208), 75);  // "-" raised again
  EXPECT_EQ(closed.At(200, 262), 112) << "the body under the drop-down is back";
  EXPECT_EQ(Screen(s.f), before);
}

TEST(WindowMenu, ZentrierenBringsAMovedWindowHome) {
  // Moved by (−100, +50) to 72,256 – 368,324; its "-" at 74..93 × 258..277, "Zentrieren" below it.
  Session s(Drag(300, 215, 200, 265) + MoveTo(83, 267, kPace) + Click(120, 287, kPace) +
            Click(320, 259, kPace));
  auto before = Screen(s.f);
  // The last click aims at "OK" of the window at home. In the moved window, which starts at y 256,
  // the same point lies in the title bar and would confirm nothing.
  EXPECT_TRUE(s.Show(kHinweis, kSaved, "", lumiroad::DlgOk));
  EXPECT_EQ(Screen(s.f), before);
}

TEST(WindowMenu, SchliessenCancelsAndEnterReachesTheWindow) {
  // "-" at X1+2..X1+21 × Y1+2..Y1+21, "Schließen" at X1+2..X1+100 × Y1+42..Y1+61.
  DialogRect r = ComputeDialogRect(kNameTitle, kNameText, "", Kind(12));
  Session close(MoveTo(r.x1 + 11, r.y1 + 11, kPace) + Click(r.x1 + 50, r.y1 + 51, kPace));
  close.preset = "x";
  // Choosing "Schließen" has the same effect as Esc: no confirmation, and the preset is dropped.
  EXPECT_FALSE(close.Show(kNameTitle, kNameText, "", 12));
  EXPECT_EQ(close.input, "");

  // The pointer rests on "-" with the menu open while Enter is pressed; the key still confirms the
  // dialog beneath, and the field keeps its preset.
  Session enter(MoveTo(r.x1 + 11, r.y1 + 11, kPace) + "key Enter\n");
  enter.preset = "x";
  EXPECT_TRUE(enter.Show(kNameTitle, kNameText, "", 12));
  EXPECT_EQ(enter.input, "x");
}

TEST(WindowMenu, RefusesNearTheScreenEdgesWithTheBell) {
  struct Case {
    const char* name;
    // The right case grabs the title bar at 200 because a shift of 370 from 300 would need the
    // pointer at 670, beyond the last column 639.
    int fx, tx;
    int x1;  // after the move
  };
  const Case cases[] = {{"left", 300, 130, 2}, {"right", 200, 570, 542}, {"just inside", 300, 131, 3}};
  for (const Case& c : cases) {
    // The new left edge is 172 plus the pointer's path: 130 - 300 gives 2, and 131 - 300 gives 3.
    // The pointer then stays on "-", 11 pixels in from the corner, for some passes before Esc.
    Session s(Drag(c.fx, 215, c.tx, 215) + MoveTo(c.x1 + 11, 217, kPace) + "wait 1000\nkey Esc\n");
    s.Show(kHinweis, kSaved, "", lumiroad::DlgOk);
    // The menu opens for a left edge from 3 up to 536; one pixel decides between the first and the
    // last case.
    if (c.x1 < 3 || c.x1 >= 537)
      EXPECT_GE(s.Bells(), 2) << c.name << ": the bell rings on every pass";
    else
      EXPECT_EQ(s.Bells(), 0) << c.name;
  }
}

// A backend that runs a function once, at the first poll after it was set: a dialog opened from inside
// another one's loop, as the file finder opens its drive dialog.
class NestingBackend final : public pc::Backend {
 public:
  NestingBackend(std::vector<pc::headless::ScriptEvent> script, std::ostream& console,
                 const std::filesystem::path& shots)
      : inner(std::move(script), 12 * 3600 * 1000, console, shots) {}
  pc::headless::HeadlessBackend inner;
  // Set by the test once the machine is ready. An empty function means that polls go straight to
  // the inner backend.
  std::function<void()> atPoll;

  void Attach(const pc::Display& d, pc::InputSink& i) override { inner.Attach(d, i); }
  std::int64_t NowMs() override { return inner.NowMs(); }
  void Poll(bool changed) override {
    // The function is taken out before it is called, because the dialog it opens polls this same
    // backend; if it were still set, each of those polls would open another dialog.
    if (atPoll) std::exchange(atPoll, nullptr)();
    inner.Poll(changed);
  }
  void Wait(std::int64_t micros) override { inner.Wait(micros); }
  void WaitUntil(std::int64_t ms) override { inner.WaitUntil(ms); }
  void ConsoleWrite(std::string_view s) override { inner.ConsoleWrite(s); }
  void Tone(int hertz) override { inner.Tone(hertz); }
  void Silence() override { inner.Silence(); }
};

// Builds the machine by hand, since the polls have to pass through NestingBackend. The script's
// first Enter closes the inner dialog and the later Esc the outer one, with a picture taken in
// each state.
void NestedDialogs(const std::string& innerTitle) {
  support::TempDir drive;
  support::MakeInstallation(drive);
  std::vector<pc::headless::ScriptEvent> events;
  pc::headless::ScriptError error;
  ASSERT_TRUE(
      pc::headless::ParseScript("wait 100\nshot inner.png\nkey d\nkey Enter\nwait 300\nshot outer.png\n"
                                "key Esc\nwait 2000\n",
                                events, error));
  std::ostringstream console;
  NestingBackend backend(std::move(events), console, drive.path());
  pc::Pc pc(backend, pc::PcConfig{});
  pc::DriveMapping c;
  c.hostRoot = drive.path();
  ASSERT_TRUE(pc.dos.Mount(c));
  lumiroad::Launcher l(pc);
  lumiroad::InstallLauncherHooks(l);
  // The drive has to be mounted by now: the graphics driver is loaded from its GRAPH directory.
  // Text style and colours follow once the graphics mode is running.
  pc.graph.InitGraph(pc.graph.InstallUserDriver("VGAVESA"), 2, "GRAPH");
  ASSERT_EQ(pc.graph.GraphResult(), 0);
  pc.graph.SetTextStyle(0, 0, 2);
  lumiroad::ApplyColourScheme(l);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) pc.graph.PutPixel(x, y, (x * 5 + y * 11 + 3) & 0xFF);
  std::vector<std::uint8_t> before(pc.vga.Pixels(), pc.vga.Pixels() + 640 * 480);

  bool inner = false;
  std::string innerInput;
  // Runs inside the outer dialog's first poll. The level is 7 on entry, rises to 14 while the
  // inner dialog is open and has to be 7 again when that returns.
  backend.atPoll = [&] {
    EXPECT_EQ(l.colours.PaletteDimLevel, 7);
    // The nested slot saves its background in a file of its own; sharing the outer dialog's file
    // would overwrite the picture that one needs when it closes.
    auto drive = lumiroad::AskText(l, innerTitle, "Geben Sie den Laufwerksbuchstaben ein:", "",
                                   lumiroad::DlgOkCancel, {}, lumiroad::DialogSlot::Nested);
    inner = drive.has_value();
    innerInput = drive.value_or("");
    EXPECT_EQ(l.colours.PaletteDimLevel, 7);
  };
  bool outer = true;
  try {
    outer = ShowDialog(l, kHinweis, kSaved, "", lumiroad::DlgYesNo);
  } catch (const pc::MachineOff&) {
    ADD_FAILURE() << "the script ran out";
    return;
  }
  EXPECT_TRUE(inner);
  EXPECT_EQ(innerInput, "d");
  EXPECT_FALSE(outer);

  auto innerShot = support::ReadShot(drive.path() / "inner.png");
  auto outerShot = support::ReadShot(drive.path() / "outer.png");
  EXPECT_EQ(ShotPaletteAsDac(innerShot), Scheme(l, 14));
  EXPECT_EQ(ShotPaletteAsDac(outerShot), Scheme(l, 7));
  EXPECT_EQ(innerShot.At(167, 262), 80) << "the inner buttons' outer edge in shade 14";
  EXPECT_EQ(outerShot.At(172, 206), 0) << "the outer dialog is whole again";
  EXPECT_EQ(outerShot.At(177, 249), 75) << "its \"Ja\" in shade 7";
  EXPECT_EQ(outerShot.At(320, 228), 112) << "its body where the inner one was";
  EXPECT_EQ(pc.vga.Dac(), Scheme(l, 0));
  // The comparison stops above row 460, because the clock box lies in the rows below and may have
  // changed.
  for (int y = 0; y < 460; ++y)
    for (int x = 0; x < 640; ++x)
      ASSERT_EQ(pc.vga.Pixels()[y * 640 + x], before[y * 640 + x]) << x << "," << y;
  // Both scratch files exist, so each dialog had a background of its own to put back.
  EXPECT_TRUE(drive.Exists("TEMPORY/SFENSTER.TMP"));
  EXPECT_TRUE(drive.Exists("TEMPORY/FENSTER.TMP"));
}

TEST(ShowDialog, NestedDialogsDimTo14AndBackAndRestoreEachOther) {
  // The slot, not the title, keeps the two backgrounds apart: a reworded title changes nothing.
  for (const std::string title : {std::string("Laufwerk ändern"_cp), std::string("Laufwerk wählen"_cp)}) {
    SCOPED_TRACE(title);
    NestedDialogs(title);
  }
}

TEST(Credits, ShownAtAStartWithoutTheRestartSwitchAndClosedByEsc) {
  support::TempDir c;
  support::MakeInstallation(c);
  support::RunOptions o;
  // The first picture shows the credits that open by themselves at the start; the second is taken
  // after Esc, once the dialog has had time to close.
  o.script = "wait 100\nshot credits.png\nkey Esc\nwait 300\nshot after.png\n";
  support::RunMachine(c, o);
  auto shot = support::ReadShot(c.path() / "credits.png");
  // The corners are those the size table expects for the credits' texts, 156,150 and 484,330, so
  // the program's start uses the same box.
  EXPECT_EQ(shot.At(156, 150), 0);
  EXPECT_EQ(shot.At(484, 330), 0);
  EXPECT_EQ(shot.At(270, 305), 75);  // "OK" at 270..370 × 305..325
  EXPECT_EQ(shot.At(370, 325), 37);
  auto after = support::ReadShot(c.path() / "after.png");
  // With the credits closed the dim level is 0, so the picture's palette has to equal the scheme
  // computed without any dimming.
  EXPECT_EQ(ShotPaletteAsDac(after), lumiroad::ComputePalette("rGb", "RGB", 0)) << "no longer dimmed";
}

}  // namespace

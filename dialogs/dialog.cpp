/*
 * Runs the modal message and question windows: each is measured from its texts, drawn over the
 * saved screen, polled until confirmed or cancelled, and then taken away again. RunDialog holds
 * that order, and ShowDialog and AskText only wrap it. One Dialog object carries the window, the
 * typed characters and the result in w.state, which the buttons, the corner squares and the keys
 * set and the loop tests. The information box uses the same drawing code but neither waits nor
 * saves what it covers.
 */
#include "dialogs/dialog.h"

#include <algorithm>
#include <array>

#include "dialogs/window.h"
#include "graphics/box.h"
#include "graphics/mouse_call.h"
#include "graphics/screen_mode.h"
#include "graphics/screen_rect.h"
#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

// The information box's title ends in this byte, as it is drawn.
constexpr char kInfoBoxMark = static_cast<char>(255);

// v / 2 to the nearest whole number, halves away from zero.
int Half(int v) { return v >= 0 ? (v + 1) / 2 : -((-v + 1) / 2); }

std::string Capped(std::string_view s) { return std::string(s.substr(0, 255)); }

// A search dialog with a single button shows "Suche" in the place of "OK", so it is confirmed with
// Enter.
bool CentredOk(DialogKind kind) { return kind.buttons == DialogButtons::Ok && !kind.search; }
bool CentredSearch(DialogKind kind) { return kind.search && kind.field; }
bool OkCancel(DialogKind kind) { return kind.buttons == DialogButtons::OkCancel; }
bool YesNo(DialogKind kind) { return kind.buttons == DialogButtons::YesNo; }

// The state of one open dialog; every call has its own, since dialogs nest.
struct Dialog {
  Launcher& l;
  std::string title, text1, text2;
  DialogKind kind;
  // The file for the screen under the window. A nested dialog gets another name, since the outer
  // one still needs its own file to restore from.
  std::string file;
  DialogWindow w;
  // Not terminated: only the first `count` bytes are valid.
  std::array<char, kDialogFieldSlots> field{};
  int count = 0;
  // The screen x of the next character, not an index: w.X1 + 7 + 8 * count.
  int cursor = 0;

  bool HasField() const { return kind.field; }

  Rect Home() const { return ComputeDialogRect(title, text1, text2, kind); }
  void Place() { w.SetArea(Home()); }

  // The button row and the three button places.
  Rect RowButton(int x1, int x2) const { return {x1, w.Y2 - 25, x2, w.Y2 - 5}; }
  int Centre() const { return w.X1 + Half(w.X2 - w.X1); }

  // Tests the same RowButton rectangle that DrawButton paints, so the two agree wherever the
  // window has been moved.
  bool Clicked(int x1, int x2, std::string_view caption) {
    return ButtonClicked(l, RowButton(x1, x2), Dim(l), caption);
  }
  bool CentredClicked(std::string_view caption) { return Clicked(Centre() - 50, Centre() + 50, caption); }
  bool LeftClicked(std::string_view caption) { return Clicked(w.X1 + 5, w.X1 + 105, caption); }
  bool RightClicked(std::string_view caption) { return Clicked(w.X2 - 105, w.X2 - 5, caption); }

  void DrawButton(int x1, int x2, std::string_view caption) {
    DrawBox(l, RowButton(x1, x2), Dim(l), caption, false);
  }

  // A character is taken while the cursor stays clear of the field's right end, and never past the
  // field's 80 slots, however wide the dialog.
  bool Fits() const { return cursor + 8 < w.X2 - 7 && count < kDialogFieldSlots; }

  void EmptyField() {
    count = 0;
    cursor = w.X1 + 7;
  }

  // Fills the empty field from `text` as far as it fits; the first character that does not fit and all
  // after it are left out.
  void FillField(std::string_view text) {
    // In the narrowest field dialog (162 to 478) the cursor starts at 169 and a character fits
    // while it is below 463, which makes 37 characters.
    for (char c : text) {
      if (!Fits()) break;
      field[count++] = c;
      cursor += 8;
    }
  }

  void DrawTexts() {
    auto& g = l.pc.graph;
    g.SetColor(Dim(l) + 140);
    g.MoveTo(w.X1 + 5, w.Y1 + 25);
    auto draw = [&](const std::string& text) {
      for (char c : text) {
        if (c == kCR)
          g.MoveTo(w.X1 + 5, g.GetY() + 14);
        else if (g.GetX() + 8 <= 639)
          g.OutText(std::string_view(&c, 1));
      }
    };
    draw(text1);
    g.MoveTo(w.X1 + 5, g.GetY() + 14);
    draw(text2);
  }

  // The whole dialog. An information box stops after the texts with the pointer still hidden.
  void Draw(bool infoBox = false) {
    auto& g = l.pc.graph;
    MouseCall(l, MouseService::Hide);
    DrawWindowFrame(l, w, title);
    g.SetFillStyle(1, Dim(l) + 105);
    g.Bar(w.X1 + 2, w.Y1 + 22, w.X2 - 2, w.Y2 - 2);
    DrawTexts();
    if (infoBox) return;

    if (CentredOk(kind)) DrawButton(Centre() - 50, Centre() + 50, "OK");
    if (CentredSearch(kind)) DrawButton(Centre() - 50, Centre() + 50, "Suche");
    if (OkCancel(kind)) {
      DrawButton(w.X1 + 5, w.X1 + 105, "OK");
      DrawButton(w.X2 - 105, w.X2 - 5, "Abbrechen");
    }
    if (YesNo(kind)) {
      DrawButton(w.X1 + 5, w.X1 + 105, "Ja");
      DrawButton(w.X2 - 105, w.X2 - 5, "Nein");
    }
    if (HasField()) {
      g.SetFillStyle(1, Dim(l) + 100);
      g.SetColor(Dim(l) + 90);
      g.Bar3D(w.X1 + 5, w.Y2 - 50, w.X2 - 5, w.Y2 - 31, 0, false);
      g.SetColor(Dim(l) + 120);
      for (int k = 0; k < count; ++k)
        DrawClippedText(l, w.X1 + 7 + 8 * k, w.Y2 - 48, std::string_view(&field[k], 1));
      // The window may have moved since the characters were typed, so the cursor is derived anew:
      // three characters in a window at X1 = 162 give 193.
      cursor = w.X1 + 7 + 8 * count;
    }
    MouseCall(l, MouseService::Show);
  }

  void Beep() {
    l.pc.speaker.Sound(500);
    WaitMilliseconds(l, 30);
    l.pc.speaker.NoSound();
  }

  // Enter and Escape end the dialog. With a field, every byte from 32 up is text, including the
  // CP437 characters above 127. A full field and a backspace with nothing to delete are ignored
  // silently; other keys beep, as does text when there is no field.
  void HandleKey(std::uint8_t c) {
    auto& g = l.pc.graph;
    if (c == 13) {
      w.state = kWindowConfirmed;
    } else if (c == 27) {
      w.state = kWindowCancelled;
    } else if (HasField() && c >= 32) {
      if (!Fits()) return;
      field[count++] = static_cast<char>(c);
      MouseCall(l, MouseService::Hide);
      g.SetColor(Dim(l) + 120);
      DrawClippedText(l, cursor, w.Y2 - 48, std::string_view(&field[count - 1], 1));
      MouseCall(l, MouseService::Show);
      cursor += 8;
    } else if (c == 8) {
      if (!HasField() || count == 0) return;
      --count;
      cursor -= 8;
      PointerHidden hidden(l);
      g.SetFillStyle(1, Dim(l) + 100);
      // One pixel inside the field's frame at top and bottom, so the frame survives the erasing.
      g.Bar(cursor, w.Y2 - 49, cursor + 8, w.Y2 - 32);
    } else {
      // An extended key arrives as 0 and its scan code; both halves are one key, and the scan code
      // must not be typed into the field as a character.
      if (c == 0 && l.pc.keyboard.KeyPressed()) l.pc.keyboard.ReadKey();
      Beep();
    }
  }

  void Recentre() {
    PlaceWindow(l, w, file, Home());
    Draw();
  }

  // Each pass polls the mouse first, because the tests after it read that state. A result does not
  // end the pass: the later tests still run and may replace it, so Escape read in the same pass as
  // a click on "OK" cancels.
  void RunLoop() {
    w.state = 0;
    auto redraw = [this] { Draw(); };
    auto centre = [this] { Recentre(); };
    while (true) {
      MouseCall(l, MouseService::Poll);
      ScreenSaverButtonStep(l);
      TitleBarStep(l, w, title, file, redraw);
      if (CentredOk(kind) && CentredClicked("OK")) w.state = kWindowConfirmed;
      if (CentredSearch(kind) && CentredClicked("Suche")) {
        std::string path = l.hooks.findFile ? l.hooks.findFile(l) : std::string();
        if (!path.empty()) {
          // FillField appends, so the old text must go first. Without a finder, or with an empty
          // path from it, the field keeps its text.
          EmptyField();
          FillField(path);
          Draw();
        }
      }
      if (OkCancel(kind)) {
        if (LeftClicked("OK")) w.state = kWindowConfirmed;
        if (RightClicked("Abbrechen")) w.state = kWindowCancelled;
      }
      if (YesNo(kind)) {
        if (LeftClicked("Ja")) w.state = kWindowConfirmed;
        if (RightClicked("Nein")) w.state = kWindowCancelled;
      }
      // The square at the left end of the title bar. Only the pointer's position is tested here,
      // so WindowMenu is called on each pass while the pointer is inside.
      if (l.mouse.x >= w.X1 + 2 && l.mouse.x <= w.X1 + 21 && l.mouse.y >= w.Y1 + 2 && l.mouse.y <= w.Y1 + 21)
        WindowMenu(l, w, centre);
      if (ButtonClicked(l, {w.X2 - 21, w.Y1 + 2, w.X2 - 2, w.Y1 + 21}, Dim(l), "x"))
        w.state = kWindowCancelled;
      if (l.pc.keyboard.KeyPressed()) HandleKey(l.pc.keyboard.ReadKey());
      if (w.state == kWindowConfirmed || w.state == kWindowCancelled) break;
    }
  }
};

}  // namespace

// Centres the window on 320,240 with 8 pixels for a character and 14 for a line. Two texts of one
// line each give a height of 78, so y runs from 199 to 281, or from 186 to 294 with a field.
// Nothing is clamped to the screen; RunDialog has the result checked.
Rect ComputeDialogRect(std::string_view title, std::string_view text1, std::string_view text2,
                       DialogKind kind) {
  int w = 8 * static_cast<int>(title.size()) + 48;
  int lines = 0;
  for (std::string_view text : {text1, text2}) {
    int n = 0;
    for (char c : text) {
      if (c != kCR) {
        ++n;
      } else {
        w = std::max(w, 8 * n);
        n = 0;
        ++lines;
      }
    }
    // The last line has no CR to end it, so it is measured here.
    w = std::max(w, 8 * n);
    if (!text1.empty()) ++lines;
  }
  int h = 14 * lines + 50;
  if (text2.empty()) h -= 15;

  int x1 = 320 - Half(w) - 4, x2 = 320 + Half(w) + 4;
  int y1 = 240 - Half(h) - 2, y2 = 240 + Half(h) + 2;
  // The least width keeps the outer buttons apart: 215 to 315 and 325 to 425.
  if (x1 > 210) x1 = 210;
  if (x2 < 430) x2 = 430;
  if (kind.field) {
    y1 -= 13;
    y2 += 13;
    // Wide enough for three buttons in the row: 167 to 267, 270 to 370 and 373 to 473.
    if (x1 > 162) x1 = 162;
    if (x2 < 478) x2 = 478;
  }
  return {x1, y1, x2, y2};
}

DialogAnswer RunDialog(Launcher& l, const DialogRequest& request) {
  Dialog d{l, Capped(request.title), Capped(request.text1), Capped(request.text2), request.kind, {}, {}};
  d.Place();
  // Checked before anything is dimmed or saved, so this return has nothing to undo.
  if (!WindowRoomCheck(l, d.w.Area())) {
    RingBell(l);
    return {};
  }
  // The launcher's own TEMPORY\, also when the finder below has made another directory current.
  d.file = ScratchPath(l, request.slot == DialogSlot::Nested ? "SFENSTER.TMP" : "FENSTER.TMP");
  DimUp(l);
  MouseCall(l, MouseService::Hide);
  // The pointer is hidden meanwhile, or its image would be saved and later restored with the
  // background.
  SaveBackground(l, d.w, d.file);
  MouseCall(l, MouseService::Show);

  // Needs the placed window, as the cursor starts from w.X1.
  d.EmptyField();
  if (d.HasField()) d.FillField(request.preset);
  d.Draw();

  d.RunLoop();

  DialogAnswer answer;
  answer.confirmed = d.w.state == kWindowConfirmed;
  MouseCall(l, MouseService::Hide);
  RestoreBackground(l, d.w, d.file);
  MouseCall(l, MouseService::Show);
  if (d.HasField() && answer.confirmed) answer.text.assign(d.field.data(), d.count);
  DimDown(l);
  MouseCall(l, MouseService::Poll);
  return answer;
}

bool ShowDialog(Launcher& l, std::string_view title, std::string_view text1, std::string_view text2,
                DialogButtons buttons) {
  return RunDialog(l, {title, text1, text2, {buttons}, {}, DialogSlot::Own}).confirmed;
}

// A confirmed empty field gives an empty string, distinct from the nullopt of a cancelled dialog.
// A call made while another dialog is open needs DialogSlot::Nested.
std::optional<std::string> AskText(Launcher& l, std::string_view title, std::string_view text1,
                                   std::string_view text2, DialogButtons buttons, std::string_view preset,
                                   DialogSlot slot) {
  DialogAnswer answer = RunDialog(l, {title, text1, text2, {buttons, true, false}, preset, slot});
  if (!answer.confirmed) return std::nullopt;
  return std::move(answer.text);
}

// Returns as soon as the box is drawn; removing it is left to the caller. The fixed area has room
// for two lines, at y 241 and 255.
void ShowInfoBox(Launcher& l, std::string_view title, std::string_view text1, std::string_view text2) {
  Dialog d{l, Capped(std::string(title) + kInfoBoxMark), Capped(text1), Capped(text2), {}, {}, {}};
  d.w.X1 = 159;
  d.w.Y1 = 216;
  d.w.X2 = 479;
  d.w.Y2 = 262;
  d.Draw(true);
  MouseCall(l, MouseService::Show);
}

}  // namespace lumiroad

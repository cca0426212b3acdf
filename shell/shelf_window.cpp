/*
 * Runs the map chooser as a modal loop over one ShelfView on the stack. Typed text becomes a
 * filter that yields a list of indices into the shelf, and the keys, buttons and scroll thumb move
 * a selection and a five-row view over that list. The steps change the view and redraw what
 * changed; the loop ends once the window state is confirmed or cancelled. The background has to be
 * saved before the first drawing and restored before the chosen map is loaded and the main screen
 * repainted.
 */
#include "shell/shelf_window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/map_file.h"
#include "catalogue/shelf.h"
#include "dialogs/window.h"
#include "graphics/box.h"
#include "graphics/main_screen.h"
#include "graphics/mouse_call.h"
#include "graphics/screen_rect.h"
#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

constexpr std::string_view kTitle = "Regal";

// The home rectangle, used at opening and by "Zentrieren". 400 × 163 pixels keep the background image
// within the room check's 65300 bytes.
constexpr Rect kHome{120, 158, 120 + 399, 158 + 162};

constexpr int kRows = 5;
constexpr int kRowChars = 46;    // what a row box holds in the 8×16 font
constexpr int kQuerySlots = 39;  // what the filter field holds
constexpr int kStatusChars = 36;
constexpr int kTrackTop = 62, kTrackBottom = 121, kThumbHeight = 10;
// The thumb's top edge can move 121 - 62 + 1 - 10 = 50 pixels within the 60-pixel track.
constexpr int kThumbTravel = kTrackBottom - kTrackTop + 1 - kThumbHeight;

// Between steps, `selected` lies within the rows on view, top to top + 4, and below Count. With
// nothing shown, both stay 0, so `shown` must be tested before it is indexed.
struct ShelfView {
  DialogWindow w;
  std::string backgroundFile;
  Shelf shelf;
  std::string query;  // CP437
  // Indices into shelf.maps(), not copies; they hold only as long as the shelf is not read again.
  std::vector<std::size_t> shown;
  int top = 0;       // the place in `shown` of the first row
  int selected = 0;  // the place in `shown` of the selected map
};

// A raised box takes palette entry 50 + shade for its face, so at dim level 0 the faces are 50 for
// buttons and rows, 110 for labels and status, and 71 for the selected row.
int ShadeD(Launcher& l) { return Dim(l); }
int ShadeF(Launcher& l) { return Dim(l) + 60; }
int ShadeSelected(Launcher& l) { return Dim(l) + 21; }

// Turns window-relative corners into screen ones. They are worked out anew on each call, so the
// layout follows the window when it is moved.
Rect At(const ShelfView& v, int x1, int y1, int x2, int y2) {
  return {v.w.X1 + x1, v.w.Y1 + y1, v.w.X1 + x2, v.w.Y1 + y2};
}

// --- the layout

Rect QueryLabel(const ShelfView& v) { return At(v, 2, 22, 72, 41); }
Rect QueryField(const ShelfView& v) { return At(v, 73, 22, 397, 41); }
Rect Row(const ShelfView& v, int k) { return At(v, 2, 42 + 20 * k, 377, 61 + 20 * k); }
Rect UpButton(const ShelfView& v) { return At(v, 378, 42, 397, 61); }
Rect Track(const ShelfView& v) { return At(v, 378, kTrackTop, 397, kTrackBottom); }
Rect DownButton(const ShelfView& v) { return At(v, 378, 122, 397, 141); }
Rect Status(const ShelfView& v) { return At(v, 2, 142, 297, 161); }
Rect OpenButton(const ShelfView& v) { return At(v, 298, 142, 397, 161); }
Rect MenuButton(const ShelfView& v) { return {v.w.X1 + 2, v.w.Y1 + 2, v.w.X1 + 21, v.w.Y1 + 21}; }
// Measured from the right edge; in a window 400 wide this is x 378 to 397, in line with the scroll
// column.
Rect CloseButton(const ShelfView& v) { return {v.w.X2 - 21, v.w.Y1 + 2, v.w.X2 - 2, v.w.Y1 + 21}; }

int Count(const ShelfView& v) { return static_cast<int>(v.shown.size()); }
int LastTop(const ShelfView& v) { return std::max(0, Count(v) - kRows); }

Rect Thumb(const ShelfView& v) {
  // Avoids dividing by zero when the whole list fits. With 25 maps LastTop is 20, so top 10 puts
  // the thumb 10 * 50 / 20 = 25 pixels down.
  const int t = LastTop(v) == 0 ? 0 : v.top * kThumbTravel / LastTop(v);
  return At(v, 378, kTrackTop + t, 397, kTrackTop + t + kThumbHeight - 1);
}

std::string_view OpenCaption() { return "   Öffnen"_cp; }

// `text` cut or padded with blanks to `width` characters.
std::string Column(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, std::min(text.size(), width)));
  s.resize(width, ' ');
  return s;
}

// A row: name, title, disc label and a mark that the disc is on the shelf (√) or missing (·).
std::string RowText(const ShelfMap& m) {
  std::string mark = m.label.empty() ? " " : m.discOnShelf ? "\xFB" : "\xFA";
  // 8 + 24 + 10 characters, the mark and three blanks make 46, the full row.
  return Column(m.name, 8) + " " + Column(m.title, 24) + " " + Column(m.label, 10) + " " + mark;
}

std::string RowCaption(const ShelfView& v, int k) {
  const int at = v.top + k;
  // An empty shelf is tested before an empty match, since `shown` is empty in both cases and the
  // messages differ.
  if (v.shelf.maps().empty()) return k == 0 ? "Das Regal ist leer: keine MAP-Dateien." : "";
  if (v.shown.empty()) return k == 0 ? std::string("Keine MAP-Datei enthält diesen Text."_cp) : "";
  return at < Count(v) ? RowText(v.shelf.maps()[v.shown[static_cast<std::size_t>(at)]]) : "";
}

int RowShade(Launcher& l, const ShelfView& v, int k) {
  // The test against Count keeps the first row from being lit as selected while it carries a
  // message.
  return v.top + k == v.selected && v.selected < Count(v) ? ShadeSelected(l) : ShadeD(l);
}

std::string StatusText(const ShelfView& v) {
  if (v.shown.empty()) return "";
  const ShelfMap& m = v.shelf.maps()[v.shown[static_cast<std::size_t>(v.selected)]];
  std::string s = std::to_string(v.selected + 1) + "/" + std::to_string(Count(v)) + ": ";
  if (m.label.empty())
    s += "ohne Disc";
  else
    s += m.discOnShelf ? "Disc im Regal" : "Disc fehlt";
  s += ", " + std::to_string(m.entries) + (m.entries == 1 ? " Eintrag" : std::string(" Einträge"_cp));
  return s.substr(0, kStatusChars);
}

// --- drawing (the caller hides the pointer)

void DrawField(Launcher& l, const ShelfView& v) {
  auto& g = l.pc.graph;
  const Rect f = QueryField(v);
  g.SetFillStyle(1, Dim(l) + 100);
  g.SetColor(Dim(l) + 90);
  // The filled bar wipes the old text, so a deleted character disappears before the query is drawn
  // again.
  g.Bar3D(f.x1, f.y1, f.x2, f.y2, 0, false);
  g.SetColor(Dim(l) + 120);
  DrawClippedText(l, f.x1 + 3, f.y1 + 2, v.query);
}

void DrawListBody(Launcher& l, const ShelfView& v) {
  for (int k = 0; k < kRows; ++k) DrawBox(l, Row(v, k), RowShade(l, v, k), RowCaption(v, k), false);
  DrawBox(l, Track(v), ShadeF(l), "", true);
  // Drawn after the track, which would otherwise cover it.
  DrawBox(l, Thumb(v), ShadeD(l), "", false);
  DrawBox(l, Status(v), ShadeF(l), StatusText(v), false);
}

void DrawShelf(Launcher& l, const ShelfView& v) {
  PointerHidden hidden(l);
  DrawWindowFrame(l, v.w, kTitle);
  DrawBox(l, QueryLabel(v), ShadeF(l), "Suche:", false);
  DrawField(l, v);
  DrawBox(l, UpButton(v), ShadeD(l), kArrowUp, false);
  DrawBox(l, DownButton(v), ShadeD(l), kArrowDown, false);
  DrawBox(l, OpenButton(v), ShadeD(l), OpenCaption(), false);
  DrawListBody(l, v);
}

void RedrawList(Launcher& l, const ShelfView& v) {
  PointerHidden hidden(l);
  DrawListBody(l, v);
}

// --- the steps of the loop

// The selection moved to `to` (clamped), the rows scrolled so that it shows.
void Select(Launcher& l, ShelfView& v, int to) {
  // Besides having nothing to select, an empty list would give std::clamp an upper bound of -1,
  // below its lower one, which is undefined.
  if (v.shown.empty()) return;
  v.selected = std::clamp(to, 0, Count(v) - 1);
  if (v.selected < v.top) v.top = v.selected;
  // Scrolls just far enough: from top 0, selecting place 5 gives top 5 - 5 + 1 = 1, and the map
  // stands in the last row.
  if (v.selected >= v.top + kRows) v.top = v.selected - kRows + 1;
  RedrawList(l, v);
}

// The rows from `top` (clamped); the selection stays where it is, or comes into view.
void ScrollTo(Launcher& l, ShelfView& v, int top) {
  v.top = std::clamp(top, 0, LastTop(v));
  // With 12 maps, scrolling from 0 to 5 shows places 5 to 9, so a selection at 2 moves to 5 while
  // one at 7 stays.
  if (!v.shown.empty()) v.selected = std::clamp(v.selected, v.top, std::min(Count(v), v.top + kRows) - 1);
  RedrawList(l, v);
}

void Filter(Launcher& l, ShelfView& v) {
  v.shown = v.shelf.Matching(v.query);
  // The old places mean nothing in the new list and may lie past its end, so both start again at
  // the first match.
  v.top = 0;
  v.selected = 0;
  PointerHidden hidden(l);
  DrawField(l, v);
  DrawListBody(l, v);
}

void ExtendedKey(Launcher& l, ShelfView& v, std::uint8_t scan) {
  switch (scan) {
    case 72:  // Up
      Select(l, v, v.selected - 1);
      break;
    case 80:  // Down
      Select(l, v, v.selected + 1);
      break;
    case 73:  // PgUp
      Select(l, v, v.selected - kRows);
      break;
    case 81:  // PgDn
      Select(l, v, v.selected + kRows);
      break;
    case 71:  // Home
      Select(l, v, 0);
      break;
    case 79:  // End
      Select(l, v, Count(v) - 1);
      break;
    default:
      break;
  }
}

void Key(Launcher& l, ShelfView& v) {
  auto& keyboard = l.pc.keyboard;
  const std::uint8_t c = keyboard.ReadKey();
  if (c == 0) {
    // A zero announces an extended key whose scan code comes with the next read. Left unread, the
    // code for Up, 72, would be typed into the filter as "H".
    ExtendedKey(l, v, keyboard.ReadKey());
  } else if (c == 13) {
    if (v.shown.empty())
      RingBell(l);
    else
      v.w.state = kWindowConfirmed;
  } else if (c == 27) {
    v.w.state = kWindowCancelled;
  } else if (c == 8) {
    if (v.query.empty()) return;
    v.query.pop_back();
    Filter(l, v);
  } else if (c >= 32 && c != 127) {
    // Codes from 128 up are accepted too, as the query is CP437 and umlauts lie there. A full
    // field ignores the key.
    if (static_cast<int>(v.query.size()) >= kQuerySlots) return;
    v.query += static_cast<char>(c);
    Filter(l, v);
  }
}

// Dragging the thumb: the rows follow the pointer along the track.
void ThumbStep(Launcher& l, ShelfView& v) {
  const Rect thumb = Thumb(v);
  if (!PointerIn(l, thumb)) return;
  auto& keyboard = l.pc.keyboard;
  if (l.mouse.buttons == 0) {
    LightWhileHovered(l, thumb, ShadeD(l));
    return;
  }
  // Where on the thumb it was gripped; subtracting this later keeps that pixel under the pointer
  // instead of making the thumb jump.
  const int grab = l.mouse.y - thumb.y1;
  int remembered = l.mouse.y;
  // A keystroke also ends the drag. It is left unread for Key on the next pass.
  while (l.mouse.buttons != 0 && !keyboard.KeyPressed()) {
    MouseCall(l, MouseService::Poll);
    if (l.mouse.y == remembered || LastTop(v) == 0) continue;
    remembered = l.mouse.y;
    const int t = std::clamp(l.mouse.y - grab - (v.w.Y1 + kTrackTop), 0, kThumbTravel);
    // The reverse of Thumb, with half the travel added to round to the nearest row: 25 pixels and
    // LastTop 20 give (500 + 25) / 50 = 10.
    ScrollTo(l, v, (t * LastTop(v) + kThumbTravel / 2) / kThumbTravel);
  }
}

void Centre(Launcher& l, ShelfView& v) {
  PlaceWindow(l, v.w, v.backgroundFile, kHome);
  DrawShelf(l, v);
}

void LoopPass(Launcher& l, ShelfView& v) {
  MouseCall(l, MouseService::Poll);
  if (l.pc.keyboard.KeyPressed()) Key(l, v);
  // A key that ends the window must stop the pass here, or a button could still react and change
  // the outcome.
  if (v.w.state == kWindowConfirmed || v.w.state == kWindowCancelled) return;
  ScreenSaverButtonStep(l);
  TitleBarStep(l, v.w, kTitle, v.backgroundFile, [&] { DrawShelf(l, v); });

  // The result is dropped: the label reacts to the pointer like a button but triggers nothing.
  ButtonClicked(l, QueryLabel(v), ShadeF(l), "Suche:");
  if (ButtonClicked(l, UpButton(v), ShadeD(l), kArrowUp)) ScrollTo(l, v, v.top - kRows);
  if (ButtonClicked(l, DownButton(v), ShadeD(l), kArrowDown)) ScrollTo(l, v, v.top + kRows);
  ThumbStep(l, v);
  // A click selects a map; a click on the selected one (the second of a double click) opens it.
  for (int k = 0; k < kRows && v.top + k < Count(v); ++k) {
    if (!ButtonClicked(l, Row(v, k), RowShade(l, v, k), RowCaption(v, k))) continue;
    // The first map is selected from the start and after each change of the filter, so one click
    // on it is enough to open it.
    if (v.top + k == v.selected) {
      v.w.state = kWindowConfirmed;
      return;
    }
    Select(l, v, v.top + k);
  }
  // The button is asked first, so it still responds to a press when no map is shown.
  if (ButtonClicked(l, OpenButton(v), ShadeD(l), OpenCaption()) && !v.shown.empty())
    v.w.state = kWindowConfirmed;
  if (PointerIn(l, MenuButton(v))) WindowMenu(l, v.w, [&] { Centre(l, v); });
  if (ButtonClicked(l, CloseButton(v), ShadeD(l), "x")) v.w.state = kWindowCancelled;
}

}  // namespace

void ShelfWindow(Launcher& l) {
  ShelfView v;
  v.w.SetArea(kHome);
  // Checked before anything is saved or drawn, so that giving up leaves nothing to undo.
  if (!WindowRoomCheck(l, kHome)) {
    RingBell(l);
    return;
  }
  v.backgroundFile = ScratchPath(l, "REGAL.TMP");
  // The maps directory the launcher reads its maps from: MAPS\ of its start directory.
  std::string maps = l.homeDirectory;
  if (!maps.empty() && maps.back() != '\\') maps += '\\';
  // Without a host path nothing is read and the window still opens.
  if (auto host = l.pc.dos.HostPath(maps + "MAPS")) v.shelf = Shelf::Read(*host);
  v.shown = v.shelf.Matching("");

  DimUp(l);
  // The pointer is hidden while the background is saved, or its image would be stored and put back
  // later as part of the screen.
  MouseCall(l, MouseService::Hide);
  SaveBackground(l, v.w, v.backgroundFile);
  MouseCall(l, MouseService::Show);
  DrawShelf(l, v);

  v.w.state = 0;
  while (v.w.state != kWindowConfirmed && v.w.state != kWindowCancelled) LoopPass(l, v);

  MouseCall(l, MouseService::Hide);
  // Uses the window's present area, which may differ from kHome after a move.
  RestoreBackground(l, v.w, v.backgroundFile);
  MouseCall(l, MouseService::Show);
  DimDown(l);
  // `selected` is 0 even for an empty list, so the list is tested before the index is used.
  if (v.w.state == kWindowConfirmed && !v.shown.empty()) {
    LoadMap(l, v.shelf.maps()[v.shown[static_cast<std::size_t>(v.selected)]].name);
    RepaintMainScreen(l);
  }
}

}  // namespace lumiroad

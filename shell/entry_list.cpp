#include "shell/entry_list.h"

#include <algorithm>
#include <string_view>

#include "catalogue/editors.h"
#include "catalogue/map_file.h"
#include "graphics/box.h"
#include "graphics/main_screen.h"
#include "graphics/main_screen_buttons.h"
#include "graphics/mouse_call.h"
#include "graphics/screen_rect.h"
#include "platform/cp437.h"
#include "shell/entry_menu.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

constexpr std::int16_t kBatchTopLast = 84;  // the pane shows at most lines 84 to 104

constexpr Rect kDescriptionPane{320, 80, 639, 399};
constexpr Rect kDescriptionInner{322, 82, 637, 396};
constexpr Rect kBatchPane{320, 80, 619, 399};
constexpr Rect kBatchInner{322, 82, 617, 396};

bool KeyWaiting(Launcher& l) { return l.pc.keyboard.KeyPressed(); }

// A pass that has been asked to end leaves the thumbs and panes alone: resting on one of them would
// otherwise hold the program until the pointer moves.

void Frame(Launcher& l, const Rect& r, int shade, bool lit) {
  PointerHidden hidden(l);
  DrawButtonFrame(l, {r.x1, r.y1, r.x2, r.y2}, shade, lit);
}

// The pointer rests on the area with no button down: the frame lit until a button goes down, the pointer
// leaves or a key is waiting; unlit again when the pointer has left. True when a button went down.
template <typename Inside>
bool Hover(Launcher& l, const Rect& frame, int shade, Inside inside) {
  Frame(l, frame, shade, true);
  do {
    MouseCall(l, MouseService::Poll);
  } while (l.mouse.buttons == 0 && inside() && !KeyWaiting(l));
  if (!inside()) {
    Frame(l, frame, shade, false);
    return false;
  }
  return l.mouse.buttons != 0;
}

// Computed from the catalogue on each call, because a drag changes TopEntry while the area is
// being tested.
Rect ListThumbRect(const Catalogue& c) {
  ThumbSpan t = ListThumbSpan(c);
  return {0, t.top, 19, t.bottom};
}

Rect BatchThumbRect(const Catalogue& c) {
  ThumbSpan t = BatchThumbSpan(c);
  return {620, t.top, 639, t.bottom};
}

// Ends a list drag: the rows were already painted at each step, so only the pane and the fields
// are left to bring up to date.
void ReloadAndPaintDetails(Launcher& l) {
  LoadCatalogue(l);
  PointerHidden hidden(l);
  PaintDetailPane(l);
  PaintFieldBoxes(l);
}

// Paging of the list: the new top read with the busy pointer, then the bar, the rows, the pane and
// the fields painted.
void ShowListFrom(Launcher& l, int top) {
  l.catalogue.TopEntry = top;
  MouseCall(l, MouseService::WatchPointer);
  LoadCatalogue(l);
  MouseCall(l, MouseService::ArrowPointer);
  PointerHidden hidden(l);
  PaintListScrollBar(l, false);
  PaintEntryList(l);
  PaintDetailPane(l);
  PaintFieldBoxes(l);
}

void PressedDescription(Launcher& l) {
  const Catalogue& c = l.catalogue;
  PointerHidden hidden(l);
  DrawBox(l, {320, 80, 639, 399}, 54, "", true);
  l.pc.graph.SetColor(85);
  for (int i = 1; i <= kDescriptionLines; ++i) l.pc.graph.OutTextXY(324, 15 * i + 69, c.Beschreibung[i]);
}

void PressedBatch(Launcher& l) {
  const Catalogue& c = l.catalogue;
  PointerHidden hidden(l);
  DrawBox(l, {320, 80, 619, 399}, 54, "", true);
  l.pc.graph.SetColor(85);
  for (int k = 0; k <= 20; ++k) {
    int line = c.BatchTop + k;
    if (line < 1 || line > kBatchLines) continue;
    l.pc.graph.OutTextXY(324, 15 * k + 84, Cut(c.Batch[static_cast<std::size_t>(line)], 37));
  }
}

// A press on a text pane: drawn pressed while the button is held on it; released over a text line it
// opens that line's editor, anywhere else the pane is painted again.
template <typename DrawPressed, typename Edit>
void PanePress(Launcher& l, const Rect& pane, const Rect& inner, DrawPressed drawPressed, Edit edit) {
  if (l.mouse.buttons == 0 && !Hover(l, pane, 54, [&] { return PointerIn(l, pane); })) return;
  drawPressed(l);
  do {
    MouseCall(l, MouseService::Poll);
  } while (l.mouse.buttons != 0 && PointerIn(l, pane) && !KeyWaiting(l));
  if (PointerIn(l, inner)) {
    edit(l);
  } else {
    PointerHidden hidden(l);
    PaintDetailPane(l);
  }
}

}  // namespace

void DrawRow(Launcher& l, int row, bool selected) {
  PointerHidden hidden(l);
  PaintListRow(l, row, selected);
}

void DrawTab(Launcher& l, bool pressed) {
  PointerHidden hidden(l);
  int tab = l.catalogue.DetailTab;
  if (tab >= 1 && tab <= 3) {
    DrawBox(l, kTabs[tab - 1], pressed);
  }
  if (pressed) PaintDetailPane(l);
}

void ListPageUp(Launcher& l) { ShowListFrom(l, std::max(1, l.catalogue.TopEntry - 20)); }

void ListPageDown(Launcher& l) {
  const Catalogue& c = l.catalogue;
  // With 30 blocks, top 15 goes to 29 instead of 35. With a single block the inner result is 0,
  // which the outer max raises to 1.
  ShowListFrom(l, std::max(1, std::min(c.BlockCount - 1, c.TopEntry + 20)));
}

void ListUpArrow(Launcher& l) {
  if (l.catalogue.TopEntry > 1 && ButtonClicked(l, kListUp)) ListPageUp(l);
}

void ListDownArrow(Launcher& l) {
  const Catalogue& c = l.catalogue;
  if (c.TopEntry < c.BlockCount - 1 && ButtonClicked(l, kListDown)) ListPageDown(l);
}

void ListThumb(Launcher& l) {
  Catalogue& c = l.catalogue;
  // With more than 380 entries the thumb's bottom lies above its top and this area is empty.
  auto onThumb = [&] { return PointerIn(l, ListThumbRect(c)); };
  if (Ending(l) || !onThumb()) return;
  Rect thumb = ListThumbRect(c);
  if (l.mouse.buttons == 0 && !Hover(l, thumb, 0, onThumb)) return;

  int y0 = l.mouse.y;
  MouseCall(l, MouseService::Hide);
  PaintListScrollBar(l, true);
  MouseCall(l, MouseService::Show);
  for (;;) {
    MouseCall(l, MouseService::Poll);
    if (l.mouse.buttons == 0 || !onThumb() || KeyWaiting(l)) break;
    int last = c.BlockCount - 1;
    if (l.mouse.y != y0 && c.TopEntry >= 1 && c.TopEntry <= last) {
      c.TopEntry = std::clamp(c.TopEntry + (l.mouse.y - y0), 1, last);
      MouseCall(l, MouseService::Hide);
      PaintListScrollBar(l, true);
      MouseCall(l, MouseService::Show);
      LoadCatalogue(l);
      MouseCall(l, MouseService::Hide);
      PaintEntryList(l);
      MouseCall(l, MouseService::Show);
      y0 = l.mouse.y;
    }
  }
  MouseCall(l, MouseService::Hide);
  PaintListScrollBar(l, false);
  MouseCall(l, MouseService::Show);
  ReloadAndPaintDetails(l);
}

void ListRows(Launcher& l) {
  Catalogue& c = l.catalogue;
  for (int r = 1; r <= kListRows; ++r) {
    auto y1 = static_cast<std::int16_t>(20 * r + 20);
    auto click = [&] {
      return ButtonClicked(l, {20, y1, 319, 20 * r + 39}, ListRowShade(c, r, r == c.SelectedRow),
                           c.RowNames[static_cast<std::size_t>(r)]);
    };
    if (r == c.SelectedRow && click()) EntryMenu(l);
    if (r != c.SelectedRow && click()) {
      DrawRow(l, c.SelectedRow, false);
      c.SelectedRow = static_cast<std::uint8_t>(r);
      DrawRow(l, r, true);
      MouseCall(l, MouseService::WatchPointer);
      LoadCatalogue(l);
      MouseCall(l, MouseService::ArrowPointer);
      PointerHidden hidden(l);
      PaintDetailPane(l);
      PaintFieldBoxes(l);
    }
  }
}

void TabButtons(Launcher& l) {
  for (int tab = 1; tab <= 3; ++tab) {
    if (l.catalogue.DetailTab != tab && ButtonClicked(l, kTabs[tab - 1])) {
      // DrawTab reads DetailTab, so the old tab must be released before the number changes.
      DrawTab(l, false);
      l.catalogue.DetailTab = static_cast<std::uint8_t>(tab);
      DrawTab(l, true);
    }
  }
}

void DescriptionPane(Launcher& l) {
  if (Ending(l) || l.catalogue.DetailTab != 1 || !PointerIn(l, kDescriptionPane)) return;
  PanePress(l, kDescriptionPane, kDescriptionInner, PressedDescription, EditDescriptionLine);
}

void BatchUpArrow(Launcher& l) {
  Catalogue& c = l.catalogue;
  if (c.DetailTab == 2 && c.BatchTop > 1 && ButtonClicked(l, kBatchUp)) {
    // A page is the full 21 lines, without overlap: 84, 63, 42, 21, then 0 raised to 1.
    c.BatchTop = static_cast<std::int8_t>(std::max(1, c.BatchTop - 21));
    PointerHidden hidden(l);
    PaintDetailPane(l);
  }
}

void BatchDownArrow(Launcher& l) {
  Catalogue& c = l.catalogue;
  if (c.DetailTab == 2 && c.BatchTop < kBatchTopLast && ButtonClicked(l, kBatchDown)) {
    c.BatchTop = static_cast<std::int8_t>(std::min<int>(kBatchTopLast, c.BatchTop + 21));
    PointerHidden hidden(l);
    PaintDetailPane(l);
  }
}

void BatchThumb(Launcher& l) {
  Catalogue& c = l.catalogue;
  auto onThumb = [&] { return PointerIn(l, BatchThumbRect(c)); };
  if (Ending(l) || c.DetailTab != 2 || !onThumb()) return;
  Rect thumb = BatchThumbRect(c);
  if (l.mouse.buttons == 0 && !Hover(l, thumb, 0, onThumb)) return;

  int y0 = l.mouse.y;
  MouseCall(l, MouseService::Hide);
  PaintBatchScrollBar(l, true);
  MouseCall(l, MouseService::Show);
  for (;;) {
    MouseCall(l, MouseService::Poll);
    if (l.mouse.buttons == 0 || !onThumb() || KeyWaiting(l)) break;
    if (l.mouse.y != y0) {
      c.BatchTop = static_cast<std::int8_t>(std::clamp<int>(c.BatchTop + (l.mouse.y - y0), 1, kBatchTopLast));
      MouseCall(l, MouseService::Hide);
      PaintBatchScrollBar(l, true);
      PaintBatchText(l);
      MouseCall(l, MouseService::Show);
      y0 = l.mouse.y;
    }
  }
  PointerHidden hidden(l);
  PaintBatchScrollBar(l, false);
}

void BatchPane(Launcher& l) {
  if (Ending(l) || l.catalogue.DetailTab != 2 || !PointerIn(l, kBatchPane)) return;
  PanePress(l, kBatchPane, kBatchInner, PressedBatch, EditBatchLine);
}

}  // namespace lumiroad

/*
 * Keeps the screen under a modal window in a scratch file, puts it back, moves the window by its
 * title bar or a small menu, and dims the palette behind it. SaveBackground notes in the
 * DialogWindow how large the image is and where it is held; RestoreBackground relies on these
 * notes and on the window's rectangle. The rectangle must therefore not change between the two,
 * and a move runs as restore, SetArea, save, draw. Both leave hiding the mouse pointer to their
 * callers.
 */
#include "dialogs/window.h"

#include <algorithm>
#include <string>

#include "graphics/box.h"
#include "graphics/mouse_call.h"
#include "graphics/palette.h"
#include "graphics/screen_mode.h"
#include "graphics/screen_rect.h"
#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

constexpr std::uint16_t kLargestWindowImage = 65300;

// The rectangle a window keeps under itself: clipped at the left, right and bottom screen edges.
Rect ClipForSave(const DialogWindow& w) {
  // Y1 needs no clipping because DragWindow stops the window at the top edge. A window from X1 =
  // -30 to X2 = 250 is kept as columns 0 to 250, and RestoreBackground puts it back at the same
  // max(X1, 0).
  return {std::max<int>(w.X1, 0), w.Y1, std::min<int>(w.X2, 639), std::min<int>(w.Y2, 479)};
}

// One strip of the move outline, with the pixels it covers.
struct Strip {
  int x1, y1, x2, y2;
  SavedArea under;
};

// The outline of L, T, R, B: the strips that lie inside the screen, the pixels under them saved, then
// filled in colour 15. A strip for which no memory can be had is left out, so no pixel is ever lost.
std::vector<Strip> DrawOutline(Launcher& l, int left, int top, int right, int bottom) {
  auto& g = l.pc.graph;
  std::vector<Strip> strips;
  const int yEnd = std::min(bottom, 479);
  // The vertical strips take the two outermost columns, so the horizontal ones lie between them
  // and no corner is saved twice: 180 to 460 gives columns 180-181 and 459-460, with 182 to 458 in
  // between.
  const int xa = std::max(left, 0) + 2, xb = std::min(right, 639) - 2;
  auto add = [&](int x1, int y1, int x2, int y2) {
    if (x2 < x1 || y2 < y1) return;
    std::uint16_t size = g.ImageSize(x1, y1, x2, y2);
    if (size == 0) return;
    auto block = l.pc.heap.Allocate(size);
    if (!block) return;
    Strip s{x1, y1, x2, y2, {}};
    s.under = SavedArea::FromBlock(std::move(*block));
    g.GetImage(x1, y1, x2, y2, s.under.data());
    strips.push_back(std::move(s));
  };
  if (left >= 0) add(left, top, left + 1, yEnd);
  if (right <= 639) add(right - 1, top, right, yEnd);
  add(xa, top, xb, top + 1);
  if (bottom <= 479) add(xa, bottom - 1, xb, bottom);
  // Filling starts only after the last strip is saved, so no saved image holds outline pixels.
  g.SetFillStyle(1, 15);
  for (const Strip& s : strips) g.Bar(s.x1, s.y1, s.x2, s.y2);
  return strips;
}

// Puts the pixels under the outline back, the last strip first, and frees them.
void EraseOutline(Launcher& l, std::vector<Strip>& strips) {
  for (auto it = strips.rbegin(); it != strips.rend(); ++it)
    l.pc.graph.PutImage(it->x1, it->y1, it->under.data(), 0);
  strips.clear();
}

}  // namespace

SavedArea SavedArea::FromBlock(pc::HeapBlock block) {
  SavedArea image;
  image.block_ = std::move(block);
  return image;
}

// The zeroed spare_ has the requested size, so a caller asking for more than 0 bytes can use
// data() whichever store it got. A size of 0 gives an empty area.
SavedArea SavedArea::Take(pc::Heap& heap, std::size_t size) {
  SavedArea image;
  if (size == 0) return image;
  if (auto block = heap.Allocate(size))
    image.block_ = std::move(*block);
  else
    image.spare_.assign(size, 0);
  return image;
}

void SavedArea::Release() {
  block_.reset();
  spare_.clear();
  spare_.shrink_to_fit();
}

bool WindowRoomCheck(Launcher& l, const Rect& area) {
  std::uint16_t size = l.pc.graph.ImageSize(area.x1, area.y1, area.x2, area.y2);
  return size != 0 && size <= kLargestWindowImage && size <= l.pc.heap.LargestFreeBlock();
}

void RingBell(Launcher& l) { l.pc.console.Write("\a"); }

void DimUp(Launcher& l) {
  for (int i = 0; i < 7; ++i) {
    if (l.colours.PaletteDimLevel < 63) ++l.colours.PaletteDimLevel;
    ApplyColourScheme(l);
    WaitMilliseconds(l, 6);
  }
}

void DimDown(Launcher& l) {
  for (int i = 0; i < 7; ++i) {
    // Never below 0: a level reset while a window was open must not wrap round to 255.
    if (l.colours.PaletteDimLevel > 0) --l.colours.PaletteDimLevel;
    ApplyColourScheme(l);
    WaitMilliseconds(l, 6);
  }
}

void SaveBackground(Launcher& l, DialogWindow& w, std::string_view file) {
  auto& g = l.pc.graph;
  const Rect c = ClipForSave(w);
  w.background.Release();
  w.heldInMemory = false;
  w.backgroundSize = g.ImageSize(c.x1, c.y1, c.x2, c.y2);
  w.background = SavedArea::Take(l.pc.heap, w.backgroundSize);
  if (w.background.empty()) return;
  g.GetImage(c.x1, c.y1, c.x2, c.y2, w.background.data());

  pc::BinaryFile f(l.pc.dos, std::string(file));
  if (!f.Rewrite(1)) {
    w.heldInMemory = true;
    return;
  }
  // A write that does not reach the file keeps the image in memory as well.
  bool written = f.BlockWrite(w.background.data(), w.background.size()) == w.background.size();
  // Close stands first in the condition so that the file is closed after a short write too; a
  // failing Close counts like a short write.
  if (!f.Close() || !written) {
    w.heldInMemory = true;
    return;
  }
  w.background.Release();
}

// A filed image is first read back into memory, then both ways of keeping end in the same
// PutImage. backgroundSize stays set, so a second call without a new SaveBackground would go to
// the file again.
void RestoreBackground(Launcher& l, DialogWindow& w, std::string_view file) {
  if (w.backgroundSize == 0) return;
  if (!w.heldInMemory) {
    pc::BinaryFile f(l.pc.dos, std::string(file));
    if (!f.Reset(1, pc::BinaryFile::Mode::Read)) return;
    w.background = SavedArea::Take(l.pc.heap, w.backgroundSize);
    bool read = f.BlockRead(w.background.data(), w.background.size()) == w.background.size();
    f.Close();
    // A file cut short is not put on the screen: half an image would be worse than none.
    if (!read) {
      w.background.Release();
      return;
    }
  }
  if (!w.background.empty()) l.pc.graph.PutImage(std::max<int>(w.X1, 0), w.Y1, w.background.data(), 0);
  w.background.Release();
  w.heldInMemory = false;
}

// TitleBarStep, WindowMenu and the finder's MenuButton and CloseButton repeat these box
// coordinates to test the pointer, so a change here must be made there as well.
void DrawWindowFrame(Launcher& l, const DialogWindow& w, std::string_view title) {
  auto& g = l.pc.graph;
  const int d = Dim(l);
  g.SetColor(0);
  g.Rectangle(w.X1, w.Y1, w.X2, w.Y2);
  g.Rectangle(w.X1 + 1, w.Y1 + 1, w.X2 - 1, w.Y2 - 1);
  DrawBox(l, {w.X1 + 2, w.Y1 + 2, w.X1 + 21, w.Y1 + 21}, d, "-", false);
  DrawBox(l, {w.X2 - 21, w.Y1 + 2, w.X2 - 2, w.Y1 + 21}, d, "x", false);
  DrawBox(l, {w.X1 + 22, w.Y1 + 2, w.X2 - 22, w.Y1 + 21}, d + 70, title, false);
}

void PlaceWindow(Launcher& l, DialogWindow& w, std::string_view file, const Rect& to) {
  // The old background goes back while w still has the old rectangle. The new one is read before
  // the caller draws, or the window would be saved as its own background.
  RestoreBackground(l, w, file);
  w.SetArea(to);
  SaveBackground(l, w, file);
}

void TitleBarStep(Launcher& l, DialogWindow& w, std::string_view title, std::string_view file,
                  const std::function<void()>& redraw) {
  auto onBar = [&] { return PointerIn(l, {w.X1 + 22, w.Y1 + 2, w.X2 - 22, w.Y1 + 21}); };
  if (!onBar()) return;
  const Rect bar{w.X1 + 22, w.Y1 + 2, w.X2 - 22, w.Y1 + 21};
  const int shade = Dim(l) + 70;
  if (l.mouse.buttons != 0) {
    MouseCall(l, MouseService::Hide);
    DrawBox(l, bar, shade, title, true);
    MouseCall(l, MouseService::Show);
    // On return the window is gone from the screen and w has its new rectangle, but nothing is
    // saved for it yet. The save must come before redraw, and bar still describes the old place.
    DragWindow(l, w, file);
    MouseCall(l, MouseService::Hide);
    SaveBackground(l, w, file);
    MouseCall(l, MouseService::Show);
    redraw();
    return;
  }
  LightWhileHovered(l, bar, shade);
}

void DragWindow(Launcher& l, DialogWindow& w, std::string_view file) {
  int left = w.X1, top = w.Y1, right = w.X2, bottom = w.Y2;
  MouseCall(l, MouseService::Poll);
  int px = l.mouse.x, py = l.mouse.y;
  MouseCall(l, MouseService::Hide);
  std::vector<Strip> outline = DrawOutline(l, left, top, right, bottom);
  MouseCall(l, MouseService::Show);
  do {
    MouseCall(l, MouseService::Poll);
    if (l.pc.keyboard.KeyPressed()) l.pc.keyboard.ReadKey();
    if ((l.mouse.x != px || l.mouse.y != py) && l.mouse.buttons != 0) {
      MouseCall(l, MouseService::Hide);
      EraseOutline(l, outline);
      MouseCall(l, MouseService::Show);
      left += l.mouse.x - px;
      right += l.mouse.x - px;
      top += l.mouse.y - py;
      bottom += l.mouse.y - py;
      px = l.mouse.x;
      py = l.mouse.y;
      // The window stops at the top edge and keeps its height.
      if (top < 0) {
        // top is negative here, so subtracting it moves bottom down: -5 and 198 become 0 and 203.
        // px and py already follow the pointer, so moving back down shifts the outline at once.
        bottom -= top;
        top = 0;
      }
      PointerHidden hidden(l);
      outline = DrawOutline(l, left, top, right, bottom);
    }
  } while (l.mouse.buttons != 0);
  MouseCall(l, MouseService::Hide);
  // The outline goes first, because its saved pixels may show parts of the old window and would
  // bring them back over the restored background. SetArea comes last, as RestoreBackground needs
  // the old place.
  EraseOutline(l, outline);
  RestoreBackground(l, w, file);
  MouseCall(l, MouseService::Show);
  w.SetArea({left, top, right, bottom});
}

WindowMenuChoice WindowMenu(Launcher& l, DialogWindow& w, const std::function<void()>& centre) {
  auto& g = l.pc.graph;
  // The drop-down and the "-" button, at the window's place when the menu opened.
  const int mx1 = w.X1 + 2, my1 = w.Y1 + 22, mx2 = w.X1 + 100, my2 = w.Y1 + 61;
  const int bx1 = w.X1 + 2, by1 = w.Y1 + 2, bx2 = w.X1 + 21, by2 = w.Y1 + 21;
  const int d = Dim(l);
  // The drop-down spans X1 + 2 to X1 + 100, and it opens only for X1 from 3 to 536.
  if (l.pc.heap.LargestFreeBlock() < g.ImageSize(mx1, my1, mx2, my2) || w.X1 < 3 || w.X1 + 103 >= 640) {
    RingBell(l);
    return WindowMenuChoice::None;
  }
  MouseCall(l, MouseService::Hide);
  SavedArea under = SavedArea::Take(l.pc.heap, g.ImageSize(mx1, my1, mx2, my2));
  g.GetImage(mx1, my1, mx2, my2, under.data());
  DrawBox(l, {bx1, by1, bx2, by2}, d, "-", true);
  DrawBox(l, {mx1, my1, mx2, w.Y1 + 41}, d, "Zentrieren", false);
  DrawBox(l, {mx1, w.Y1 + 42, mx2, my2}, d, "Schließen"_cp, false);
  MouseCall(l, MouseService::Show);

  auto onMinus = [&] { return PointerIn(l, {bx1, by1, bx2, by2}); };
  WindowMenuChoice choice = WindowMenuChoice::None;
  // A key press closes the menu too, but the key is not read here and stays for the window's own
  // loop.
  do {
    MouseCall(l, MouseService::Poll);
    while (onMinus() && !l.pc.keyboard.KeyPressed()) MouseCall(l, MouseService::Poll);
    if (ButtonClicked(l, {mx1, my1, mx2, w.Y1 + 41}, d, "Zentrieren")) choice = WindowMenuChoice::Centre;
    if (ButtonClicked(l, {mx1, w.Y1 + 42, mx2, my2}, d, "Schließen"_cp)) choice = WindowMenuChoice::Close;
    if (!PointerIn(l, {w.X1 - 8, w.Y1 + 12, mx2, my2}) && !onMinus()) break;
  } while (choice == WindowMenuChoice::None && !l.pc.keyboard.KeyPressed());

  MouseCall(l, MouseService::Hide);
  // The pixels go back before centre runs; they belong to the old place and would otherwise
  // overwrite what has been restored or drawn there.
  g.PutImage(mx1, my1, under.data(), 0);
  under.Release();
  MouseCall(l, MouseService::Show);
  if (choice == WindowMenuChoice::Centre) {
    PointerHidden hidden(l);
    centre();
  } else if (choice == WindowMenuChoice::Close) {
    w.state = kWindowCancelled;
  }
  MouseCall(l, MouseService::Hide);
  // Computed from w again and not from bx1 and by1, because centre may have moved the window.
  DrawBox(l, {w.X1 + 2, w.Y1 + 2, w.X1 + 21, w.Y1 + 21}, Dim(l), "-", false);
  MouseCall(l, MouseService::Show);
  return choice;
}

}  // namespace lumiroad

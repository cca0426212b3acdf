#include "menus/pull_down.h"

#include <algorithm>

#include "graphics/box.h"
#include "graphics/mouse_call.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

std::string StashPath(std::string_view name) { return "TEMPORY\\" + std::string(name) + ".TMP"; }

void DrawButton(Launcher& l, const Rect& r, std::string_view caption, bool pressed) {
  DrawBox(l, r, 0, caption, pressed);
}

bool PointerInAny(const Launcher& l, const std::vector<Rect>& rects) {
  return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return PointerIn(l, r); });
}

// Reads one key and throws it away. An extended key is taken whole (0 and its scan code), so that its
// second half cannot reach the main screen's key handler after the menu has closed.
void DiscardKey(Launcher& l) {
  if (l.pc.keyboard.ReadKey() == 0) l.pc.keyboard.ReadKey();
}

void OpenMenu(Launcher& l, const PullDownMenu& menu) {
  PointerHidden hidden(l);
  Rect c = menu.Column();
  StashArea(l, c, menu.identifier);
  DrawButton(l, menu.anchor, menu.anchorCaption, true);
  for (std::size_t k = 0; k < menu.items.size(); ++k)
    DrawButton(l, menu.Item(k), menu.items[k].caption, false);
}

void CloseMenu(Launcher& l, const PullDownMenu& menu) {
  PointerHidden hidden(l);
  Rect c = menu.Column();
  UnstashArea(l, c, menu.identifier);
  DrawButton(l, menu.anchor, menu.anchorCaption, false);
}

}  // namespace

Rect HotArea(const Rect& column) {
  return {std::max(0, column.x1 - 10), column.y1 - 10, column.x2 + 10, column.y2 + 10};
}

void RunPullDownMenu(Launcher& l, const PullDownMenu& menu) {
  OpenMenu(l, menu);
  for (;;) {
    if (menu.hold) {
      while (PointerIn(l, *menu.hold) && !l.pc.keyboard.KeyPressed()) MouseCall(l, MouseService::Poll);
    }
    MouseCall(l, MouseService::Poll);
    for (std::size_t k = 0; k < menu.items.size(); ++k) {
      const MenuItem& item = menu.items[k];
      Rect r = menu.Item(k);
      if (item.submenu) {
        if (PointerIn(l, r)) RunPullDownMenu(l, *item.submenu);
      } else if (ButtonClicked(l, r, 0, item.caption)) {
        l.MenuChoice = item.code;
      }
    }
    if (l.pc.keyboard.KeyPressed()) DiscardKey(l);
    if (!PointerInAny(l, menu.stay)) break;
    if (PointerInAny(l, menu.closing)) break;
    if (l.MenuChoice > 100) break;
  }
  CloseMenu(l, menu);
}

void StashArea(Launcher& l, const Rect& area, std::string_view name) {
  const auto [x1, y1, x2, y2] = area;
  auto& g = l.pc.graph;
  std::uint16_t size = g.ImageSize(x1, y1, x2, y2);
  auto buffer = l.pc.heap.Allocate(size);
  if (!buffer) return;
  g.GetImage(x1, y1, x2, y2, buffer->data());
  pc::BinaryFile file(l.pc.dos, StashPath(name));
  if (!file.Rewrite(1)) return;
  file.BlockWrite(buffer->data(), size);
  file.Close();
}

void UnstashArea(Launcher& l, const Rect& area, std::string_view name) {
  const auto [x1, y1, x2, y2] = area;
  pc::BinaryFile file(l.pc.dos, StashPath(name));
  if (!file.Reset(1, pc::BinaryFile::Mode::Read)) return;
  auto& g = l.pc.graph;
  std::uint16_t size = g.ImageSize(x1, y1, x2, y2);
  // Size 0: an area too large for one image, of which nothing was kept.
  auto buffer = size == 0 ? std::nullopt : l.pc.heap.Allocate(size);
  if (!buffer) {
    file.Close();
    return;
  }
  std::size_t got = file.BlockRead(buffer->data(), size);
  file.Close();
  // A short stash (a write that failed when the menu opened) would put back a broken image.
  if (got != size) return;
  g.PutImage(x1, y1, buffer->data(), 0);
}

}  // namespace lumiroad

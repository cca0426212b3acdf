#include "graphics/main_screen.h"

#include <string>

#include "graphics/box.h"
#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

constexpr std::string_view kUp = "\x1E";
constexpr std::string_view kDown = "\x1F";

void Box(Launcher& l, int x1, int y1, int x2, int y2, int shade, std::string_view caption,
         bool pressed = false) {
  DrawBox(l, static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1), static_cast<std::int16_t>(x2),
          Packed(y2, shade), caption, pressed);
}

void PaintDescription(Launcher& l) {
  const Catalogue& c = l.catalogue;
  Box(l, 320, 80, 639, 399, 54, "");
  l.pc.graph.SetColor(91);
  for (int i = 1; i <= kDescriptionLines; ++i) l.pc.graph.OutTextXY(323, 15 * i + 68, c.Beschreibung[i]);
}

void PaintChangeTab(Launcher& l) {
  const Catalogue& c = l.catalogue;
  Box(l, 320, 80, 384, 99, 0, "Prüfung"_cp);
  Box(l, 385, 80, 639, 99, 63, c.Pruefdatei);
  Box(l, 320, 100, 360, 119, 0, "Name");
  Box(l, 361, 100, 639, 119, 63, c.RowNames[c.SelectedRow]);
  Box(l, 320, 120, 494, 139, 54, "");
  Box(l, 495, 120, 639, 139, 0, "Programm kopieren");
  Box(l, 320, 140, 639, 399, 54, "");
}

}  // namespace

std::int32_t ListRowShade(const Catalogue& c, int row, bool selected) {
  std::int32_t shade = 51 + row;
  if (selected) shade += 21;
  const std::string& name = c.RowNames[static_cast<std::size_t>(row)];
  if (!name.empty() && static_cast<std::uint8_t>(name.back()) == 0xFF) shade += 10;
  return shade;
}

ThumbSpan ListThumbSpan(const Catalogue& c) {
  return {static_cast<std::int16_t>(c.TopEntry + 59),
          static_cast<std::int16_t>(c.TopEntry - c.BlockCount + 440)};
}

ThumbSpan BatchThumbSpan(const Catalogue& c) {
  return {static_cast<std::int16_t>(c.BatchTop + 99), static_cast<std::int16_t>(c.BatchTop + 295)};
}

void PaintListRow(Launcher& l, int row, bool selected) {
  const Catalogue& c = l.catalogue;
  Box(l, 20, 20 * row + 20, 319, 20 * row + 39, ListRowShade(c, row, selected),
      c.RowNames[static_cast<std::size_t>(row)]);
}

void PaintListScrollBar(Launcher& l, bool thumbPressed) {
  Box(l, 0, 60, 19, 439, 55, "", true);
  ThumbSpan t = ListThumbSpan(l.catalogue);
  // With more than 380 entries the thumb's bottom lies above its top: there is no thumb to show, and
  // drawing that inverted box would paint over the arrow, the menu bar and the bottom bar.
  if (t.bottom < t.top) return;
  Box(l, 0, t.top, 19, t.bottom, 0, "", thumbPressed);
}

void PaintBatchScrollBar(Launcher& l, bool thumbPressed) {
  Box(l, 620, 100, 639, 379, 55, "", true);
  ThumbSpan t = BatchThumbSpan(l.catalogue);
  Box(l, 620, t.top, 639, t.bottom, 0, "", thumbPressed);
}

namespace {
void BatchLines(Launcher& l) {
  const Catalogue& c = l.catalogue;
  l.pc.graph.SetColor(91);
  for (int k = 0; k <= 20; ++k) {
    int line = c.BatchTop + k;
    if (line < 1 || line > kBatchLines) continue;
    l.pc.graph.OutTextXY(323, 15 * k + 83, Cut(c.Batch[static_cast<std::size_t>(line)], 37));
  }
}
}  // namespace

void PaintBatchText(Launcher& l) {
  Box(l, 320, 80, 619, 399, 54, "");
  BatchLines(l);
}

void PaintMainScreen(Launcher& l) {
  const Catalogue& c = l.catalogue;
  auto& g = l.pc.graph;

  Box(l, 40, 0, 619, 19, 323, "Lumiroad 10.2 - " + c.MapTitle, true);
  Box(l, 0, 0, 19, 19, 0, "o");
  Box(l, 20, 0, 39, 19, 0, "O");
  Box(l, 620, 0, 639, 19, 0, "x");
  const int shadow[4] = {100, 110, 120, 130};
  for (int i = 0; i < 4; ++i) {
    g.SetColor(shadow[i]);
    g.OutTextXY(43 + i, 1 + i, "Lumiroad 10.2");
  }

  Box(l, 0, 20, 19, 39, 0, "-");
  Box(l, 20, 20, 76, 39, 0, "Spiele");
  Box(l, 77, 20, 157, 39, 0, "Programme");
  Box(l, 158, 20, 206, 39, 0, "Menüs"_cp);

  Box(l, 0, 460, 55, 479, 10, "Start!");
  Box(l, 56, 460, 112, 479, 10, "CD-ROM");
  Box(l, 113, 460, 122, 479, 60, "", true);
  Box(l, 123, 460, 347, 479, 10, "Lumiroad Log-Inspector 10.2");
  Box(l, 348, 460, 361, 479, 60, "", true);
  Box(l, 362, 460, 554, 479, 10, "Lumiroad Commander 10.2");
  Box(l, 555, 460, 565, 479, 60, "", true);
  Box(l, 566, 460, 639, 479, -10, "");

  Box(l, 0, 40, 19, 59, 0, kUp);
  PaintListScrollBar(l, false);
  Box(l, 0, 440, 19, 459, 0, kDown);
  PaintEntryList(l);

  Box(l, 320, 40, 424, 59, 0, "Beschreibung", c.DetailTab == 1);
  Box(l, 425, 40, 529, 59, 0, "Bat-Einträge"_cp, c.DetailTab == 2);
  Box(l, 530, 40, 586, 59, 0, "Ändern"_cp, c.DetailTab == 3);
  Box(l, 607, 40, 639, 59, 0, "Neu");
  Box(l, 587, 40, 606, 59, 60, "", true);
  Box(l, 320, 60, 400, 79, 0, "Bewertung");
  Box(l, 320, 400, 377, 419, 0, "Medium");
  Box(l, 320, 420, 377, 439, 0, "   Art");
  Box(l, 320, 440, 377, 459, 0, "System");
  PaintDetailPane(l);
  PaintFieldBoxes(l);

  // The next MouseCall draws every clock field into the fresh clock box.
  l.clock = {100, 100, 100};
}

void PaintEntryList(Launcher& l) {
  for (int r = 1; r <= kListRows; ++r) PaintListRow(l, r, r == l.catalogue.SelectedRow);
}

void PaintDetailPane(Launcher& l) {
  switch (l.catalogue.DetailTab) {
    case 1:
      PaintDescription(l);
      break;
    case 2:
      Box(l, 320, 80, 619, 399, 54, "");
      Box(l, 620, 80, 639, 99, 0, kUp);
      PaintBatchScrollBar(l, false);
      Box(l, 620, 380, 639, 399, 0, kDown);
      BatchLines(l);
      break;
    case 3:
      PaintChangeTab(l);
      break;
    default:
      break;
  }
}

void PaintFieldBoxes(Launcher& l) {
  const Catalogue& c = l.catalogue;
  Box(l, 207, 20, 639, 39, 70, c.RowNames[c.SelectedRow]);
  Box(l, 401, 60, 639, 79, 63, c.Bewertung);
  Box(l, 378, 400, 639, 419, 63, c.Medium);
  Box(l, 378, 420, 639, 439, 63, c.Art);
  Box(l, 378, 440, 639, 459, 63, c.System);
}

}  // namespace lumiroad

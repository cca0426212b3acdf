/*
 * Paints the main screen from the catalogue as boxes at fixed places, each piece covering its old
 * content with an opaque face, so nothing is cleared first. PaintMainScreen runs through the
 * title, menus, bottom bar, list, tabs, detail pane and value fields; the smaller painters redraw
 * one of these alone after a change. Apart from RepaintMainScreen they leave hiding the pointer to
 * the caller. The clock digits are not drawn here but by the next MouseCall.
 */
#include "graphics/main_screen.h"

#include <string>

#include "graphics/box.h"
#include "graphics/main_screen_buttons.h"
#include "graphics/mouse_call.h"
#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

void PaintDescription(Launcher& l) {
  const Catalogue& c = l.catalogue;
  DrawBox(l, {320, 80, 639, 399}, 54, "", false);
  l.pc.graph.SetColor(91);
  for (int i = 1; i <= kDescriptionLines; ++i) l.pc.graph.OutTextXY(323, 15 * i + 68, c.Beschreibung[i]);
}

// The boxes tile the pane without gaps: two rows of label and value, a blank filler beside the
// copy button, and one blank box from row 140 down.
void PaintChangeTab(Launcher& l) {
  const Catalogue& c = l.catalogue;
  DrawBox(l, kCheckFileLabel);
  DrawBox(l, ValueBox(kCheckFileLabel).Showing(c.Pruefdatei));
  DrawBox(l, kEntryNameLabel);
  DrawBox(l, ValueBox(kEntryNameLabel).Showing(c.RowNames[c.SelectedRow]));
  DrawBox(l, {320, 120, 494, 139}, 54, "", false);
  DrawBox(l, kCopyProgramButton);
  DrawBox(l, {320, 140, 639, 399}, 54, "", false);
}

}  // namespace

std::int32_t ListRowShade(const Catalogue& c, int row, bool selected) {
  std::int32_t shade = 51 + row;
  if (selected) shade += 21;
  const std::string& name = c.RowNames[static_cast<std::size_t>(row)];
  // back() must not be called on an empty name, and the cast is needed because a signed char would
  // never equal 0xFF. Row 3, selected and marked, has the shade 51 + 3 + 21 + 10 = 85.
  if (!name.empty() && static_cast<std::uint8_t>(name.back()) == 0xFF) shade += 10;
  return shade;
}

// The thumb moves one pixel per entry and shrinks by one for each entry in the map: TopEntry 1
// with BlockCount 100 gives rows 60 to 341.
ThumbSpan ListThumbSpan(const Catalogue& c) {
  return {static_cast<std::int16_t>(c.TopEntry + 59),
          static_cast<std::int16_t>(c.TopEntry - c.BlockCount + 440)};
}

// This thumb has a fixed height of 197 rows; BatchTop 1 puts it at 100 to 296, and BatchTop 84
// brings it to the track's last row, 379.
ThumbSpan BatchThumbSpan(const Catalogue& c) {
  return {static_cast<std::int16_t>(c.BatchTop + 99), static_cast<std::int16_t>(c.BatchTop + 295)};
}

void PaintListRow(Launcher& l, int row, bool selected) {
  const Catalogue& c = l.catalogue;
  DrawBox(l, {20, 20 * row + 20, 319, 20 * row + 39}, ListRowShade(c, row, selected),
          c.RowNames[static_cast<std::size_t>(row)], false);
}

void PaintListScrollBar(Launcher& l, bool thumbPressed) {
  // The track goes first because it also wipes the thumb's previous position.
  DrawBox(l, {0, 60, 19, 439}, 55, "", true);
  ThumbSpan t = ListThumbSpan(l.catalogue);
  // With more than 380 entries the thumb's bottom lies above its top: there is no thumb to show, and
  // drawing that inverted box would paint over the arrow, the menu bar and the bottom bar.
  if (t.bottom < t.top) return;
  DrawBox(l, {0, t.top, 19, t.bottom}, 0, "", thumbPressed);
}

void PaintBatchScrollBar(Launcher& l, bool thumbPressed) {
  DrawBox(l, {620, 100, 639, 379}, 55, "", true);
  ThumbSpan t = BatchThumbSpan(l.catalogue);
  DrawBox(l, {620, t.top, 639, t.bottom}, 0, "", thumbPressed);
}

namespace {
void BatchLines(Launcher& l) {
  const Catalogue& c = l.catalogue;
  l.pc.graph.SetColor(91);
  for (int k = 0; k <= 20; ++k) {
    int line = c.BatchTop + k;
    // Lines outside the stored range leave their row blank; the others keep their places.
    if (line < 1 || line > kBatchLines) continue;
    // At 8 pixels a character, 37 characters from x = 323 end at 618, just inside the pane.
    l.pc.graph.OutTextXY(323, 15 * k + 83, Cut(c.Batch[static_cast<std::size_t>(line)], 37));
  }
}
}  // namespace

// Leaves the scroll bar and arrows from x = 620 on untouched.
void PaintBatchText(Launcher& l) {
  DrawBox(l, {320, 80, 619, 399}, 54, "", false);
  BatchLines(l);
}

void PaintMainScreen(Launcher& l) {
  const Catalogue& c = l.catalogue;
  auto& g = l.pc.graph;

  DrawBox(l, {40, 0, 619, 19}, 323, "Lumiroad 10.2 - " + c.MapTitle, true);
  DrawBox(l, kPauseButton);
  DrawBox(l, kSaverButton);
  DrawBox(l, kQuitButton);
  const int shadow[4] = {100, 110, 120, 130};
  // Each pass lies one pixel further right and down. The last, at (46, 4) in entry 130, falls
  // exactly on the start of the pressed title caption, so the earlier three remain as its shadow.
  for (int i = 0; i < 4; ++i) {
    g.SetColor(shadow[i]);
    g.OutTextXY(43 + i, 1 + i, "Lumiroad 10.2");
  }

  DrawBox(l, kFileMenuTitle);
  DrawBox(l, kGamesMenuTitle);
  DrawBox(l, kProgramsMenuTitle);
  DrawBox(l, kCollectionMenuTitle);

  DrawBox(l, kStartButton);
  DrawBox(l, kCdRomButton);
  DrawBox(l, {113, 460, 122, 479}, 60, "", true);
  DrawBox(l, kLogInspectorButton);
  DrawBox(l, {348, 460, 361, 479}, 60, "", true);
  DrawBox(l, kCommanderButton);
  DrawBox(l, {555, 460, 565, 479}, 60, "", true);
  // Shade -10 makes the face entry 50 - 10 = 40, the same entry MouseCall fills with when it wipes
  // the clock digits; the two must change together.
  DrawBox(l, {566, 460, 639, 479}, -10, "", false);

  DrawBox(l, kListUp);
  PaintListScrollBar(l, false);
  DrawBox(l, kListDown);
  PaintEntryList(l);

  for (int tab = 1; tab <= 3; ++tab) DrawBox(l, kTabs[tab - 1], c.DetailTab == tab);
  DrawBox(l, kNewMapButton);
  DrawBox(l, {587, 40, 606, 59}, 60, "", true);
  DrawBox(l, kRatingLabel);
  DrawBox(l, kMediumLabel);
  DrawBox(l, kKindLabel);
  DrawBox(l, kSystemLabel);
  PaintDetailPane(l);
  PaintFieldBoxes(l);

  // The next MouseCall draws every clock field into the fresh clock box.
  l.clock = {100, 100, 100};
}

// The Show at the end of the scope is itself a MouseCall, so the clock is filled in as soon as the
// painting is done.
void RepaintMainScreen(Launcher& l) {
  PointerHidden hidden(l);
  PaintMainScreen(l);
}

// SelectedRow counts rows on the screen, not entries of the map.
void PaintEntryList(Launcher& l) {
  for (int r = 1; r <= kListRows; ++r) PaintListRow(l, r, r == l.catalogue.SelectedRow);
}

// A DetailTab outside 1 to 3 draws nothing and leaves the pane as it was.
void PaintDetailPane(Launcher& l) {
  switch (l.catalogue.DetailTab) {
    case 1:
      PaintDescription(l);
      break;
    case 2:
      DrawBox(l, {320, 80, 619, 399}, 54, "", false);
      DrawBox(l, kBatchUp);
      PaintBatchScrollBar(l, false);
      DrawBox(l, kBatchDown);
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
  DrawBox(l, kNameField.Showing(c.RowNames[c.SelectedRow]));
  DrawBox(l, ValueBox(kRatingLabel).Showing(c.Bewertung));
  DrawBox(l, ValueBox(kMediumLabel).Showing(c.Medium));
  DrawBox(l, ValueBox(kKindLabel).Showing(c.Art));
  DrawBox(l, ValueBox(kSystemLabel).Showing(c.System));
}

}  // namespace lumiroad

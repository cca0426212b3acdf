// The main screen painter: every box of the 640×480 main screen, from the catalogue.
#pragma once

#include <cstdint>

namespace lumiroad {

struct Launcher;
struct Catalogue;

// The caller hides the pointer before and shows it after.
void PaintMainScreen(Launcher& l);
// PaintMainScreen with the pointer hidden around it.
void RepaintMainScreen(Launcher& l);
void PaintEntryList(Launcher& l);
void PaintDetailPane(Launcher& l);
void PaintFieldBoxes(Launcher& l);

// Pieces the list and pane reactions redraw on their own (the caller hides the pointer).
// List row r (1..21), selected or not, with the shade rule of the list.
void PaintListRow(Launcher& l, int row, bool selected);
// The list track and its thumb; the thumb pressed while it is dragged.
void PaintListScrollBar(Launcher& l, bool thumbPressed);
// The batch track and its thumb.
void PaintBatchScrollBar(Launcher& l, bool thumbPressed);
// The batch text pane with its 21 visible lines from BatchTop, raised.
void PaintBatchText(Launcher& l);

// The shade of list row r: 51 + r, 21 more when selected, 10 more when the name ends in the byte 0xFF.
std::int32_t ListRowShade(const Catalogue& c, int row, bool selected);
// The list thumb's rows: top TopEntry + 59, bottom 440 − BlockCount + TopEntry (a signed 16-bit value;
// above the top once the map has more than 380 entries).
struct ThumbSpan {
  std::int16_t top, bottom;
};
ThumbSpan ListThumbSpan(const Catalogue& c);
ThumbSpan BatchThumbSpan(const Catalogue& c);

}  // namespace lumiroad

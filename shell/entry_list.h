// The entry list and the detail panes: how they react to the mouse. Row selection, list and batch paging,
// thumb hover and drag, tab switching, and the press on a pane that opens the editor of the line under
// the pointer. The painting itself is the main screen painter's.
#pragma once

namespace lumiroad {

struct Launcher;

// Hide the pointer, draw one list row or the current tab, show the pointer. A pressed tab also paints
// its pane.
void DrawRow(Launcher& l, int row, bool selected);
void DrawTab(Launcher& l, bool pressed);

// Twenty entries up or down (one row of the old page stays visible), then the list, the pane and the
// fields are read and painted again. Callers test TopEntry > 1, or TopEntry < BlockCount − 1.
void ListPageUp(Launcher& l);
void ListPageDown(Launcher& l);

// The main loop's region actions, each testing its own condition and area.
void ListUpArrow(Launcher& l);    // the list's up arrow
void ListThumb(Launcher& l);      // hover and drag of the list thumb
void ListDownArrow(Launcher& l);  // the list's down arrow
void ListRows(Launcher& l);       // a click on a row selects it, or opens the entry menu on the selected row
void TabButtons(Launcher& l);     // the three tabs
void DescriptionPane(Launcher& l);
void BatchUpArrow(Launcher& l);
void BatchDownArrow(Launcher& l);
void BatchThumb(Launcher& l);
void BatchPane(Launcher& l);

}  // namespace lumiroad

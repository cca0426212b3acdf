// The mechanics shared by the modal windows (the universal dialog and the file finder): the room check,
// dimming the screen behind a window, keeping the screen under it in a scratch file, the frame with its
// window-menu button "-", close button "x" and title bar, moving by the title bar, and the drop-down of
// "-" with "Zentrieren" and "Schließen".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "graphics/screen_rect.h"
#include "platform/heap.h"

namespace lumiroad {

struct Launcher;

// The saved pixels of a covered screen area, for the moment of a transfer (or while a window holds its
// background in memory). They are taken from the program's heap; should the heap not give them after
// the room check passed, they come from host memory instead, so that a covered area is never lost.
class SavedArea {
 public:
  static SavedArea Take(pc::Heap& heap, std::size_t size);
  static SavedArea FromBlock(pc::HeapBlock block);
  std::uint8_t* data() { return block_ ? block_->data() : spare_.data(); }
  std::size_t size() const { return block_ ? block_->size() : spare_.size(); }
  bool empty() const { return size() == 0; }
  void Release();

 private:
  std::optional<pc::HeapBlock> block_;
  std::vector<std::uint8_t> spare_;
};

// The states of a window's loop (anything else is running).
inline constexpr std::int16_t kWindowCancelled = 10;
inline constexpr std::int16_t kWindowConfirmed = 11;
inline constexpr std::int16_t kWindowCentre = 23;
inline constexpr std::int16_t kWindowClose = 24;

// One open window. After a move X1 may be negative and X2, Y2 beyond 639 and 479; Y1 is never below 0.
struct DialogWindow {
  std::int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  std::uint16_t backgroundSize = 0;  // ImageSize of the rectangle clipped to the screen
  SavedArea background;              // only while transferring, or while held in memory
  bool heldInMemory = false;         // the background file could not be written
  std::int16_t state = 0;

  Rect Area() const { return {X1, Y1, X2, Y2}; }
  void SetArea(const Rect& r) {
    X1 = static_cast<std::int16_t>(r.x1);
    Y1 = static_cast<std::int16_t>(r.y1);
    X2 = static_cast<std::int16_t>(r.x2);
    Y2 = static_cast<std::int16_t>(r.y2);
  }
};

// False when the image of the rectangle is above 65300 bytes, 0, or larger than the largest free heap
// block. A window that fails it does not open; the caller rings the bell.
bool WindowRoomCheck(Launcher& l, const Rect& area);
// The bell: BEL on the standard output.
void RingBell(Launcher& l);

// PaletteDimLevel up or down by 7 in single steps, the scheme applied and 6 ms waited after each.
void DimUp(Launcher& l);
void DimDown(Launcher& l);

// Keep the screen under the window (clipped to the screen) in `file`, or in memory when the file cannot
// be written; put it back at (max(X1, 0), Y1).
void SaveBackground(Launcher& l, DialogWindow& w, std::string_view file);
void RestoreBackground(Launcher& l, DialogWindow& w, std::string_view file);

// Puts the window at `to`: the screen under it back at its old place, the screen under the new one kept.
// The caller draws the window there.
void PlaceWindow(Launcher& l, DialogWindow& w, std::string_view file, const Rect& to);

// Black double outline, "-", "x" and the title bar.
void DrawWindowFrame(Launcher& l, const DialogWindow& w, std::string_view title);

// One step of a window's loop for the title bar X1+22..X2−22 × Y1+2..Y1+21: lit while the pointer rests
// on it; a press drags the window, saves the background at the new place and calls `redraw`.
void TitleBarStep(Launcher& l, DialogWindow& w, std::string_view title, std::string_view file,
                  const std::function<void()>& redraw);

// Follows the mouse with a 2-pixel outline in colour 15 until the button is released; erases the window
// at its old place (its background back) and sets the new rectangle.
void DragWindow(Launcher& l, DialogWindow& w, std::string_view file);

enum class WindowMenuChoice { None, Centre, Close };
// The drop-down of "-", for a pointer resting on it. Centre runs `centre` (pointer hidden); Close sets
// the window's state to cancelled. Too close to a screen edge or without room: the bell, None.
WindowMenuChoice WindowMenu(Launcher& l, DialogWindow& w, const std::function<void()>& centre);

}  // namespace lumiroad

/*
 * Lets the user walk through drives and directories in a modal window and returns the path of the
 * chosen program file, or an empty string after cancelling. FindFile opens the window and repeats
 * LoopPass until the window's state is confirmed or cancelled. Browsing really changes the DOS
 * current directory: a step changes it, Scan copies the new situation into the Finder, and
 * DrawFinder shows it. FindFile therefore remembers the start directory and goes back there at the
 * end. Drawing and pointer tests share the same rectangle functions, which follow the window when
 * it moves.
 */
#include "finder/find_file.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "dialogs/dialog.h"
#include "dialogs/window.h"
#include "graphics/box.h"
#include "graphics/mouse_call.h"
#include "graphics/screen_rect.h"
#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

constexpr std::string_view kTitle = "Eine Datei suchen";

// The home rectangle, used at opening and by "Zentrieren"; the window's size never changes.
constexpr Rect kHome{180, 148, 180 + 280, 148 + 203};

constexpr int kFileTopLast = 245;
constexpr int kDirectoryTopByButtons = 59;
constexpr int kDirectoryTopByThumb = 60;
// Used in both directions: ListThumb divides the top row by it to place the thumb, and ThumbStep
// multiplies mouse pixels by it to get rows.
constexpr int kFileRowsPerPixel = 5;
constexpr int kDirectoryRowsPerPixel = 2;

// One list of the finder: where its parts lie (relative to the window) and how it scrolls.
struct ListGeometry {
  int rowX1, rowX2;  // the five rows
  int barX1, barX2;  // up button, track, thumb and down button
  int thumbHeight;   // thumb y from +82 + t to +82 + t + thumbHeight, t = top div rowsPerPixel
  int rowsPerPixel;
  int buttonsLast;  // the last top the buttons reach
  int thumbLast;    // the last top the thumb reaches
};

constexpr ListGeometry kFileList{22, 126, 2, 21, 10, kFileRowsPerPixel, kFileTopLast, kFileTopLast};
constexpr ListGeometry kDirectoryList{
    154, 258, 259, 278, 29, kDirectoryRowsPerPixel, kDirectoryTopByButtons, kDirectoryTopByThumb};

// The state of one open finder. currentDirectory is a copy taken by the last Scan, and both tops
// are slot numbers counted from 1.
struct Finder {
  DialogWindow w;
  std::string startDirectory;
  std::string currentDirectory;
  std::string backgroundFile;
  FinderLists lists;
  std::uint8_t directoryTop = 1;
  std::uint8_t fileTop = 1;
  std::string selected;
};

int ShadeD(Launcher& l) { return Dim(l); }
int ShadeF(Launcher& l) { return Dim(l) + 60; }

// A box of the layout at window-relative coordinates.
Rect At(const Finder& f, int x1, int y1, int x2, int y2) {
  return {f.w.X1 + x1, f.w.Y1 + y1, f.w.X1 + x2, f.w.Y1 + y2};
}

// --- the layout

Rect PreviousDrive(const Finder& f) { return At(f, 2, 22, 21, 41); }
Rect DriveButton(const Finder& f) { return At(f, 22, 22, 45, 41); }
Rect NextDrive(const Finder& f) { return At(f, 46, 22, 65, 41); }
Rect BlankField(const Finder& f) { return At(f, 66, 22, 278, 41); }
Rect FileHeader(const Finder& f) { return At(f, 2, 42, 126, 61); }
Rect Separator(const Finder& f) { return At(f, 127, 42, 153, 161); }
Rect DirectoryHeader(const Finder& f) { return At(f, 154, 42, 278, 61); }
Rect PathRow(const Finder& f) { return At(f, 2, 162, 278, 181); }
Rect SelectionLabel(const Finder& f) { return At(f, 2, 182, 72, 202); }
Rect Selection(const Finder& f) { return At(f, 73, 182, 177, 202); }
Rect OkButton(const Finder& f) { return At(f, 178, 182, 278, 202); }
Rect MenuButton(const Finder& f) { return {f.w.X1 + 2, f.w.Y1 + 2, f.w.X1 + 21, f.w.Y1 + 21}; }
Rect CloseButton(const Finder& f) { return {f.w.X2 - 21, f.w.Y1 + 2, f.w.X2 - 2, f.w.Y1 + 21}; }

Rect ListUp(const Finder& f, const ListGeometry& g) { return At(f, g.barX1, 62, g.barX2, 81); }
Rect ListTrack(const Finder& f, const ListGeometry& g) { return At(f, g.barX1, 82, g.barX2, 141); }
Rect ListDown(const Finder& f, const ListGeometry& g) { return At(f, g.barX1, 142, g.barX2, 161); }
Rect ListRow(const Finder& f, const ListGeometry& g, int k) {
  return At(f, g.rowX1, 62 + 20 * k, g.rowX2, 81 + 20 * k);
}
Rect ListThumb(const Finder& f, const ListGeometry& g, int top) {
  // The last tops just fit the track, which ends at +141: file top 245 gives t = 49 and 82 + 49 +
  // 10 = 141, directory top 60 gives t = 30 and 82 + 30 + 29 = 141. Changing a height or a last
  // top means checking this sum.
  const int t = top / g.rowsPerPixel;
  return At(f, g.barX1, 82 + t, g.barX2, 82 + t + g.thumbHeight);
}

// Lists are told apart by address, so kFileList must be passed by reference; a copy of it would be
// taken for the directory list.
bool IsFileList(const ListGeometry& g) { return &g == &kFileList; }
std::uint8_t& TopOf(Finder& f, const ListGeometry& g) { return IsFileList(g) ? f.fileTop : f.directoryTop; }
// The name in slot `slot` (counted from 1) of a list.
const std::string& SlotOf(const Finder& f, const ListGeometry& g, int slot) {
  // Slot 0 would wrap round to a huge index. Scan, ThumbStep and ScrollButtons keep the tops at 1
  // or more, and five rows from file top 245 reach slot 249.
  return IsFileList(g) ? f.lists.files[static_cast<std::size_t>(slot - 1)]
                       : f.lists.directories[static_cast<std::size_t>(slot - 1)];
}

// --- drawing (the caller hides the pointer)

// The five rows, the track and the thumb of a list.
void DrawListBody(Launcher& l, Finder& f, const ListGeometry& g) {
  const int top = TopOf(f, g);
  for (int k = 0; k < 5; ++k) DrawBox(l, ListRow(f, g, k), ShadeD(l), SlotOf(f, g, top + k), false);
  // The track is painted before the thumb because it also wipes the thumb's previous position.
  DrawBox(l, ListTrack(f, g), ShadeF(l), "", true);
  DrawBox(l, ListThumb(f, g, top), ShadeD(l), "", false);
}

void DrawList(Launcher& l, Finder& f, const ListGeometry& g) {
  DrawBox(l, ListUp(f, g), ShadeD(l), kArrowUp, false);
  DrawListBody(l, f, g);
  DrawBox(l, ListDown(f, g), ShadeD(l), kArrowDown, false);
}

void RedrawList(Launcher& l, Finder& f, const ListGeometry& g) {
  PointerHidden hidden(l);
  DrawListBody(l, f, g);
}

void RedrawSelection(Launcher& l, Finder& f) {
  PointerHidden hidden(l);
  DrawBox(l, Selection(f), ShadeF(l), f.selected, false);
}

std::string DriveCaption(const Finder& f) {
  return f.currentDirectory.empty() ? std::string(":") : std::string{f.currentDirectory[0], ':'};
}

void DrawFinder(Launcher& l, Finder& f) {
  PointerHidden hidden(l);
  DrawWindowFrame(l, f.w, kTitle);
  DrawBox(l, PreviousDrive(f), ShadeD(l), kArrowUp, false);
  DrawBox(l, DriveButton(f), ShadeD(l), DriveCaption(f), false);
  DrawBox(l, NextDrive(f), ShadeD(l), kArrowDown, false);
  DrawBox(l, BlankField(f), ShadeF(l), "", true);
  DrawBox(l, FileHeader(f), ShadeF(l), "Dateien", false);
  DrawList(l, f, kFileList);
  DrawBox(l, Separator(f), ShadeF(l), "", true);
  DrawBox(l, DirectoryHeader(f), ShadeF(l), "Verzeichnisse", false);
  DrawList(l, f, kDirectoryList);
  DrawBox(l, SelectionLabel(f), ShadeD(l), "Auswahl:", false);
  DrawBox(l, OkButton(f), ShadeD(l), "OK", false);
  DrawBox(l, Selection(f), ShadeF(l), f.selected, false);
  DrawBox(l, PathRow(f), ShadeF(l), "", true);
  auto& g = l.pc.graph;
  g.SetColor(Dim(l) + 89);
  g.MoveTo(f.w.X1 + 8, f.w.Y1 + 166);
  // The path is written one character at a time, and characters that would pass the window's right
  // edge are dropped. At 8 pixels each from X1 + 8, the 280-pixel width takes 34 characters, so a
  // longer path loses its end.
  for (char c : f.currentDirectory)
    if (g.GetX() + 8 <= f.w.X2) g.OutText(std::string_view(&c, 1));
}

// --- the steps of the loop

// Changes into a directory of the list. One that the current path already passes through (a loop in
// a damaged image makes a directory its own descendant) is entered where the path first has it, so
// that the path never holds a directory twice.
void EnterDirectory(pc::Dos& dos, const std::string& name) {
  const std::string current = dos.CurrentDirectory();
  // The root and ".." lead upwards and cannot lengthen the path, so they skip the search for a
  // loop.
  const bool down = name != "\\" && name != "..";
  const auto id = down ? dos.DirectoryIdentity(name) : std::nullopt;
  if (id) {
    // For C:\A\B this becomes C:\, C:\A and C:\A\B. If the chosen name has the identity of C:\A,
    // the finder changes to C:\A instead of going deeper.
    std::vector<std::string> path = {
        current.substr(0, 3)};  // the root, the directories below, the current one
    for (std::size_t i = 3; i < current.size(); ++i)
      if (current[i] == '\\') path.push_back(current.substr(0, i));
    if (current.size() > 3) path.push_back(current);
    for (const std::string& ancestor : path)
      if (dos.DirectoryIdentity(ancestor) == id) {
        dos.ChangeDirectory(ancestor);
        return;
      }
  }
  dos.ChangeDirectory(name);
}

// Must follow a successful change of drive or directory, or the lists and the path shown no longer
// match DOS. It selects the first file, which is an empty name when there is none, and leaves
// drawing to the caller.
void Scan(Launcher& l, Finder& f) {
  ScanCurrentDirectory(l.pc.dos, f.lists);
  f.fileTop = 1;
  f.directoryTop = 1;
  f.selected = f.lists.files[0];
  f.currentDirectory = l.pc.dos.CurrentDirectory();
}

void DriveArrow(Launcher& l, Finder& f, int d) {
  if (f.currentDirectory.empty()) return;
  const char letter = f.currentDirectory[0];
  if ((d < 0 && letter == 'A') || (d > 0 && letter == 'Z')) return;
  auto& dos = l.pc.dos;
  // Only the neighbouring letter is tried. If D: cannot be entered from C:, the finder changes
  // back to C: and keeps its lists, so nothing needs redrawing.
  if (!dos.ChangeDirectory(std::string{static_cast<char>(letter + d), ':'})) {
    dos.ChangeDirectory(std::string{letter, ':'});
    return;
  }
  Scan(l, f);
  DrawFinder(l, f);
}

void DriveDialog(Launcher& l, Finder& f) {
  // Over the finder's window, which keeps its own background in the dialog's usual file.
  const auto drive = AskText(l, "Laufwerk ändern"_cp, "Geben Sie den Laufwerksbuchstaben ein:", "",
                             DlgOkCancel, {}, DialogSlot::Nested);
  // Only the first character counts, so "D" and "D:" mean the same; the test for empty text
  // protects that access. When the drive cannot be entered, the old lists stay.
  if (drive && !drive->empty()) {
    if (l.pc.dos.ChangeDirectory(std::string{(*drive)[0], ':'})) Scan(l, f);
  }
  DrawFinder(l, f);
}

// Dragging a list's thumb: `last` is the highest top it reaches.
void ThumbStep(Launcher& l, Finder& f, const ListGeometry& g, int last) {
  std::uint8_t& top = TopOf(f, g);
  const Rect thumb = ListThumb(f, g, top);
  if (!PointerIn(l, thumb)) return;
  auto& keyboard = l.pc.keyboard;
  auto draw = [&](const Rect& r, bool pressed) { DrawBox(l, r, ShadeD(l), "", pressed); };
  if (l.mouse.buttons == 0) {
    LightWhileHovered(l, thumb, ShadeD(l));
    return;
  }
  int remembered = l.mouse.y;
  MouseCall(l, MouseService::Hide);
  draw(thumb, true);
  MouseCall(l, MouseService::Show);
  // A key press ends the drag as well; the key is left for the next LoopPass, which drops it.
  while (l.mouse.buttons != 0 && !keyboard.KeyPressed()) {
    MouseCall(l, MouseService::Poll);
    if (l.mouse.y != remembered && top >= 1 && top <= last) {
      // Three pixels down in the file list move top from 1 to 16. The sum stays an int until it is
      // clamped, because 245 + 5 * 10 = 295 would not fit the std::uint8_t.
      const int moved = top + g.rowsPerPixel * (l.mouse.y - remembered);
      top = static_cast<std::uint8_t>(std::clamp(moved, 1, last));
      MouseCall(l, MouseService::Hide);
      DrawListBody(l, f, g);
      draw(ListThumb(f, g, top), true);
      MouseCall(l, MouseService::Show);
      remembered = l.mouse.y;
    }
  }
  PointerHidden hidden(l);
  draw(ListThumb(f, g, top), false);
}

void ScrollButtons(Launcher& l, Finder& f, const ListGeometry& g) {
  std::uint8_t& top = TopOf(f, g);
  if (ButtonClicked(l, ListUp(f, g), ShadeD(l), kArrowUp)) {
    if (top > 1) top = static_cast<std::uint8_t>(std::max(top - 5, 1));
    RedrawList(l, f, g);
  }
  if (ButtonClicked(l, ListDown(f, g), ShadeD(l), kArrowDown)) {
    // A click moves a full page of five rows, cut at the end: file top 243 goes to 245, directory
    // top 56 to 59. The thumb can bring the directory list to 60, where this button changes
    // nothing.
    if (top < g.buttonsLast) top = static_cast<std::uint8_t>(std::min(top + 5, g.buttonsLast));
    RedrawList(l, f, g);
  }
}

void Centre(Launcher& l, Finder& f) {
  PlaceWindow(l, f.w, f.backgroundFile, kHome);
  DrawFinder(l, f);
}

void LoopPass(Launcher& l, Finder& f) {
  auto& keyboard = l.pc.keyboard;
  MouseCall(l, MouseService::Poll);
  // The finder has no keyboard control: keys are taken and dropped.
  if (keyboard.KeyPressed()) keyboard.ReadKey();
  ScreenSaverButtonStep(l);
  TitleBarStep(l, f.w, kTitle, f.backgroundFile, [&] { DrawFinder(l, f); });

  if (ButtonClicked(l, PreviousDrive(f), ShadeD(l), kArrowUp)) DriveArrow(l, f, -1);
  if (ButtonClicked(l, DriveButton(f), ShadeD(l), DriveCaption(f))) DriveDialog(l, f);
  if (ButtonClicked(l, NextDrive(f), ShadeD(l), kArrowDown)) DriveArrow(l, f, +1);
  ButtonClicked(l, FileHeader(f), ShadeF(l), "Dateien");
  ButtonClicked(l, DirectoryHeader(f), ShadeF(l), "Verzeichnisse");

  ScrollButtons(l, f, kFileList);
  ThumbStep(l, f, kFileList, kFileList.thumbLast);
  for (int k = 0; k < 5; ++k) {
    const std::string name = SlotOf(f, kFileList, f.fileTop + k);
    if (ButtonClicked(l, ListRow(f, kFileList, k), ShadeD(l), name)) {
      // A click on a blank row is accepted here and empties the selection.
      f.selected = name;
      RedrawSelection(l, f);
    }
  }

  ScrollButtons(l, f, kDirectoryList);
  ThumbStep(l, f, kDirectoryList, kDirectoryList.thumbLast);
  for (int k = 0; k < 5; ++k) {
    const std::string name = SlotOf(f, kDirectoryList, f.directoryTop + k);
    // Blank rows react to the press but lead nowhere. After a change of directory the remaining
    // rows of this pass already use the new lists, since Scan has set directoryTop to 1 and each
    // name is fetched afresh.
    if (ButtonClicked(l, ListRow(f, kDirectoryList, k), ShadeD(l), name) && !name.empty()) {
      EnterDirectory(l.pc.dos, name);  // a directory that cannot be entered leaves the finder where it is
      Scan(l, f);
      DrawFinder(l, f);
    }
  }

  ButtonClicked(l, SelectionLabel(f), ShadeD(l), "Auswahl:");
  ButtonClicked(l, Selection(f), ShadeF(l), f.selected);
  if (ButtonClicked(l, OkButton(f), ShadeD(l), "OK")) f.w.state = kWindowConfirmed;
  // The menu opens when the pointer merely rests on the button. The close button's rectangle is
  // worked out afterwards because "Zentrieren" may have moved the window.
  if (PointerIn(l, MenuButton(f))) WindowMenu(l, f.w, [&] { Centre(l, f); });
  const Rect close = CloseButton(f);
  if (ButtonClicked(l, close, ShadeD(l), "x")) f.w.state = kWindowCancelled;
}

}  // namespace

void ScanCurrentDirectory(pc::Dos& dos, FinderLists& lists) {
  // Both lists are emptied first, so slots beyond the names found stay blank and no name of the
  // previous directory survives.
  lists.directories.fill({});
  lists.files.fill({});
  std::size_t n = 0;
  pc::SearchRec rec;
  for (bool found = dos.FindFirst("*.*", pc::kAttrDirectory, rec); found; found = dos.FindNext(rec)) {
    const std::string& name = rec.entry.name;
    // A DOS search with the directory attribute also returns ordinary files, so the attributes of
    // each entry are checked again.
    const auto attributes = dos.GetAttributes(name);
    if (!attributes || (*attributes & pc::kAttrDirectory) == 0 || name.empty()) continue;
    if (n == lists.directories.size()) break;
    // The entry "." would lead nowhere, so its slot offers the root instead, which EnterDirectory
    // passes on as "\".
    lists.directories[n++] = name == "." ? "\\" : name;
  }
  n = 0;
  // Files are grouped by extension in this order, not sorted by name; when the array fills up,
  // later matches are left out.
  for (const char* pattern : {"*.EXE", "*.COM", "*.BAT"}) {
    for (bool found = dos.FindFirst(pattern, pc::kAttrArchive, rec); found && n < lists.files.size();
         found = dos.FindNext(rec))
      lists.files[n++] = rec.entry.name;
  }
}

std::string FinderResult(std::string_view currentDirectory, std::string_view selected) {
  std::string result(currentDirectory);
  if (result.empty() || result.back() != '\\') result += '\\';
  result += selected;
  if (result.size() > 255) result.resize(255);
  return result;
}

std::string FindFile(Launcher& l) {
  auto& dos = l.pc.dos;
  Finder f;
  f.startDirectory = dos.CurrentDirectory();
  // Built from the start directory, so the same file is found again after the user has changed
  // drive or directory.
  f.backgroundFile = f.startDirectory + "\\TEMPORY\\SEARCH.TMP";
  f.w.SetArea(kHome);
  // Checked before dimming and saving, so a refusal has nothing to undo.
  if (!WindowRoomCheck(l, kHome)) {
    RingBell(l);
    return {};
  }
  DimUp(l);
  // The pointer is hidden before the save; otherwise its image would become part of the
  // background.
  MouseCall(l, MouseService::Hide);
  SaveBackground(l, f.w, f.backgroundFile);
  MouseCall(l, MouseService::Show);
  Scan(l, f);
  DrawFinder(l, f);

  f.w.state = 0;
  while (f.w.state != kWindowConfirmed && f.w.state != kWindowCancelled) LoopPass(l, f);

  std::string result;
  if (f.w.state == kWindowConfirmed) result = FinderResult(f.currentDirectory, f.selected);
  MouseCall(l, MouseService::Hide);
  RestoreBackground(l, f.w, f.backgroundFile);
  MouseCall(l, MouseService::Show);
  // Back to the start directory: its drive, that drive's root, then its path.
  dos.ChangeDirectory(f.startDirectory.substr(0, 2));
  dos.ChangeDirectory("\\");
  dos.ChangeDirectory(f.startDirectory.substr(2));
  DimDown(l);
  return result;
}

}  // namespace lumiroad

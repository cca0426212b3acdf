/*
 * Changes one field or line of the selected entry: the confirmed text goes into the catalogue in
 * memory, then the map is streamed from its working copy into a new file. The six field editors
 * share EditField and differ in their FieldEditor record, while the description and batch editors
 * take their line from the pointer and write the whole section out of the catalogue.
 * RewriteSelected calls each change function with the input at the entry's name line and
 * afterwards copies whatever is left unread, so the function must consume exactly the lines it
 * replaces.
 */
#include "catalogue/editors.h"

#include <string>

#include "catalogue/map_block.h"
#include "catalogue/map_file.h"
#include "dialogs/dialog.h"
#include "graphics/main_screen.h"
#include "graphics/mouse_call.h"
#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

constexpr DialogKind kInputKind{DlgOkCancel, true, false};
constexpr DialogKind kSearchInputKind{DlgOkCancel, true, true};

std::string PadTo(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

struct FieldEditor {
  std::string_view title, line1, line2;
  DialogKind kind;
  std::size_t width;
  BlockLine line;
  // Returns a reference into the catalogue, so the same string presets the dialog and takes the
  // answer.
  std::string& (*field)(Catalogue&);
};

void RepaintDetail(Launcher& l) {
  PointerHidden hidden(l);
  PaintDetailPane(l);
}

void EditField(Launcher& l, const FieldEditor& e) {
  // An empty row has no entry in the file to edit: writing fields there would leave lines without a
  // block of their own.
  if (SelectedRowIsEmpty(l)) return;
  std::string& value = e.field(l.catalogue);
  DialogAnswer answer = RunDialog(l, {e.title, e.line1, e.line2, e.kind, value});
  if (!answer.confirmed) return;
  // Stored before the rewrite because RewriteField gets a view of this same string; the reload,
  // which refills it from the file, comes only after the line is written.
  value = Cut(answer.text, e.width);
  if (RewriteField(l, LinesAhead(e.line), value)) RepaintMainScreen(l);
}

// The pointer inside a pane of lines 15 pixels high from y 82 to 396; the line's index from 0.
bool PaneLine(const Launcher& l, int xRight, int& index) {
  int x = l.mouse.x, y = l.mouse.y;
  if (x < 322 || x > xRight || y < 82 || y > 396) return false;
  // Gives 0 to 20: y 82 is 0, y 97 is 1, and y 396 is 314 / 15 = 20.
  index = (y - 82) / 15;
  return true;
}

}  // namespace

bool RewriteField(Launcher& l, int linesAhead, std::string_view value) {
  return RewriteSelected(l, [&](MapFiles& f) {
    // For the rating, linesAhead is 4: four lines are copied, the old fifth is skipped and value
    // takes its place.
    for (int i = 0; i < linesAhead; ++i) CopyLine(f);
    SkipLine(f);
    PutLine(f, value);
  });
}

bool RewriteDescription(Launcher& l, int line) {
  const Catalogue& c = l.catalogue;
  return RewriteSelected(l, [&](MapFiles& f) {
    for (int i = 0; i < kHeadLines; ++i) CopyLine(f);  // the fields and the description header
    for (int i = 1; i <= kDescriptionLines; ++i)
      if (i <= line || !c.Beschreibung[i].empty()) PutLine(f, c.Beschreibung[i]);
    while (!f.MapIn->Eof())
      if (f.MapIn->ReadLine() == kBatchHeader) break;
    PutLine(f, kBatchHeader);
  });
}

bool RewriteBatch(Launcher& l) {
  const Catalogue& c = l.catalogue;
  return RewriteSelected(l, [&](MapFiles& f) {
    while (!f.MapIn->Eof()) {
      std::string line = f.MapIn->ReadLine();
      PutLine(f, line);
      if (line == kBatchHeader) break;
    }
    for (int i = 1; i <= kBatchLines; ++i)
      if (!c.Batch[i].empty()) PutLine(f, c.Batch[i]);
    // Takes the old batch lines together with their separator, hence the new separator written
    // next.
    SkipBlock(f);
    PutLine(f, kSeparator);
  });
}

void EditName(Launcher& l) {
  EditField(l, {"Den Namen des Programmes ändern"_cp, "Geben Sie den Namen ein:", "", kInputKind, kNameWidth,
                BlockLine::Name, [](Catalogue& c) -> std::string& { return c.RowNames[c.SelectedRow]; }});
}

void EditMedium(Launcher& l) {
  EditField(l, {"Das Medium ändern"_cp, "Geben Sie den Mediumname", "des Programmes ein:", kInputKind,
                kFieldWidth, BlockLine::Medium, [](Catalogue& c) -> std::string& { return c.Medium; }});
}

void EditArt(Launcher& l) {
  EditField(l, {"Die Art ändern"_cp, "Geben Sie die Art des", "Programmes ein:", kInputKind, kFieldWidth,
                BlockLine::Art, [](Catalogue& c) -> std::string& { return c.Art; }});
}

void EditSystem(Launcher& l) {
  EditField(l, {"Das System ändern"_cp, "Geben Sie das Betriebssystem", "des Programmes ein:", kInputKind,
                kFieldWidth, BlockLine::System, [](Catalogue& c) -> std::string& { return c.System; }});
}

void EditBewertung(Launcher& l) {
  EditField(
      l, {"Die Bewertung ändern"_cp, "Geben Sie die Bewertung in", "Sternen (max. 5) ein:", kInputKind,
          kBewertungWidth, BlockLine::Bewertung, [](Catalogue& c) -> std::string& { return c.Bewertung; }});
}

void EditPruefdatei(Launcher& l) {
  static const std::string line1 = PadTo("Geben Sie die Prüfungsdatei mit vollem Pfad an:"_cp, 78);
  EditField(l, {"Die Prüfungsdatei ändern"_cp, line1, "", kSearchInputKind, kPruefdateiWidth,
                BlockLine::Pruefdatei, [](Catalogue& c) -> std::string& { return c.Pruefdatei; }});
}

void EditDescriptionLine(Launcher& l) {
  int index = 0;
  // Off the pane, or on an empty row whose entry does not exist: no line is edited.
  if (!PaneLine(l, 637, index) || SelectedRowIsEmpty(l)) {
    RepaintDetail(l);
    return;
  }
  int line = index + 1;
  Catalogue& c = l.catalogue;
  std::string title = "Die Beschreibung Zeile #" + std::to_string(line) + std::string(" ändern"_cp);
  auto text =
      AskText(l, title, PadTo("Geben Sie die Beschreibung ein:", 40), "", DlgOkCancel, c.Beschreibung[line]);
  if (!text) {
    RepaintDetail(l);
    return;
  }
  c.Beschreibung[line] = Cut(*text, kDescriptionWidth);
  if (RewriteDescription(l, line)) RepaintMainScreen(l);
}

void EditBatchLine(Launcher& l) {
  int index = 0;
  Catalogue& c = l.catalogue;
  bool onPane = PaneLine(l, 617, index);
  int line = c.BatchTop + index;
  if (!onPane || line < 1 || line > kBatchLines || SelectedRowIsEmpty(l)) {
    RepaintDetail(l);
    return;
  }
  std::string title = "Den Batch-Eintrag Zeile #" + std::to_string(line) + std::string(" ändern"_cp);
  auto text = AskText(l, title, PadTo("Geben Sie den Befehl ein:", 78), "", DlgOkCancel, c.Batch[line]);
  if (!text) {
    RepaintDetail(l);
    return;
  }
  c.Batch[line] = Cut(*text, kBatchWidth);
  if (RewriteBatch(l)) RepaintMainScreen(l);
}

}  // namespace lumiroad

#include "catalogue/map_file.h"

#include <algorithm>

#include "catalogue/changer.h"
#include "dialogs/dialog.h"
#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

void ShowLoadError(Launcher& l) {
  ShowDialog(l, "MAP-Fehlermeldung", "Die MAP-Datei " + l.catalogue.MapName + " konnte",
             "nicht geladen werden!", DlgOk);
}

void ShowCreateError(Launcher& l) {
  ShowDialog(l, "Fehlermeldung", "Die MAP-Datei konnte nicht angelegt werden.", "", DlgOk);
}

// A map name is a bare file name: one with a drive or directory part would reach files outside MAPS\.
bool IsBareName(std::string_view name) { return name.find_first_of("\\/:") == std::string_view::npos; }

// Reads lines until one equals the separator (consumed too) or the file ends.
void SkipBlockOf(pc::TextFile& in) { in.SkipPast(kSeparator); }

// The number of blocks ahead of the selected entry, as the reader and the rewrite skip them.
int BlocksAheadOfSelected(const Catalogue& c) {
  return std::max(0, c.TopEntry - 1) + std::max(0, c.SelectedRow - 1);
}

// Reads the selected entry in full from its name line on. Its lines past the end of the file read as
// empty.
void ReadSelectedEntry(pc::TextFile& in, Catalogue& c) {
  std::string* const fields[kFieldLines] = {
      &c.RowNames[c.SelectedRow], &c.Medium, &c.Art, &c.System, &c.Bewertung, &c.Pruefdatei};
  for (std::string* field : fields) field->clear();
  for (auto& line : c.Beschreibung) line.clear();
  c.BatchTop = 1;
  for (auto& line : c.Batch) line.clear();
  for (EntryReading entry; !entry.Done() && !in.Eof();) {
    const std::string line = in.ReadLine();
    const EntryReading::Line taken = entry.Take(line);
    if (taken.width == 0) continue;
    if (taken.kind == BlockLine::Description)
      c.Beschreibung[taken.number] = Cut(line, taken.width);
    else if (taken.kind == BlockLine::Batch)
      c.Batch[taken.number] = Cut(line, taken.width);
    else
      *fields[LinesAhead(taken.kind)] = Cut(line, taken.width);
  }
}

}  // namespace

std::string MapPath(const Launcher& l) { return "MAPS\\" + l.catalogue.MapName + ".MAP"; }
std::string WorkingCopyPath(const Launcher& l) { return "TEMPORY\\" + l.catalogue.MapName + ".TMP"; }

bool OpenMapForReading(Launcher& l, MapFiles& f) {
  f.MapIn.reset();
  if (IsBareName(l.catalogue.MapName)) {
    f.MapIn.emplace(l.pc.dos, MapPath(l));
    if (f.MapIn->Reset()) return true;
    f.MapIn.reset();
  }
  ShowLoadError(l);
  return false;
}

void LoadCatalogue(Launcher& l) {
  Catalogue& c = l.catalogue;
  // No map open: nothing to read and nothing to report.
  if (c.MapName.empty()) return;
  if (c.SelectedRow < 1 || c.SelectedRow > kListRows) c.SelectedRow = 1;

  MapFiles f;
  if (!OpenMapForReading(l, f)) return;
  c.BlockCount = CountBlocks(*f.MapIn);
  f.MapIn->Close();

  if (!OpenMapForReading(l, f)) return;
  pc::TextFile& in = *f.MapIn;
  c.MapTitle = in.ReadLine(kMapTitleWidth);
  in.SkipLine();
  for (auto& name : c.RowNames) name.clear();
  // A list position past the end (a damaged LUMIROAD.INI) stops skipping where the map ends.
  for (int i = 1; i < c.TopEntry && !in.Eof(); ++i) SkipBlockOf(in);

  for (int row = 1; row < c.SelectedRow; ++row) {
    c.RowNames[row] = in.ReadLine(kNameWidth);
    SkipBlockOf(in);
  }

  ReadSelectedEntry(in, c);

  for (int row = c.SelectedRow + 1; row <= kListRows; ++row) {
    c.RowNames[row] = in.ReadLine(kNameWidth);
    SkipBlockOf(in);
  }
  in.Close();
}

void ResetMapView(Launcher& l, std::string_view name) {
  Catalogue& c = l.catalogue;
  c.MapName = Cut(name, kMapNameWidth);
  c.MapTitle.clear();
  c.BlockCount = 1;
  for (auto& row : c.RowNames) row.clear();
  c.DetailTab = 1;
  c.System.clear();
  c.Art.clear();
  c.Medium.clear();
  c.Bewertung.clear();
  c.Pruefdatei.clear();
  // The old map's lines would otherwise stay on the panes of a map that cannot be read.
  for (auto& line : c.Beschreibung) line.clear();
  for (auto& line : c.Batch) line.clear();
  c.BatchTop = 1;
  InsertDiscOfMap(l);
}

void LoadMap(Launcher& l, std::string_view name) {
  ResetMapView(l, name);
  l.catalogue.SelectedRow = 1;
  l.catalogue.TopEntry = 1;
  LoadCatalogue(l);
}

bool OpenMapForRewrite(Launcher& l, MapFiles& f) {
  if (!OpenMapForReading(l, f)) return false;

  // The working copy is complete only when its Close commits it; a copy that lost lines must never
  // become the source of the new map.
  {
    pc::TextFile copy(l.pc.dos, WorkingCopyPath(l));
    if (!copy.Rewrite()) {
      ShowCreateError(l);
      f.MapIn.reset();
      return false;
    }
    f.MapIn->CopyLinesTo(copy, kSeparator, false);
    f.MapIn->Close();
    f.MapIn.reset();
    if (!copy.Close()) {
      ShowCreateError(l);
      return false;
    }
  }

  f.MapIn.emplace(l.pc.dos, WorkingCopyPath(l));
  if (!f.MapIn->Reset()) {
    f.MapIn.reset();
    ShowCreateError(l);
    return false;
  }
  f.MapOut.emplace(l.pc.dos, MapPath(l));
  if (!f.MapOut->Rewrite()) {
    f.MapOut.reset();
    f.MapIn.reset();
    ShowCreateError(l);
    return false;
  }
  f.separatorLast = false;
  return true;
}

bool CloseRewrite(Launcher& l, MapFiles& f) {
  if (f.MapIn) f.MapIn->Close();
  f.MapIn.reset();
  bool committed = f.MapOut && f.MapOut->Close();
  f.MapOut.reset();
  if (!committed) ShowCreateError(l);
  return committed;
}

void PutLine(MapFiles& f, std::string_view line) {
  f.MapOut->WriteLine(line);
  f.separatorLast = line == kSeparator;
}

void CopyLine(MapFiles& f) { PutLine(f, f.MapIn->ReadLine()); }

namespace {

// Copies lines, up to and including the next separator when `toSeparator`, else to the end.
void CopyLines(MapFiles& f, bool toSeparator) {
  pc::TextFile::Copied copied = f.MapIn->CopyLinesTo(*f.MapOut, kSeparator, toSeparator);
  if (copied.lines > 0) f.separatorLast = copied.lastWasMarker;
}

}  // namespace

void CopyBlock(MapFiles& f) { CopyLines(f, true); }

void CopyToSelected(const Launcher& l, MapFiles& f) {
  CopyLine(f);
  // A map cut short after its title still gets its separator, so that entries written after it form
  // blocks of their own.
  if (f.MapIn->Eof())
    PutLine(f, kSeparator);
  else
    CopyLine(f);
  for (int i = BlocksAheadOfSelected(l.catalogue); i > 0 && !f.MapIn->Eof(); --i) CopyBlock(f);
}

void SkipLine(MapFiles& f) { f.MapIn->SkipLine(); }
void SkipBlock(MapFiles& f) { SkipBlockOf(*f.MapIn); }

void CopyRest(MapFiles& f) { CopyLines(f, false); }

bool SelectedRowIsEmpty(const Launcher& l) {
  if (l.catalogue.SelectedRow < 1 || l.catalogue.SelectedRow > kListRows) return true;
  return BlocksAheadOfSelected(l.catalogue) + 1 > l.catalogue.BlockCount - 1;
}

bool RewriteSelected(Launcher& l, const std::function<void(MapFiles&)>& change) {
  MapFiles f;
  if (!OpenMapForRewrite(l, f)) return false;
  CopyToSelected(l, f);
  change(f);
  CopyRest(f);
  if (!CloseRewrite(l, f)) return false;
  LoadCatalogue(l);
  return true;
}

bool InsertTemplateEntry(Launcher& l) {
  return RewriteSelected(l, [&](MapFiles& f) {
    // On an empty row the template goes after the last entry; a last block cut short before its
    // separator is closed first, so that it stays a block of its own.
    if (f.MapIn->Eof() && !f.separatorLast) PutLine(f, kSeparator);
    for (const std::string& line :
         BlockLines({"@Name", "@Medium", "@Art", "@System", "@Bewertung", "@Prüfdatei"_cp}, {}, {}))
      PutLine(f, line);
  });
}

bool RemoveSelectedEntry(Launcher& l) {
  if (SelectedRowIsEmpty(l)) return false;
  return RewriteSelected(l, [&](MapFiles& f) { SkipBlock(f); });
}

}  // namespace lumiroad

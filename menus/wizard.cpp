#include "menus/wizard.h"

#include "catalogue/entry_lines.h"
#include "catalogue/map_file.h"
#include "dialogs/dialog.h"
#include "graphics/main_screen.h"
#include "graphics/mouse_call.h"
#include "menus/wizard_steps.h"
#include "platform/cp437.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

std::string MapPath(std::string_view name) { return "MAPS\\" + std::string(name) + ".MAP"; }

void CannotCreate(Launcher& l, const std::string& name) {
  ShowDialog(l, "Fehlermeldung", "Die Map-Datei " + name + " konnte", "nicht angelegt werden.", DlgOk);
}

// One of the six entry dialogs; the confirmed text cut to `width`, or nothing when cancelled.
bool AskField(Launcher& l, int step, std::string_view prompt, std::size_t width, std::string& field) {
  // Apart from the declaration: clang 14 crashes on one that initialises a std::string from a _cp literal.
  const std::string_view prefix = "Einen Eintrag neu hinzufügen "_cp;
  std::string title = std::string(prefix) + std::to_string(step) + "/6";
  auto text = AskText(l, title, prompt, "");
  if (!text) return false;
  field = Cut(*text, width);
  return true;
}

// A new file: its title line and the separator. False (after the message) when it cannot be made.
bool CreateMapFile(Launcher& l, const std::string& name) {
  pc::TextFile file(l.pc.dos, MapPath(name));
  if (!file.Rewrite()) {
    CannotCreate(l, name);
    return false;
  }
  // Esc leaves the description empty: the map is made either way.
  file.WriteLine(
      AskText(l, "eine MAP-Datei neu anlegen", "Geben Sie die Beschreibung der MAP-Datei ein:   ", "", DlgOk)
          .value_or(""));
  file.WriteLine(kSeparator);
  if (!file.Close()) {
    CannotCreate(l, name);
    return false;
  }
  return true;
}

}  // namespace

void ReopenMapKeepingPosition(Launcher& l, std::string_view name) {
  ResetMapView(l, name);
  LoadCatalogue(l);
  RepaintMainScreen(l);
}

void NewMapWizard(Launcher& l) {
  auto asked = AskText(l, "Eine Map-Datei neu erstellen", "Geben Sie den Namen (max. 8 Buchstaben)",
                       "dieser Map-Datei ein.");
  if (!asked) return;
  const std::string name = Cut(*asked, kMapNameWidth);

  {
    pc::TextFile probe(l.pc.dos, MapPath(name));
    if (probe.Reset()) {
      probe.Close();
      if (!ShowDialog(l, "Hinweis", "Diese Datei " + name + " existiert schon.",
                      "Wollen Sie einen Eintrag hinzufügen?"_cp, DlgYesNo))
        return;
    } else if (!CreateMapFile(l, name)) {
      return;
    }
  }

  ReopenMapKeepingPosition(l, name);

  NewEntry e;  // its description stays empty
  if (!AskField(l, 1, "Geben Sie den Namen des Programmes ein:", kNameWidth, e.name)) return;
  if (!AskField(l, 2, "Geben Sie das Medium des Programmes ein:", kFieldWidth, e.medium)) return;
  if (!AskField(l, 3, "Geben Sie die Art des Programmes ein:", kFieldWidth, e.art)) return;
  if (!AskField(l, 4, "Geben Sie das Betriebssystem des Programmes ein:", kFieldWidth, e.system)) return;
  if (!AskField(l, 5, "Geben Sie die Bewertung des Programmes ein:", kBewertungWidth, e.bewertung)) return;
  const std::string_view checkText = "Geben Sie die Prüfungsdatei mit vollem Pfad an:"_cp;
  const std::string checkPrompt = std::string(checkText) + std::string(31, ' ');
  if (!AskField(l, 6, checkPrompt, kPruefdateiWidth, e.pruefdatei)) return;

  ShowDialog(
      l, "Hinweis", "Die Beschreibung müssen Sie manuell eintragen, indem"_cp,
      std::string("Sie auf Bechreibung klicken und dann in das große Feld"_cp) + kCR + "nochmals klicken.",
      DlgOk);

  // The append is committed only by a successful close; a failed one leaves the file as it was.
  pc::TextFile file(l.pc.dos, MapPath(name));
  if (!file.Append()) {
    CannotCreate(l, name);
    return;
  }
  for (const std::string& line : EntryLines(e)) file.WriteLine(line);
  if (!file.Close()) {
    CannotCreate(l, name);
    return;
  }

  l.catalogue.TopEntry = l.catalogue.BlockCount;
  l.catalogue.SelectedRow = 1;
  ReopenMapKeepingPosition(l, name);
}

}  // namespace lumiroad

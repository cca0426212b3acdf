// lumiroad scan FOLDER --all: every disc image of a folder and its subfolders into a map of its own,
// named after its volume label, skipping the discs the index already knows.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>

#include "app/scan.h"
#include "app/scan_steps.h"
#include "catalogue/disc_index.h"
#include "platform/cp437.h"
#include "state/catalogue.h"

namespace app {

namespace fs = std::filesystem;

std::string MapNameFromLabel(const std::string& label, const std::set<std::string>& taken) {
  std::string base;
  for (unsigned char c : label) {
    const char u = static_cast<char>(std::toupper(c));
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-') base += u;
    if (base.size() == lumiroad::kMapNameWidth) break;
  }
  if (base.empty()) base = "DISC";
  if (!taken.count(base)) return base;
  // "~2" after the label's first characters: a digit alone would read as part of the label
  // (PCPL9607 is no PCPL9602).
  for (int n = 2;; ++n) {
    const std::string suffix = "~" + std::to_string(n);
    std::string name =
        base.substr(0, std::min(base.size(), lumiroad::kMapNameWidth - suffix.size())) + suffix;
    if (!taken.count(name)) return name;
  }
}

namespace {

std::string Utf8(const std::string& cp437) { return pc::Cp437ToUtf8(cp437); }

// A disc's label as the text of its title: underscores (which labels use for blanks) as blanks.
std::string LabelText(const pc::disc::DiscIdentity& disc, const fs::path& image) {
  std::string text = disc.label.empty() ? pc::Utf8ToCp437(image.stem().string()) : disc.label;
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

// The names of the maps of an installation (upper case, without extension).
std::set<std::string> MapNames(Installation& inst) {
  std::set<std::string> names;
  pc::SearchRec rec;
  for (bool found = inst.dos.FindFirst("C:\\MAPS\\*.MAP", pc::kAttrArchive, rec); found;
       found = inst.dos.FindNext(rec))
    names.insert(rec.entry.name.substr(0, rec.entry.name.rfind('.')));
  return names;
}

}  // namespace

int RunScanAll(const ScanOptions& o, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_directory(o.source, ec)) {
    err << "lumiroad scan: " << o.source << " is not a folder of disc images\n";
    return 2;
  }
  Installation inst;
  std::string error;
  if (!OpenInstallation(o.launcher, inst, error)) {
    err << "lumiroad scan: " << error << "\n";
    return 2;
  }
  lumiroad::DiscIndex index = inst.maps.empty() ? lumiroad::DiscIndex{} : lumiroad::ReadDiscIndex(inst.maps);
  std::set<std::string> taken = MapNames(inst);
  for (const auto& d : index.discs) taken.insert(d.map);
  const std::vector<fs::path> images = pc::disc::ListImages(o.source);

  std::set<std::string> seen;  // fingerprints met in this run
  std::vector<std::string> unreadable;
  std::size_t written = 0, skipped = 0;
  std::string firstWritten;  // the first map written, for the launcher's first screen
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < images.size(); ++i) {
    const fs::path& image = images[i];
    out << "[" << i + 1 << "/" << images.size() << "] " << image.string() << ": ";
    std::optional<pc::disc::DiscIdentity> disc;
    MediumScan scan;
    std::string name;
    if (!IdentifySource(image.string(), disc, error)) {
      out << "not catalogued\n";
      unreadable.push_back(error);
    } else if (const lumiroad::IndexedDisc* known = index.WithFingerprint(disc->fingerprint);
               !seen.insert(disc->fingerprint).second || (known && !o.force)) {
      out << "catalogued before" << (known ? " as MAPS\\" + Utf8(known->map) + ".MAP" : std::string())
          << "\n";
      ++skipped;
    } else {
      const std::string text = LabelText(*disc, image);
      const std::string mediumName = SafeMapLine(text, lumiroad::kFieldWidth);
      name = known ? known->map : MapNameFromLabel(disc->label.empty() ? text : disc->label, taken);
      if (!WalkMedium(image.string(), o.driveLetter, mediumName, scan, error)) {
        out << "not catalogued\n";
        unreadable.push_back(error);
      } else if (o.dryRun) {
        out << Counted(scan.entries.size(), "entry", "entries") << " for MAPS\\" << Utf8(name)
            << ".MAP (not written)\n";
        taken.insert(name);
      } else if (!WriteMap(inst, MapDosPath(name), MapLines(text, scan.entries, false), false, error) ||
                 !RecordDisc(inst, name, o.driveLetter, image.string(), *disc, mediumName, scan.entries,
                             false, error)) {
        out << "not catalogued\n";
        unreadable.push_back(error);
      } else {
        taken.insert(name);
        if (firstWritten.empty()) firstWritten = name;
        index = lumiroad::ReadDiscIndex(inst.maps);
        ++written;
        out << Counted(scan.entries.size(), "entry", "entries") << " into MAPS\\" << Utf8(name) << ".MAP";
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double left = spent / static_cast<double>(i + 1) * static_cast<double>(images.size() - i - 1);
        if (i + 1 < images.size()) out << " (about " << static_cast<long>(left + 0.5) << " s left)";
        out << "\n";
      }
    }
  }
  if (!firstWritten.empty()) ShowMapFirst(inst, firstWritten, out);
  out << Counted(images.size(), "image", "images") << ": " << written << " catalogued, " << skipped
      << " catalogued before, " << unreadable.size() << " not readable\n";
  for (const std::string& why : unreadable) err << "lumiroad scan: " << why << "\n";
  return unreadable.empty() ? 0 : 1;
}

}  // namespace app

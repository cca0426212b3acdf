// lumiroad scan FOLDER --all: every disc image of a folder and its subfolders into a map of its own,
// named after its volume label, skipping the discs the index already knows.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <future>
#include <iomanip>
#include <iostream>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>

#include "app/scan.h"
#include "app/scan_steps.h"
#include "catalogue/disc_index.h"
#include "platform/cp437.h"
#include "platform/durable_file.h"
#include "platform/text.h"
#include "state/catalogue.h"

namespace app {

namespace fs = std::filesystem;

std::string MapNameFromLabel(const std::string& label, const std::set<std::string>& taken) {
  std::string base;
  for (unsigned char c : label) {
    const char u = pc::text::UpperAscii(static_cast<char>(c));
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
  // A disc without a label is titled after its image file, without the extension.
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

// A map under a name no file of MAPS\ has, written straight to the host as the DOS file would be: its
// lines with CR LF, a hidden file synced and renamed to NAME.MAP, the folder synced. (The DOS drive
// looks a new name up among all the folder's names, which costs a shelf the square of its size.)
bool WriteNewMap(const fs::path& maps, const std::string& name, const std::vector<std::string>& lines,
                 std::string& error) {
  const fs::path target = maps / (name + ".MAP");
  const fs::path temp = maps / ("." + name + ".MAP-" + std::to_string(::getpid()) + ".tmp");
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  if (pc::ReplaceFile(target, temp, text)) return true;
  error = "cannot write " + Utf8(MapDosPath(name));
  return false;
}

// Removes the hidden files that a scan killed while it wrote a map or the index left in MAPS
// (".NAME.MAP-PID.tmp", ".discs-PID.tmp"), unless their process still runs.
void RemoveLeftovers(const fs::path& maps) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(maps, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 6 || name[0] != '.' || !name.ends_with(".tmp")) continue;
    const std::size_t dash = name.rfind('-');
    if (dash == std::string::npos) continue;
    const std::string stem = name.substr(1, dash - 1), pid = name.substr(dash + 1, name.size() - dash - 5);
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if ("." + stem != lumiroad::kDiscIndexFile && !stem.ends_with(".MAP")) continue;
    const long id = std::stol(pid);
    if (id == ::getpid() || ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM) continue;
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
}

// A disc identified and walked ahead of its turn.
struct Prepared {
  bool readable = false;
  bool walked = false;
  std::string error;
  std::optional<pc::disc::DiscIdentity> disc;
  std::string text, mediumName;
  MediumScan scan;
};

// The bytes of each image, a cue sheet's by the files it names: the estimate of the time left goes by
// the bytes still to be read.
std::vector<std::uintmax_t> ImageSizes(const std::vector<fs::path>& images) {
  std::vector<std::uintmax_t> sizes(images.size());
  std::error_code ec;
  for (std::size_t i = 0; i < images.size(); ++i) {
    sizes[i] = fs::file_size(images[i], ec);
    if (ec) sizes[i] = 0;
    if (pc::text::LowerAscii(images[i].extension().string()) == ".cue")
      if (auto files = pc::disc::CueSheetFiles(images[i]))
        for (const auto& f : *files)
          if (const std::uintmax_t size = fs::file_size(f.file, ec); !ec) sizes[i] += size;
  }
  return sizes;
}

// The next few discs identified and walked ahead, each on a thread of its own with a DOS of its own,
// taken in order. A disc in `known` (fingerprints) is identified only.
class DiscsAhead {
 public:
  DiscsAhead(const ScanOptions& o, const std::vector<fs::path>& images, std::set<std::string> known)
      : o_(o), images_(images), known_(std::move(known)) {}

  Prepared Next() {
    Launch();
    Prepared p = ahead_.front().get();
    ahead_.pop_front();
    Launch();
    return p;
  }

 private:
  static constexpr std::size_t kAhead = 4;

  void Launch() {
    while (launched_ < images_.size() && ahead_.size() < kAhead)
      ahead_.push_back(std::async(std::launch::async, [this, i = launched_++] { return Prepare(i); }));
  }
  Prepared Prepare(std::size_t i) const {
    Prepared p;
    const fs::path& image = images_[i];
    p.readable = IdentifySource(image.string(), p.disc, p.error);
    if (!p.readable || known_.count(p.disc->fingerprint)) return p;
    p.text = LabelText(*p.disc, image);
    p.mediumName = SafeMapLine(p.text, lumiroad::kFieldWidth);
    p.walked = WalkMedium(image.string(), o_.driveLetter, p.mediumName, p.scan, p.error);
    return p;
  }

  const ScanOptions& o_;
  const std::vector<fs::path>& images_;
  const std::set<std::string> known_;
  std::deque<std::future<Prepared>> ahead_;
  std::size_t launched_ = 0;
};

// " (about 4.2 s left)": two figures while under ten seconds are left.
std::string AboutLeft(double seconds) {
  std::ostringstream about;
  if (seconds < 0.995)
    about << std::fixed << std::setprecision(2) << seconds;
  else if (seconds < 9.95)
    about << std::fixed << std::setprecision(1) << seconds;
  else
    about << static_cast<long>(seconds + 0.5);
  return " (about " + about.str() + " s left)";
}

// A disc's map and its record in the index: the record begun before the map is written and ended after,
// so that a killed scan leaves it unfinished. A map the installation had is written through its DOS.
bool WriteDisc(Installation& inst, std::optional<lumiroad::DiscIndexAppender>& appender, bool hadMap,
               const lumiroad::IndexedDisc& record, const std::vector<std::string>& lines,
               std::string& error) {
  if (appender && !appender->Begin(record, error)) return false;
  const bool mapWritten = hadMap || inst.maps.empty()
                              ? WriteMap(inst, MapDosPath(record.map), lines, false, error)
                              : WriteNewMap(inst.maps, record.map, lines, error);
  return mapWritten && (!appender || appender->End(record, error));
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
  // The index is read once and kept up to date in memory; each disc's record is appended to the file,
  // begun before its map is written and ended after.
  lumiroad::DiscIndex index = inst.maps.empty() ? lumiroad::DiscIndex{} : lumiroad::ReadDiscIndex(inst.maps);
  std::optional<lumiroad::DiscIndexAppender> appender;
  if (!inst.maps.empty() && !o.dryRun) {
    RemoveLeftovers(inst.maps);
    appender.emplace(inst.maps, index);
  }
  const std::set<std::string> existing = MapNames(inst);
  std::set<std::string> taken = existing;
  for (const auto& d : index.discs) taken.insert(d.map);
  for (const auto& d : index.unfinished) taken.insert(d.map);
  const std::vector<fs::path> images = pc::disc::ListImages(o.source);
  const std::vector<std::uintmax_t> sizes = ImageSizes(images);
  std::uintmax_t bytesLeft = std::accumulate(sizes.begin(), sizes.end(), std::uintmax_t{0}), bytesDone = 0;

  // Discs are walked ahead; what is written and said happens here, disc by disc in order. A disc the
  // index knew when the scan began is not walked (unless --force).
  std::set<std::string> knownAtStart;
  if (!o.force)
    for (const auto& d : index.discs) knownAtStart.insert(d.fingerprint);
  DiscsAhead ahead(o, images, std::move(knownAtStart));

  std::set<std::string> seen;  // fingerprints met in this run
  std::vector<std::string> unreadable;
  std::size_t written = 0, skipped = 0;
  std::string firstWritten;  // the first map written, for the launcher's first screen
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < images.size(); ++i) {
    const fs::path& image = images[i];
    bytesLeft -= sizes[i];
    bytesDone += sizes[i];
    out << "[" << i + 1 << "/" << images.size() << "] " << image.string() << ": " << std::flush;
    Prepared p = ahead.Next();
    std::optional<pc::disc::DiscIdentity>& disc = p.disc;
    MediumScan& scan = p.scan;
    std::string name;
    if (!p.readable) {
      out << "not catalogued\n";
      unreadable.push_back(p.error);
      continue;
    }
    const lumiroad::IndexedDisc* known = index.WithFingerprint(disc->fingerprint);
    // A disc whose record a killed scan began has its map again, whole, under the name it was given.
    const lumiroad::IndexedDisc* unfinished = index.UnfinishedWithFingerprint(disc->fingerprint);
    if (!seen.insert(disc->fingerprint).second || (known && !o.force)) {
      out << "catalogued before" << (known ? " as MAPS\\" + Utf8(known->map) + ".MAP" : std::string())
          << "\n";
      ++skipped;
      continue;
    }
    const std::string& text = p.text;
    const std::string& mediumName = p.mediumName;
    name = known        ? known->map
           : unfinished ? unfinished->map
                        : MapNameFromLabel(disc->label.empty() ? text : disc->label, taken);
    if (!p.walked) {
      out << "not catalogued\n";
      unreadable.push_back(p.error);
      continue;
    }
    if (o.dryRun) {
      out << Counted(scan.entries.size(), "entry", "entries") << " for MAPS\\" << Utf8(name)
          << ".MAP (not written)\n";
      taken.insert(name);
      continue;
    }
    lumiroad::IndexedDisc record =
        DiscRecord(name, o.driveLetter, image.string(), *disc, mediumName, scan.entries);
    if (!WriteDisc(inst, appender, existing.count(name) > 0, record, MapLines(text, scan.entries, false),
                   error)) {
      out << "not catalogued\n";
      unreadable.push_back(error);
      continue;
    }
    taken.insert(name);
    if (firstWritten.empty()) firstWritten = name;
    index.Put(std::move(record));
    ++written;
    out << Counted(scan.entries.size(), "entry", "entries") << " into MAPS\\" << Utf8(name) << ".MAP";
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double left = bytesDone
                            ? spent / static_cast<double>(bytesDone) * static_cast<double>(bytesLeft)
                            : spent / static_cast<double>(i + 1) * static_cast<double>(images.size() - i - 1);
    out << (i + 1 < images.size() ? AboutLeft(left) : std::string()) << "\n";
  }
  if (appender && !appender->Close(error)) unreadable.push_back("the disc index: " + error);
  // Records replaced or left unfinished are dropped by writing the index whole, once.
  if (appender && index.waste > 0 && !lumiroad::WriteDiscIndex(inst.maps, index, error))
    unreadable.push_back("the disc index: " + error);
  if (!firstWritten.empty()) ShowMapFirst(inst, firstWritten, out);
  out << Counted(images.size(), "image", "images") << ": " << written << " catalogued, " << skipped
      << " catalogued before, " << unreadable.size() << " not readable\n";
  for (const std::string& why : unreadable) err << "lumiroad scan: " << why << "\n";
  return unreadable.empty() ? 0 : 1;
}

}  // namespace app

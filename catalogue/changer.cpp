#include "catalogue/changer.h"

#include <algorithm>

#include "catalogue/disc_index.h"
#include "platform/cp437.h"
#include "platform/disc_images.h"
#include "state/launcher.h"

namespace lumiroad {

namespace fs = std::filesystem;

namespace {

// The changer drive for a disc whose check files name `letter`: that drive when it is a changer, else
// the first changer. 0 when there is none.
char ChangerDrive(const pc::Dos& dos, char letter) {
  char first = 0;
  for (char d : dos.Drives())
    if (const pc::DriveMapping* m = dos.Drive(d); m && m->changer) {
      if (d == letter) return d;
      if (!first) first = d;
    }
  return first;
}

// Letter 0 matches no drive, so this asks for the first changer.
bool AnyChanger(const pc::Dos& dos) { return ChangerDrive(dos, 0) != 0; }

std::optional<fs::path> MapsDirectory(Launcher& l) { return l.pc.dos.HostPath("MAPS"); }

// Compares whole path components, so /cds2/a.iso is not inside /cds, as a plain string prefix
// would have it.
bool Inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
    if (p == path.end() || *f != *p) return false;
  return true;
}

// An image that cannot be identified counts as a different disc.
bool IsDisc(const fs::path& image, const IndexedDisc& disc) {
  auto id = pc::disc::IdentifyDisc(image);
  return id && id->fingerprint == disc.fingerprint;
}

// Where the disc lies in the changer's folder now: where it was scanned, else wherever an image with
// its fingerprint is.
std::optional<fs::path> Locate(const fs::path& folder, const IndexedDisc& disc) {
  std::error_code ec;
  fs::path scanned = fs::weakly_canonical(disc.image, ec);
  if (!ec && Inside(scanned, folder) && IsDisc(scanned, disc)) return scanned;
  for (const fs::path& image : pc::disc::ListImages(folder)) {
    if (image == scanned) continue;
    auto id = pc::disc::IdentifyDisc(image);
    if (id && id->fingerprint == disc.fingerprint) return image;
  }
  return std::nullopt;
}

bool Insert(Launcher& l, const IndexedDisc& disc) {
  auto& dos = l.pc.dos;
  const char letter = ChangerDrive(dos, disc.driveLetter);
  if (!letter) return false;
  const pc::DriveMapping* drive = dos.Drive(letter);
  // Already in the drive: it stays, with the drive's current directory.
  if (dos.HasMedium(letter) && IsDisc(drive->hostRoot, disc)) return true;
  auto image = Locate(drive->changerFolder, disc);
  return image && l.pc.cdrom.LoadDisc(letter, *image);
}

}  // namespace

void InsertDiscOfMap(Launcher& l) {
  if (!AnyChanger(l.pc.dos)) return;
  auto maps = MapsDirectory(l);
  if (!maps) return;
  // Only the open map's lines of the index are parsed.
  const std::string map = pc::dospath::Upper(l.catalogue.MapName);
  const DiscIndex index = ReadDiscIndexOfMap(*maps, map);
  if (const IndexedDisc* disc = index.OfMap(map)) Insert(l, *disc);
}

bool InsertDiscWithFile(Launcher& l, std::string_view checkFile, std::string_view medium) {
  if (!AnyChanger(l.pc.dos) || checkFile.size() < 3 || checkFile[1] != ':') return false;
  const std::string path = pc::dospath::Upper(checkFile.substr(2));
  auto maps = MapsDirectory(l);
  if (!maps) return false;
  // Only the records of the discs that hold the file are parsed.
  const DiscIndex index = ReadDiscIndexWithFile(*maps, path);
  std::vector<const IndexedDisc*> holders;
  const char letter = pc::dospath::Upper(checkFile.substr(0, 1))[0];
  for (const IndexedDisc& d : index.discs)
    if (d.driveLetter == letter &&
        std::find(d.checkFiles.begin(), d.checkFiles.end(), path) != d.checkFiles.end())
      holders.push_back(&d);
  const std::string map = pc::dospath::Upper(l.catalogue.MapName);
  auto rank = [&](const IndexedDisc* d) {
    if (d->map == map) return 0;
    if (Cut(pc::Utf8ToCp437(d->label), kFieldWidth) == medium) return 1;
    return 2;
  };
  std::stable_sort(holders.begin(), holders.end(),
                   [&](const IndexedDisc* a, const IndexedDisc* b) { return rank(a) < rank(b); });
  for (const IndexedDisc* d : holders)
    if (Insert(l, *d) && l.pc.dos.GetAttributes(checkFile)) return true;
  return false;
}

}  // namespace lumiroad

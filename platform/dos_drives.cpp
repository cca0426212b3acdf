// DOS drives and paths over host directories and disc images: mounting, the current directories,
// directory operations, attributes and the directory search (the open files are in dos_files.cpp).
//
// Every DOS path is resolved textually first ("." and ".." applied, each name checked as 8.3), then
// walked from the drive's root one directory listing of its volume at a time (dos_volume.h), so nothing
// a DOS path says can step outside the root. Writing happens only on host directories.
#include "platform/dos_drives.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/disc_images.h"
#include "platform/text.h"

namespace pc {

namespace {

// The longest path below a drive's root ("DIR\FILE.EXT") that DOSBox's DOS takes: fewer than 80
// characters after the drive, the leading '\' included.
constexpr std::size_t kMaxPathLength = 78;

// The length of a path below the root with those names, or of that path and one more name.
std::size_t PathLength(const std::vector<std::string>& parts, std::size_t more = 0) {
  std::size_t n = more + (parts.empty() || more == 0 ? 0 : 1);
  for (std::size_t i = 0; i < parts.size(); ++i) n += parts[i].size() + (i ? 1 : 0);
  return n;
}

using HostEntry = dosvolume::Entry;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrivePrefix(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]);
}

// Whether a path's last name is a device's: no directory or file of that name is made (DOS and DOSBox
// would open the device instead).
bool NamesDevice(const std::vector<std::string>& parts) {
  return !parts.empty() && dospath::IsReservedDeviceName(parts.back());
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Drives and path resolution

const Dos::Impl::Drive* Dos::Impl::Find(char letter) const {
  auto it = drives.find(text::UpperAscii(letter));
  return it == drives.end() ? nullptr : &it->second;
}

Dos::Impl::Drive* Dos::Impl::Find(char letter) {
  auto it = drives.find(text::UpperAscii(letter));
  return it == drives.end() ? nullptr : &it->second;
}

const Dos::Impl::Drive* Dos::Impl::Available(char letter) const {
  const Drive* d = Find(letter);
  return d && d->medium && d->disc ? d : nullptr;
}

std::optional<Dos::Impl::Parsed> Dos::Impl::Parse(std::string_view path) const {
  Parsed p;
  p.drive = current;
  if (HasDrivePrefix(path)) {
    p.drive = text::UpperAscii(path[0]);
    path.remove_prefix(2);
  }
  const Drive* d = Find(p.drive);
  if (!d) return std::nullopt;
  if (path.empty() || !IsSeparator(path[0])) p.parts = d->cwd;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!p.parts.empty()) p.parts.pop_back();
      continue;
    }
    std::string name = dospath::Upper(part);
    // "NAME." is NAME with an empty extension.
    if (name.size() > 1 && name.find('.') == name.size() - 1) name.pop_back();
    if (!dospath::IsValidName(name)) return std::nullopt;
    p.parts.push_back(std::move(name));
  }
  if (PathLength(p.parts) > kMaxPathLength) return std::nullopt;
  return p;
}

std::optional<Dos::Impl::Resolved> Dos::Impl::Resolve(const Parsed& p, bool allowMissing) const {
  const Drive* d = Available(p.drive);
  if (!d) return std::nullopt;
  Resolved r;
  r.drive = p.drive;
  r.parts = p.parts;
  fs::path host = d->root;
  for (std::size_t i = 0; i < p.parts.size(); ++i) {
    bool last = i + 1 == p.parts.size();
    std::optional<HostEntry> e = d->volume->Lookup(host, p.parts[i]);
    if (!e) {
      if (!last || !allowMissing) return std::nullopt;
      // A new name is made on the host as it is. One with a byte above 7Fh is refused: as UTF-8 it
      // would give DOSBox another name, and as it is no UTF-8 name.
      const std::string& hostName = p.parts[i];
      if (std::any_of(hostName.begin(), hostName.end(), [](char c) { return (c & 0x80) != 0; }))
        return std::nullopt;
      // Something DOS cannot see (a link leading out, a device) holds that host name: leave it alone.
      if (!d->volume->NameFree(host, hostName)) return std::nullopt;
      r.parentHost = host;
      r.host = host / hostName;
      return r;
    }
    if (!last && !e->isDir) return std::nullopt;
    r.parentHost = host;
    host /= e->hostName;
    if (last) r.entry = std::move(e);
  }
  if (p.parts.empty()) {
    HostEntry rootEntry;
    rootEntry.isDir = true;
    r.entry = rootEntry;
    r.parentHost = host;
  }
  r.host = host;
  return r;
}

std::optional<Dos::Impl::Resolved> Dos::Impl::Resolve(std::string_view path, bool allowMissing) const {
  auto p = Parse(path);
  if (!p) return std::nullopt;
  return Resolve(*p, allowMissing);
}

Dos::Dos() : impl_(std::make_unique<Impl>()) {}
Dos::~Dos() = default;

bool Dos::Mount(const DriveMapping& mapping, std::string* error) {
  auto fail = [error](std::string reason) {
    if (error) *error = std::move(reason);
    return false;
  };
  char letter = text::UpperAscii(mapping.letter);
  if (letter < 'A' || letter > 'Z') return fail("invalid drive letter");
  if (impl_->Find(letter)) return fail(std::string("drive ") + letter + ": is already mapped");
  Impl::Drive d;
  d.mapping = mapping;
  if (mapping.changer) {
    d.mapping.cdrom = true;
    std::error_code ec;
    d.mapping.changerFolder = fs::canonical(mapping.hostRoot, ec);
    if (ec || !fs::is_directory(d.mapping.changerFolder, ec))
      return fail("the changer's folder " + mapping.hostRoot.string() + " does not exist");
    // The first disc of the folder that can be read goes in; without one the drive stays empty.
    d.mapping.hostRoot = d.mapping.changerFolder;
    d.disc = false;
    disc::FindImage(d.mapping.changerFolder, [&](const fs::path& image) {
      if (!(d.volume = dosvolume::OpenImageVolume(image, nullptr))) return false;
      d.mapping.hostRoot = image;
      d.disc = true;
      return true;
    });
    if (!d.volume) d.volume = dosvolume::MakeHostVolume(d.mapping.changerFolder);
  } else {
    std::string why;
    d.volume = Impl::OpenVolume(mapping.hostRoot, &why);
    if (!d.volume) return fail(why);
  }
  d.mapping.letter = letter;
  d.root = d.volume->Root();
  bool first = impl_->drives.empty();
  impl_->drives.emplace(letter, std::move(d));
  if (first || (letter == 'C' && !impl_->currentChosen)) impl_->current = letter;
  return true;
}

bool Dos::HasDrive(char letter) const { return impl_->Find(letter) != nullptr; }

bool Dos::IsImageDrive(char letter) const {
  const Impl::Drive* d = impl_->Find(letter);
  return d && d->volume->IsImage();
}

const DriveMapping* Dos::Drive(char letter) const {
  const Impl::Drive* d = impl_->Find(letter);
  return d ? &d->mapping : nullptr;
}

std::vector<char> Dos::Drives() const {
  std::vector<char> letters;
  for (const auto& [letter, d] : impl_->drives) letters.push_back(letter);
  return letters;
}

void Dos::SetMediumPresent(char letter, bool present) {
  if (Impl::Drive* d = impl_->Find(letter)) d->medium = present;
}

bool Dos::HasMedium(char letter) const { return impl_->Available(letter) != nullptr; }

bool Dos::InsertDisc(char letter, const fs::path& image, std::string* error) {
  auto fail = [error](std::string reason) {
    if (error) *error = std::move(reason);
    return false;
  };
  Impl::Drive* d = impl_->Find(letter);
  if (!d || !d->mapping.changer) return fail(std::string("drive ") + letter + ": is no changer");
  std::error_code ec;
  fs::path disc = fs::canonical(image, ec);
  if (ec || !fs::is_regular_file(disc, ec)) return fail("no such disc image: " + image.string());
  auto from = d->mapping.changerFolder.begin();
  for (auto at = disc.begin(); from != d->mapping.changerFolder.end(); ++from, ++at)
    if (at == disc.end() || *at != *from) return fail("the disc lies outside the changer's folder");
  auto volume = dosvolume::OpenImageVolume(disc, error);
  if (!volume) return false;
  d->volume = std::move(volume);
  d->root = d->volume->Root();
  d->mapping.hostRoot = disc;
  d->cwd.clear();
  d->disc = true;
  d->medium = true;
  return true;
}

std::optional<fs::path> Dos::CueSheet(char letter) const {
  const Impl::Drive* d = impl_->Find(letter);
  if (!d || !d->disc || !d->volume->IsImage()) return std::nullopt;
  return disc::CueSheetOf(d->mapping.hostRoot);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> Dos::DirectoryIdentity(std::string_view path) const {
  auto r = impl_->Resolve(path, false);
  if (!r || !r->entry->isDir) return std::nullopt;
  const Impl::Drive& d = impl_->DriveOf(*r);
  if (d.volume->IsImage())
    return std::make_pair(std::uint64_t{0},
                          std::uint64_t{r->IsRoot() ? d.volume->RootExtent() : r->entry->extent});
  struct stat st;
  if (::stat(r->host.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
}

char Dos::CurrentDrive() const { return impl_->current; }

std::string Dos::CurrentDirectory() const { return CurrentDirectory(impl_->current); }

std::string Dos::CurrentDirectory(char drive) const {
  drive = text::UpperAscii(drive);
  const Impl::Drive* d = impl_->Find(drive);
  return Impl::Format(drive, d ? d->cwd : std::vector<std::string>{});
}

bool Dos::ChangeDirectory(std::string_view path) {
  if (path.empty()) return false;
  if (path.size() == 2 && HasDrivePrefix(path)) {
    char letter = text::UpperAscii(path[0]);
    if (!impl_->Available(letter)) return false;
    impl_->current = letter;
    impl_->currentChosen = true;
    return true;
  }
  auto p = impl_->Parse(path);
  if (!p) return false;
  // ChDir ".." from a root is an error, even though ".." inside a longer path stops at the root.
  std::string_view rest = HasDrivePrefix(path) ? path.substr(2) : path;
  if (rest == ".." && impl_->Find(p->drive)->cwd.empty()) return false;
  auto r = impl_->Resolve(*p, false);
  if (!r || !r->entry->isDir) return false;
  impl_->Find(r->drive)->cwd = r->parts;
  return true;
}

bool Dos::MakeDirectory(std::string_view path) {
  auto r = impl_->Resolve(path, true);
  if (!r || r->entry || NamesDevice(r->parts)) return false;
  if (!Impl::DirectoryWritable(impl_->DriveOf(*r), r->parentHost)) return false;
  return ::mkdir(r->host.c_str(), 0777) == 0;
}

bool Dos::RemoveDirectory(std::string_view path) {
  auto r = impl_->Resolve(path, false);
  if (!r || r->IsRoot() || !r->entry->isDir) return false;
  const Impl::Drive& d = impl_->DriveOf(*r);
  // DOS refuses to remove the current directory (or one it lies in).
  if (d.cwd.size() >= r->parts.size() && std::equal(r->parts.begin(), r->parts.end(), d.cwd.begin()))
    return false;
  if (!Impl::DirectoryWritable(d, r->parentHost)) return false;
  return ::rmdir(r->host.c_str()) == 0;
}

std::optional<std::uint8_t> Dos::GetAttributes(std::string_view path) const {
  auto r = impl_->Resolve(path, false);
  if (!r) return std::nullopt;
  return Impl::Attributes(impl_->DriveOf(*r), *r->entry);
}

bool Dos::Erase(std::string_view path) {
  auto r = impl_->Resolve(path, false);
  if (!r || r->entry->isDir || impl_->FileReadOnly(*r)) return false;
  if (!Impl::DirectoryWritable(impl_->DriveOf(*r), r->parentHost)) return false;
  return ::unlink(r->host.c_str()) == 0;
}

bool Dos::Rename(std::string_view from, std::string_view to) {
  auto source = impl_->Resolve(from, false);
  auto target = impl_->Resolve(to, true);
  if (!source || !target || source->IsRoot() || target->entry || source->drive != target->drive) return false;
  if (NamesDevice(target->parts)) return false;
  if (!source->entry->isDir && impl_->FileReadOnly(*source)) return false;
  const Impl::Drive& d = impl_->DriveOf(*source);
  // A directory cannot move below itself.
  if (target->parts.size() > source->parts.size() &&
      std::equal(source->parts.begin(), source->parts.end(), target->parts.begin()))
    return false;
  if (!Impl::DirectoryWritable(d, source->parentHost) || !Impl::DirectoryWritable(d, target->parentHost))
    return false;
  if (::renameat2(AT_FDCWD, source->host.c_str(), AT_FDCWD, target->host.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // A file system without the no-replace rename: the target was checked to be free just above.
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat st;
  return ::lstat(target->host.c_str(), &st) != 0 && ::rename(source->host.c_str(), target->host.c_str()) == 0;
}

bool Dos::FindFirst(std::string_view pattern, std::uint8_t attributes, SearchRec& rec) const {
  rec = SearchRec{};
  std::size_t split = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (IsSeparator(pattern[i])) split = i + 1;
  if (split == 0 && HasDrivePrefix(pattern)) split = 2;
  std::string wildcard = dospath::Upper(pattern.substr(split));
  if (wildcard.empty()) return false;
  auto r = impl_->Resolve(pattern.substr(0, split), false);
  if (!r || !r->entry->isDir || PathLength(r->parts, wildcard.size()) > kMaxPathLength) return false;
  const Impl::Drive& d = impl_->DriveOf(*r);
  bool withDirs = (attributes & kAttrDirectory) != 0;

  if (withDirs && !r->IsRoot()) {
    for (const char* name : {".", ".."})
      if (dospath::Matches(wildcard, name)) rec.pending.push_back(DirEntry{name, kAttrDirectory, 0});
  }
  std::vector<HostEntry> entries = d.volume->List(r->host);
  std::sort(entries.begin(), entries.end(),
            [](const HostEntry& a, const HostEntry& b) { return a.dosName < b.dosName; });
  for (const HostEntry& e : entries) {
    if (e.isDir && !withDirs) continue;
    if (!dospath::Matches(wildcard, e.dosName) || PathLength(r->parts, e.dosName.size()) > kMaxPathLength)
      continue;
    std::uint32_t size = static_cast<std::uint32_t>(std::min<std::uint64_t>(e.size, UINT32_MAX));
    rec.pending.push_back(DirEntry{e.dosName, Impl::Attributes(d, e), size});
  }
  return FindNext(rec);
}

bool Dos::FindNext(SearchRec& rec) const {
  if (rec.next >= rec.pending.size()) return false;
  rec.entry = rec.pending[rec.next++];
  return true;
}

std::optional<fs::path> Dos::HostPath(std::string_view path) const {
  auto r = impl_->Resolve(path, true);
  // A file inside a disc image has no host path of its own.
  if (!r || impl_->DriveOf(*r).volume->IsImage()) return std::nullopt;
  return r->host;
}

std::optional<std::string> Dos::FullPath(std::string_view path) const {
  auto p = impl_->Parse(path);
  if (!p) return std::nullopt;
  return Impl::Format(p->drive, p->parts);
}

}  // namespace pc

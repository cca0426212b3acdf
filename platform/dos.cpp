// DOS drives, directories and files over host directories and disc images.
//
// Every DOS path is resolved textually first ("." and ".." applied, each name checked as 8.3), then
// walked from the drive's root one directory listing of its volume at a time (dos_volume.h), so nothing
// a DOS path says can step outside the root. Writing happens only on host directories.
#include "platform/dos.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/disc_images.h"
#include "platform/dos_volume.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;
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

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool HasDrivePrefix(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

ssize_t ReadSome(int fd, void* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

void SyncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::atomic<unsigned> tempCounter{0};

// The first CR or LF in [p, end), or end.
const char* FindLineBreak(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Drives and path resolution

struct Dos::Impl {
  struct Drive {
    DriveMapping mapping;
    std::shared_ptr<dosvolume::Volume> volume;
    fs::path root;                 // the volume's root (a canonical host path for a host directory)
    std::vector<std::string> cwd;  // DOS names below the root
    bool medium = true;
    bool disc = true;  // false for a changer without a disc
  };

  // The volume of a drive's host directory or disc image.
  static std::shared_ptr<dosvolume::Volume> OpenVolume(const fs::path& hostRoot, std::string* error) {
    std::error_code ec;
    fs::path root = fs::canonical(hostRoot, ec);
    if (!ec && fs::is_directory(root, ec)) return dosvolume::MakeHostVolume(root);
    if (!ec && fs::is_regular_file(root, ec)) return dosvolume::OpenImageVolume(root, error);
    if (error) *error = "host directory " + hostRoot.string() + " does not exist";
    return nullptr;
  }

  // A DOS path with "." and ".." applied; every name a valid upper-case 8.3 name.
  struct Parsed {
    char drive = 'C';
    std::vector<std::string> parts;
  };

  // A parsed path found on the host. `entry` is empty when the last name does not exist (then `host` is
  // the host path it would be created at).
  struct Resolved {
    char drive = 'C';
    std::vector<std::string> parts;
    fs::path host;
    fs::path parentHost;
    std::optional<HostEntry> entry;
    bool IsRoot() const { return parts.empty(); }
  };

  std::map<char, Drive> drives;
  fs::path scratchHost;
  fs::file_time_type switchedOn = fs::file_time_type::clock::now();
  char current = 'C';
  bool currentChosen = false;

  const Drive* Find(char letter) const {
    auto it = drives.find(UpperLetter(letter));
    return it == drives.end() ? nullptr : &it->second;
  }
  Drive* Find(char letter) {
    auto it = drives.find(UpperLetter(letter));
    return it == drives.end() ? nullptr : &it->second;
  }
  const Drive* Available(char letter) const {
    const Drive* d = Find(letter);
    return d && d->medium && d->disc ? d : nullptr;
  }

  std::optional<Parsed> Parse(std::string_view path) const {
    Parsed p;
    p.drive = current;
    if (HasDrivePrefix(path)) {
      p.drive = UpperLetter(path[0]);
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

  std::optional<Resolved> Resolve(const Parsed& p, bool allowMissing) const {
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

  std::optional<Resolved> Resolve(std::string_view path, bool allowMissing) const {
    auto p = Parse(path);
    if (!p) return std::nullopt;
    return Resolve(*p, allowMissing);
  }

  const Drive& DriveOf(const Resolved& r) const { return *Find(r.drive); }

  static bool DriveReadOnly(const Drive& d) {
    return d.mapping.readOnly || d.mapping.cdrom || d.volume->IsImage();
  }

  bool FileReadOnly(const Resolved& r) const {
    return DriveReadOnly(DriveOf(r)) || (r.entry && (r.entry->mode & 0222) == 0);
  }

  // Whether files may be created, erased or renamed in the host directory `dir` of the drive.
  static bool DirectoryWritable(const Drive& d, const fs::path& dir) {
    if (DriveReadOnly(d)) return false;
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0222) != 0;
  }

  static std::uint8_t Attributes(const Drive& d, const HostEntry& e) {
    if (e.isDir) return kAttrDirectory;
    std::uint8_t a = kAttrArchive;
    if (DriveReadOnly(d) || (e.mode & 0222) == 0) a |= kAttrReadOnly;
    return a;
  }

  static std::string Format(char drive, const std::vector<std::string>& parts) {
    std::string s{drive, ':', '\\'};
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i) s += '\\';
      s += parts[i];
    }
    return s;
  }
};

Dos::Dos() : impl_(std::make_unique<Impl>()) {}
Dos::~Dos() = default;

bool Dos::Mount(const DriveMapping& mapping, std::string* error) {
  auto fail = [error](std::string reason) {
    if (error) *error = std::move(reason);
    return false;
  };
  char letter = UpperLetter(mapping.letter);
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
    for (const fs::path& image : disc::ListImages(d.mapping.changerFolder)) {
      if ((d.volume = dosvolume::OpenImageVolume(image, nullptr))) {
        d.mapping.hostRoot = image;
        d.disc = true;
        break;
      }
    }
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
  drive = UpperLetter(drive);
  const Impl::Drive* d = impl_->Find(drive);
  return Impl::Format(drive, d ? d->cwd : std::vector<std::string>{});
}

bool Dos::ChangeDirectory(std::string_view path) {
  if (path.empty()) return false;
  if (path.size() == 2 && HasDrivePrefix(path)) {
    char letter = UpperLetter(path[0]);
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
  if (!r || r->entry) return false;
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

// ---------------------------------------------------------------------------------------------------
// Open files

// An open file. Readers read through a buffer, from the host or from a disc image; Create and Append
// write to a hidden host file beside the target (buffered) that Close renames over it; ReadWrite writes
// in place.
struct Dos::OpenFile::State {
  Dos* dos = nullptr;
  std::string dosPath;
  Access access = Access::Read;
  int fd = -1;
  // A file inside a disc image: its volume, its entry and how far it has been read.
  std::shared_ptr<const dosvolume::Volume> image;
  HostEntry imageFile;
  std::uint64_t imageOffset = 0;
  fs::path target;
  fs::path temp;
  bool failed = false;
  bool durable = true;  // a commit syncs file and directory to the disk
  std::vector<char> in;
  std::size_t inBegin = 0;
  std::size_t inEnd = 0;
  std::size_t textEnd = 0;
  bool textEndKnown = false;
  std::string out;

  ~State() {
    // Dropped without Close: a writer's changes are abandoned.
    if (fd >= 0) ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
  }

  bool Committing() const { return access == Access::Create || access == Access::Append; }
  bool IsOpen() const { return fd >= 0 || image != nullptr; }

  // Bytes from the file itself, past the buffer.
  ssize_t RawRead(void* data, std::size_t size) {
    if (!image) return ReadSome(fd, data, size);
    std::size_t n = image->ReadFile(imageFile, imageOffset, data, size);
    imageOffset += n;
    return static_cast<ssize_t>(n);
  }
  bool Writable() const { return access != Access::Read; }

  bool Allowed(std::string_view operation) const {
    return !dos->faultHook || dos->faultHook(operation, dosPath);
  }

  // Keeps the unread bytes, moved to the front of the buffer, and reads more after them; false when
  // nothing more came (the end of the file, or a buffer full of unread bytes).
  bool Refill() {
    if (in.empty()) in.resize(kBufferSize);
    if (inBegin > 0) {
      std::memmove(in.data(), in.data() + inBegin, inEnd - inBegin);
      inEnd -= inBegin;
      inBegin = 0;
    }
    textEndKnown = false;
    if (inEnd == in.size()) return false;
    ssize_t n = RawRead(in.data() + inEnd, in.size() - inEnd);
    if (n <= 0) return false;
    inEnd += static_cast<std::size_t>(n);
    return true;
  }
  bool Fill() { return inBegin == inEnd && Refill(); }

  // The next byte without taking it, or -1 at the end.
  int Peek() {
    if (!IsOpen() || Committing()) return -1;
    if (inBegin == inEnd && !Fill()) return -1;
    return static_cast<unsigned char>(in[inBegin]);
  }

  // Where the buffered text ends: at its first Ctrl-Z, else at inEnd. Text reading never takes a Ctrl-Z,
  // so the position stays valid until the buffer is refilled.
  std::size_t TextEnd() {
    if (!textEndKnown) {
      const void* z = std::memchr(in.data() + inBegin, kCtrlZ, inEnd - inBegin);
      textEnd = z ? static_cast<std::size_t>(static_cast<const char*>(z) - in.data()) : inEnd;
      textEndKnown = true;
    }
    return textEnd;
  }

  std::size_t Read(void* buffer, std::size_t size) {
    if (!IsOpen() || Committing()) return 0;
    char* dst = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      if (inBegin < inEnd) {
        std::size_t n = std::min(size - done, inEnd - inBegin);
        std::memcpy(dst + done, in.data() + inBegin, n);
        inBegin += n;
        done += n;
      } else if (size - done >= kBufferSize) {
        ssize_t n = RawRead(dst + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      } else if (!Fill()) {
        break;
      }
    }
    return done;
  }

  // Takes the line end at inBegin (CR LF, LF or CR), if there is one.
  void TakeLineEnd() {
    int c = Peek();
    if (c != '\r' && c != '\n') return;
    ++inBegin;
    if (c == '\r' && Peek() == '\n') ++inBegin;
  }

  // One text line without its end (CR LF, LF or CR), keeping at most `keep` bytes of it; stops before
  // a Ctrl-Z, which ends the data.
  void ReadTextLine(std::string& line, std::size_t keep) {
    for (;;) {
      if (Peek() < 0) return;
      const char* begin = in.data() + inBegin;
      const char* end = in.data() + TextEnd();
      const char* p = FindLineBreak(begin, end);
      std::size_t n = static_cast<std::size_t>(p - begin);
      if (line.size() < keep) line.append(begin, std::min(n, keep - line.size()));
      inBegin += n;
      if (p == in.data() + inEnd) continue;
      TakeLineEnd();
      return;
    }
  }

  // Reads lines up to and including the first that a 255-character line buffer holds as `marker`
  // (1..254 bytes), without building any: a search for the marker's first byte at the start of a line.
  // False at the end of the data.
  bool SkipPast(std::string_view marker) {
    const std::size_t m = marker.size();
    bool atEnd = false;  // nothing more can be read behind the buffer
    for (;;) {
      if (inBegin == inEnd && !Refill()) return false;
      const std::size_t limit = TextEnd();
      if (inBegin == limit) return false;  // a Ctrl-Z
      // inBegin stands at the start of a line (every read takes whole lines; see below for a buffer that
      // ends inside one).
      const char* base = in.data();
      const char* p = base + inBegin;
      const char* end = base + limit;
      bool refilled = false;
      while (p < end) {
        const char* q =
            static_cast<const char*>(std::memchr(p, marker[0], static_cast<std::size_t>(end - p)));
        if (!q) break;
        p = q + 1;
        if (q != base + inBegin && !IsLineBreak(q[-1])) continue;
        std::size_t have = static_cast<std::size_t>(end - q);
        if (have <= m && limit == inEnd && !atEnd) {
          // The candidate line runs past the buffer: keep it and read on.
          inBegin = static_cast<std::size_t>(q - base);
          if (!Refill()) atEnd = true;
          refilled = true;
          break;
        }
        if (have < m || std::memcmp(q, marker.data(), m) != 0) continue;
        if (have > m && !IsLineBreak(q[m])) continue;
        inBegin = static_cast<std::size_t>(q - base) + m;
        TakeLineEnd();
        return true;
      }
      if (refilled) continue;
      if (limit < inEnd) {
        inBegin = limit;
        return false;
      }
      // Nothing here. The buffer's last line may go on in the next one: it is kept when it is short,
      // else the buffer is taken whole and a candidate at the front of the next one is tested by its
      // line break only.
      const char* lastBreak = end;
      while (lastBreak > base + inBegin && !IsLineBreak(lastBreak[-1])) --lastBreak;
      if (lastBreak == end || lastBreak > base + inBegin ||
          end - lastBreak < static_cast<std::ptrdiff_t>(in.size() / 2)) {
        inBegin = static_cast<std::size_t>(lastBreak - base);
        if (!Refill()) {
          inBegin = inEnd;  // the last line of the file, without a line end
          return false;
        }
        continue;
      }
      // One line longer than half the buffer: skip it the plain way.
      std::string ignored;
      ReadTextLine(ignored, 0);
    }
  }

  // Copies lines to the writer `to` as a 255-character line buffer passes them: each line cut to 255
  // bytes and ended by CR LF. Runs of lines already in that form are written as they stand. Stops after
  // the first line equal to `marker` when `stopAtMarker`.
  void CopyLines(State& to, std::string_view marker, bool stopAtMarker, TextFile::Copied& copied) {
    auto isMarker = [&](const char* line, std::size_t kept) {
      return kept == marker.size() && std::memcmp(line, marker.data(), kept) == 0;
    };
    for (;;) {
      if (Peek() < 0) return;
      const std::size_t limit = TextEnd();
      if (inBegin == limit) return;  // a Ctrl-Z
      const char* base = in.data();
      const char* end = base + limit;
      const char* run = base + inBegin;  // lines not yet written, all in their final form
      const char* p = run;
      bool stop = false;
      while (p < end) {
        const char* e = FindLineBreak(p, end);
        if (e == end || (*e == '\r' && e + 1 == end)) break;  // the line's end is not in the buffer
        const std::size_t length = static_cast<std::size_t>(e - p);
        const bool crlf = *e == '\r' && e[1] == '\n';
        const char* next = e + (crlf ? 2 : 1);
        const std::size_t kept = std::min<std::size_t>(length, 255);
        if (!crlf || length > 255) {
          if (p > run) to.Write(run, static_cast<std::size_t>(p - run));
          to.Write(p, kept);
          to.Write("\r\n", 2);
          run = next;
        }
        ++copied.lines;
        copied.lastWasMarker = isMarker(p, kept);
        p = next;
        if (stopAtMarker && copied.lastWasMarker) {
          stop = true;
          break;
        }
      }
      if (p > run) to.Write(run, static_cast<std::size_t>(p - run));
      inBegin = static_cast<std::size_t>(p - base);
      if (stop) return;
      if (p == end && limit == inEnd) continue;
      if (p < end && limit == inEnd && (inBegin > 0 || inEnd < in.size()) && Refill()) continue;
      if (inBegin == TextEnd() && inBegin < inEnd) return;  // a Ctrl-Z
      if (Peek() < 0) return;
      // A line whose end lies beyond the buffer, before a Ctrl-Z or at the end of the file: the plain way.
      std::string line;
      ReadTextLine(line, 255);
      to.Write(line.data(), line.size());
      to.Write("\r\n", 2);
      ++copied.lines;
      copied.lastWasMarker = isMarker(line.data(), line.size());
      if (stopAtMarker && copied.lastWasMarker) return;
    }
  }

  bool FlushBuffer() {
    bool ok = WriteAll(fd, out.data(), out.size());
    out.clear();
    return ok;
  }

  bool Write(const void* data, std::size_t size) {
    if (fd < 0 || !Writable() || !Allowed("write")) {
      failed = true;
      return false;
    }
    const char* bytes = static_cast<const char*>(data);
    bool ok = true;
    if (Committing()) {
      if (out.size() + size < kBufferSize) {
        out.append(bytes, size);
      } else if (size < kBufferSize / 2) {
        ok = FlushBuffer();
        out.append(bytes, size);
      } else {
        // A block: what is buffered, then the block itself without a copy.
        ok = FlushBuffer() && WriteAll(fd, bytes, size);
      }
    } else {
      // Writing in place continues where reading got to.
      if (inBegin < inEnd) {
        ok = ::lseek(fd, -static_cast<off_t>(inEnd - inBegin), SEEK_CUR) >= 0;
        inBegin = inEnd = 0;
      }
      ok = ok && WriteAll(fd, bytes, size);
    }
    if (!ok) failed = true;
    return ok;
  }

  // Appending text: a Ctrl-Z in the last 128 bytes ends the old data, and new text replaces it.
  void DropCtrlZ() {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) return;
    off_t from = std::max<off_t>(0, st.st_size - 128);
    char tail[128];
    ssize_t n = ::pread(fd, tail, static_cast<std::size_t>(st.st_size - from), from);
    if (n <= 0) return;
    const void* z = std::memchr(tail, kCtrlZ, static_cast<std::size_t>(n));
    if (!z) return;
    off_t cut = from + (static_cast<const char*>(z) - tail);
    if (::ftruncate(fd, cut) != 0 || ::lseek(fd, cut, SEEK_SET) < 0) failed = true;
  }

  // Closes the file; a Create or Append writer commits (flush, sync, rename over the target), and on
  // any failure removes its hidden file so that the target keeps its old content.
  bool Close() {
    if (!IsOpen()) return false;
    if (!Writable()) {
      if (fd >= 0) ::close(fd);
      fd = -1;
      image.reset();
      return true;
    }
    bool ok = !failed;
    if (Committing() && ok) ok = Allowed("flush") && FlushBuffer() && (!durable || ::fsync(fd) == 0);
    bool closeAllowed = Allowed("close");
    ok = (::close(fd) == 0) && closeAllowed && ok;
    fd = -1;
    if (Committing()) {
      if (ok) ok = Allowed("rename") && ::rename(temp.c_str(), target.c_str()) == 0;
      if (ok) {
        if (durable) SyncDirectory(target.parent_path());
        temp.clear();
      } else {
        ::unlink(temp.c_str());
        temp.clear();
      }
    }
    return ok;
  }
};

Dos::OpenFile::OpenFile() : state_(std::make_unique<State>()) {}
Dos::OpenFile::~OpenFile() = default;
std::size_t Dos::OpenFile::Read(void* buffer, std::size_t size) { return state_->Read(buffer, size); }
bool Dos::OpenFile::Write(const void* data, std::size_t size) { return state_->Write(data, size); }
bool Dos::OpenFile::Close() { return state_->Close(); }

std::unique_ptr<Dos::OpenFile> Dos::Open(std::string_view path, Access access) {
  auto r = impl_->Resolve(path, access == Access::Create);
  if (!r || r->IsRoot()) return nullptr;
  if (r->entry && r->entry->isDir) return nullptr;
  const Impl::Drive& d = impl_->DriveOf(*r);

  auto file = std::make_unique<OpenFile>();
  OpenFile::State& f = *file->state_;
  f.dos = this;
  f.dosPath = std::string(path);
  f.access = access;
  f.target = r->host;

  auto openExisting = [&](int flags) {
    f.fd = ::open(r->host.c_str(), flags | O_CLOEXEC);
    struct stat st;
    return f.fd >= 0 && ::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode);
  };

  switch (access) {
    case Access::Read:
      if (!r->entry) return nullptr;
      if (d.volume->IsImage()) {
        f.image = d.volume;
        f.imageFile = *r->entry;
        return file;
      }
      if (!openExisting(O_RDONLY)) return nullptr;
      return file;
    case Access::ReadWrite:
      if (!r->entry || impl_->FileReadOnly(*r) || !openExisting(O_RDWR)) return nullptr;
      return file;
    case Access::Create:
    case Access::Append:
      break;
  }

  if (access == Access::Append && !r->entry) return nullptr;
  // DOSBox opens the device for such a name, never the file.
  if (!r->entry && dospath::IsDeviceName(r->parts.back())) return nullptr;
  if ((r->entry && impl_->FileReadOnly(*r)) || !Impl::DirectoryWritable(d, r->parentHost)) return nullptr;

  f.durable = r->parentHost.lexically_normal() != impl_->scratchHost;
  mode_t mode = r->entry ? (r->entry->mode & 07777) : 0666;
  std::string name = r->host.filename().string();
  for (int attempt = 0; attempt < 100 && f.fd < 0; ++attempt) {
    f.temp = r->parentHost / (".lumiroad-" + name + "-" + std::to_string(::getpid()) + "-" +
                              std::to_string(tempCounter++) + ".tmp");
    f.fd = ::open(f.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (f.fd < 0 && errno != EEXIST) break;
  }
  if (f.fd < 0) {
    f.temp.clear();
    return nullptr;
  }
  // The replacement keeps the permissions of the file it replaces.
  if (r->entry) ::fchmod(f.fd, mode);

  if (access == Access::Append) {
    int src = ::open(r->host.c_str(), O_RDONLY | O_CLOEXEC);
    if (src < 0) return nullptr;  // the destructor removes the hidden file
    std::vector<char> buffer(kBufferSize);
    bool ok = true;
    for (;;) {
      ssize_t n = ReadSome(src, buffer.data(), buffer.size());
      if (n < 0) ok = false;
      if (n <= 0) break;
      if (!WriteAll(f.fd, buffer.data(), static_cast<std::size_t>(n))) {
        ok = false;
        break;
      }
    }
    ::close(src);
    if (!ok) return nullptr;
  }
  return file;
}

bool Dos::SetScratchDirectory(std::string_view path) {
  impl_->scratchHost.clear();
  auto r = impl_->Resolve(path, false);
  if (!r || !r->entry->isDir || impl_->DriveOf(*r).volume->IsImage()) return false;
  impl_->scratchHost = r->host.lexically_normal();
  return true;
}

namespace {

// The writer's process of a working file named ".lumiroad-NAME-PID-N.tmp", if the name is one.
std::optional<pid_t> WorkingFileProcess(const std::string& name) {
  constexpr std::string_view prefix = ".lumiroad-", suffix = ".tmp";
  if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return std::nullopt;
  std::string stem = name.substr(0, name.size() - suffix.size());
  std::size_t counterDash = stem.rfind('-');
  if (counterDash == std::string::npos || counterDash == 0) return std::nullopt;
  std::size_t pidDash = stem.rfind('-', counterDash - 1);
  if (pidDash == std::string::npos || pidDash < prefix.size()) return std::nullopt;
  std::string pid = stem.substr(pidDash + 1, counterDash - pidDash - 1);
  if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return static_cast<pid_t>(std::stol(pid));
}

}  // namespace

int Dos::RemoveStaleWorkingFiles(std::string_view directory) {
  auto r = impl_->Resolve(directory, false);
  if (!r || (r->entry && !r->entry->isDir) || Impl::DriveReadOnly(impl_->DriveOf(*r))) return 0;
  int removed = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(r->host, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code entryEc;
    auto pid = WorkingFileProcess(it->path().filename().string());
    if (!pid || !it->is_regular_file(entryEc)) continue;
    // A writer that still runs (another lumiroad on the same drive) keeps its file.
    if (*pid == ::getpid() || ::kill(*pid, 0) == 0 || errno == EPERM) continue;
    auto written = fs::last_write_time(it->path(), entryEc);
    if (entryEc || written >= impl_->switchedOn) continue;
    if (fs::remove(it->path(), entryEc)) ++removed;
  }
  return removed;
}

// ---------------------------------------------------------------------------------------------------
// Text files

namespace {

// Closes a text or untyped file: a writer succeeds when every write and its commit did, a reader always.
bool CloseHandle(std::unique_ptr<Dos::OpenFile>& file, bool& writing, bool& failed) {
  if (!file) return false;
  bool ok = file->Close();
  file.reset();
  bool result = writing ? ok && !failed : true;
  writing = false;
  failed = false;
  return result;
}

}  // namespace

TextFile::TextFile(Dos& dos, std::string path) : dos_(dos), path_(std::move(path)) {}

// A writer left open by an exception (the program ended, the machine switched off) never finished its
// content: it is abandoned, not committed.
TextFile::~TextFile() {
  if (file_ && std::uncaught_exceptions() == 0) Close();
}

bool TextFile::Open(Dos::Access access) {
  if (file_) Close();
  file_ = dos_.Open(path_, access);
  writing_ = access != Dos::Access::Read;
  failed_ = false;
  return file_ != nullptr;
}

bool TextFile::Rewrite() { return Open(Dos::Access::Create); }

bool TextFile::Reset() { return Open(Dos::Access::Read); }

bool TextFile::Append() {
  if (!Open(Dos::Access::Append)) return false;
  file_->state_->DropCtrlZ();
  return true;
}

bool TextFile::IsOpen() const { return file_ != nullptr; }

std::string TextFile::ReadLine(std::size_t maxLength) {
  std::string line;
  if (!file_ || writing_) return line;
  file_->state_->ReadTextLine(line, 255);
  if (line.size() > maxLength) line.resize(maxLength);
  return line;
}

bool TextFile::Eof() {
  if (!file_ || writing_) return true;
  int c = file_->state_->Peek();
  return c < 0 || c == kCtrlZ;
}

void TextFile::SkipLine() {
  if (!file_ || writing_) return;
  std::string none;
  file_->state_->ReadTextLine(none, 0);
}

bool TextFile::SkipPast(std::string_view line) {
  if (!file_ || writing_) return false;
  if (line.empty() || line.size() >= 255) {
    while (!Eof())
      if (ReadLine() == line) return true;
    return false;
  }
  return file_->state_->SkipPast(line);
}

TextFile::Copied TextFile::CopyLinesTo(TextFile& out, std::string_view marker, bool stopAtMarker) {
  Copied copied;
  if (!file_ || writing_) return copied;
  if (!out.file_ || !out.writing_) {
    // Nothing can be written: the lines are read all the same and the writer fails.
    while (!Eof()) {
      std::string line = ReadLine();
      out.WriteLine(line);
      ++copied.lines;
      copied.lastWasMarker = line == marker;
      if (stopAtMarker && copied.lastWasMarker) break;
    }
    return copied;
  }
  file_->state_->CopyLines(*out.file_->state_, marker, stopAtMarker, copied);
  return copied;
}

void TextFile::Write(std::string_view text) {
  if (!file_ || !writing_ || !file_->Write(text.data(), text.size())) failed_ = true;
}

void TextFile::WriteLine(std::string_view text) {
  if (!file_ || !writing_ || !file_->Write(text.data(), text.size()) || !file_->Write("\r\n", 2))
    failed_ = true;
}

bool TextFile::Close() { return CloseHandle(file_, writing_, failed_); }

// ---------------------------------------------------------------------------------------------------
// Untyped files

BinaryFile::BinaryFile(Dos& dos, std::string path) : dos_(dos), path_(std::move(path)) {}

BinaryFile::~BinaryFile() {
  if (file_ && std::uncaught_exceptions() == 0) Close();
}

bool BinaryFile::Open(Dos::Access access, std::uint16_t recordSize) {
  if (file_) Close();
  failed_ = false;
  writing_ = access != Dos::Access::Read;
  if (recordSize == 0) return false;
  recordSize_ = recordSize;
  file_ = dos_.Open(path_, access);
  return file_ != nullptr;
}

bool BinaryFile::Reset(std::uint16_t recordSize, Mode mode) {
  return Open(mode == Mode::ReadWrite ? Dos::Access::ReadWrite : Dos::Access::Read, recordSize);
}

bool BinaryFile::Rewrite(std::uint16_t recordSize) { return Open(Dos::Access::Create, recordSize); }

bool BinaryFile::IsOpen() const { return file_ != nullptr; }

std::size_t BinaryFile::BlockRead(void* buffer, std::size_t records) {
  if (!file_) {
    failed_ = true;
    return 0;
  }
  return file_->Read(buffer, records * recordSize_) / recordSize_;
}

std::size_t BinaryFile::BlockWrite(const void* buffer, std::size_t records) {
  if (!file_ || !writing_ || !file_->Write(buffer, records * recordSize_)) {
    failed_ = true;
    return 0;
  }
  return records;
}

bool BinaryFile::Close() { return CloseHandle(file_, writing_, failed_); }

bool BinaryFile::Erase() {
  if (file_) return false;
  return dos_.Erase(path_);
}

}  // namespace pc

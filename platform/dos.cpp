// DOS drives, directories and files over host directories and disc images.
//
// Every DOS path is resolved textually first ("." and ".." applied, each name checked as 8.3), then
// walked from the drive's root one directory listing of its volume at a time (dos_volume.h), so nothing
// a DOS path says can step outside the root. Writing happens only on host directories.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>

#include "platform/cp437.h"
#include "platform/dos_volume.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;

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
  };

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
    return d && d->medium ? d : nullptr;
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
        std::string hostName = Cp437ToUtf8(p.parts[i]);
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
  std::error_code ec;
  fs::path root = fs::canonical(mapping.hostRoot, ec);
  Impl::Drive d;
  if (!ec && fs::is_directory(root, ec)) {
    d.volume = dosvolume::MakeHostVolume(root);
  } else if (!ec && fs::is_regular_file(root, ec)) {
    std::string why;
    d.volume = dosvolume::OpenImageVolume(root, &why);
    if (!d.volume) return fail(why);
  } else {
    return fail("host directory " + mapping.hostRoot.string() + " does not exist");
  }
  d.mapping = mapping;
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
  if (!r || !r->entry->isDir) return false;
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
    if (!dospath::Matches(wildcard, e.dosName)) continue;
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

  bool Fill() {
    if (in.empty()) in.resize(kBufferSize);
    ssize_t n = RawRead(in.data(), in.size());
    if (n <= 0) return false;
    inBegin = 0;
    inEnd = static_cast<std::size_t>(n);
    return true;
  }

  // The next byte without taking it, or -1 at the end.
  int Peek() {
    if (!IsOpen() || Committing()) return -1;
    if (inBegin == inEnd && !Fill()) return -1;
    return static_cast<unsigned char>(in[inBegin]);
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

  // One text line without its end (CR LF, LF or CR), keeping at most `keep` bytes of it; stops before
  // a Ctrl-Z, which ends the data.
  void ReadTextLine(std::string& line, std::size_t keep) {
    for (;;) {
      if (Peek() < 0) return;
      const char* begin = in.data() + inBegin;
      const char* end = in.data() + inEnd;
      const char* p = begin;
      while (p < end && *p != '\r' && *p != '\n' && *p != kCtrlZ) ++p;
      std::size_t n = static_cast<std::size_t>(p - begin);
      if (line.size() < keep) line.append(begin, std::min(n, keep - line.size()));
      inBegin += n;
      if (p == end) continue;
      if (*p == kCtrlZ) return;
      char c = *p;
      ++inBegin;
      if (c == '\r' && Peek() == '\n') ++inBegin;
      return;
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
      out.append(bytes, size);
      if (out.size() >= kBufferSize) ok = FlushBuffer();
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

void TextFile::Write(std::string_view text) {
  if (!file_ || !writing_ || !file_->Write(text.data(), text.size())) failed_ = true;
}

void TextFile::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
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

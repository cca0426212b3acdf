// DOS files over the drives of platform/dos_drives.cpp: the open handles, from the host or from a disc
// image, with writes to a hidden working file that replaces the target only when it is committed;
// text files read and written line by line, and untyped files of fixed records.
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos_drives.h"
#include "platform/durable_file.h"

namespace pc {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// A durable writer hands what it has written to the disk every so many bytes, so that the sync of its
// commit finds little left to write: the disk works while the file is still being written.
constexpr off_t kWritebackStep = 8 << 20;
constexpr char kCtrlZ = 0x1A;

// An allocator that leaves the elements it makes uninitialised: a read buffer is filled by reads
// before any of it is used, and clearing 64 KiB for every file opened costs more than reading a small
// file.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using HostEntry = dosvolume::Entry;

ssize_t ReadSome(int fd, void* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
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
  std::vector<char, UninitialisedAllocator<char>> in;
  std::size_t inBegin = 0;
  std::size_t inEnd = 0;
  std::size_t textEnd = 0;
  bool textEndKnown = false;
  std::string out;
  off_t written = 0;     // by a committing writer
  off_t handedOver = 0;  // written when its writeback was last started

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
    bool ok = WriteOut(out.data(), out.size());
    out.clear();
    return ok;
  }

  // A committing writer's bytes to its hidden file, its writeback started step by step when durable.
  bool WriteOut(const char* bytes, std::size_t size) {
    if (!WriteAll(fd, {bytes, size})) return false;
    written += static_cast<off_t>(size);
    if (durable && written - handedOver >= kWritebackStep) {
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // the whole file: what is written is written
      handedOver = written;
    }
    return true;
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
        ok = FlushBuffer() && WriteOut(bytes, size);
      }
    } else {
      // Writing in place continues where reading got to.
      if (inBegin < inEnd) {
        ok = ::lseek(fd, -static_cast<off_t>(inEnd - inBegin), SEEK_CUR) >= 0;
        inBegin = inEnd = 0;
      }
      ok = ok && WriteAll(fd, {bytes, size});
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
  // A device's name is the device's, never a file's (DOSBox and DOS open the device).
  if (dospath::IsReservedDeviceName(r->parts.back())) return nullptr;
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
      if (!WriteAll(f.fd, {buffer.data(), static_cast<std::size_t>(n)})) {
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

// The disc cache. Each disc lies in cache/<fingerprint>/ with its files under the names of the primary
// volume as the image drive gives them to DOS (dosvolume::OpenImageVolume: ";1" and a final dot
// dropped, upper case, 8.3), read-only (0444 files, 0555 directories), and beside them:
//   .windows-label   the volume label as recorded, trailing blanks removed (no line break);
//   .windows-serial  the serial a DOS or Windows 95/98 PC shows for the disc, as 8 hexadecimal digits
//                    and a line break (Wine reads the file's hexadecimal number as the drive's serial).
//                    MSCDEX and Windows 9x take it from the primary volume descriptor (block 16): its
//                    2048 bytes are summed in four byte lanes (byte i to lane i % 4, each sum modulo
//                    256), and lane 3 is the serial's highest byte, lane 0 its lowest. (Windows NT puts
//                    the lanes in the other order; the prefixes here are Windows 98 ones.)
// One flock on cache/.lock is held for the whole of a call, so that two processes never extract the
// same disc at once nor remove a disc another one is extracting: the second one waits and then finds
// the disc in place. A disc is extracted into cache/.extracting-<fingerprint>-<pid> and renamed into
// place when whole; a working folder whose process is gone is an interrupted extraction and is removed.
// The last use of a disc is its folder's modification time, touched at each hand-out; the cache's size
// is the bytes of the files of its discs.
#include "platform/disc_cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>
#include <vector>

#include "platform/disc_images.h"
#include "platform/dos_volume.h"
#include "platform/durable_file.h"

namespace pc::disc {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWorkPrefix = ".extracting-";
constexpr std::uint64_t kProgressStep = 4u << 20;
constexpr std::size_t kChunk = 1u << 20;

std::string Mb(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

bool IsFingerprint(const std::string& name) {
  return name.size() == 16 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// A name that can be joined into a host path as one entry of its directory.
bool SafeName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Removes a tree that may be read-only: its directories are made writable first (links not followed).
void RemoveTree(const fs::path& root) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(root, ec))) {
    ::chmod(root.c_str(), 0755);
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(root, ec);
}

// The bytes of the files of a tree.
std::uint64_t TreeBytes(const fs::path& root) {
  std::uint64_t bytes = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) bytes += it->file_size(ec);
  return bytes;
}

bool ProcessGone(const std::string& pid) {
  if (pid.empty() || pid.size() > 10 ||
      !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return true;
  const long n = std::stol(pid);
  return n <= 0 || (::kill(static_cast<pid_t>(n), 0) != 0 && errno == ESRCH);
}

// Working folders of extractions whose process is gone.
void RemoveLeftovers(const fs::path& cache) {
  std::error_code ec;
  std::vector<fs::path> gone;
  for (const auto& e : fs::directory_iterator(cache, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(kWorkPrefix, 0) != 0) continue;
    const std::size_t dash = name.rfind('-');
    if (ProcessGone(dash < kWorkPrefix.size() ? "" : name.substr(dash + 1))) gone.push_back(e.path());
  }
  for (const auto& p : gone) RemoveTree(p);
}

// Removes the discs used longest ago (never `keep`) until `needed` more bytes fit under `bound`.
void MakeRoom(const fs::path& cache, const std::string& keep, std::uint64_t needed, std::uint64_t bound) {
  struct Disc {
    fs::file_time_type used;
    fs::path folder;
    std::uint64_t bytes;
  };
  std::vector<Disc> discs;
  std::uint64_t used = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(cache, ec)) {
    const std::string name = e.path().filename().string();
    if (!IsFingerprint(name) || name == keep || !e.is_directory(ec) || e.is_symlink(ec)) continue;
    Disc d{fs::last_write_time(e.path(), ec), e.path(), TreeBytes(e.path())};
    used += d.bytes;
    discs.push_back(std::move(d));
  }
  std::sort(discs.begin(), discs.end(), [](const Disc& a, const Disc& b) { return a.used < b.used; });
  for (const Disc& d : discs) {
    if (used + needed <= bound) break;
    RemoveTree(d.folder);
    used -= std::min(used, d.bytes);
  }
}

// What is extracted: the directories and files of the volume as DOS sees it, parents first.
struct Item {
  fs::path path;  // relative, of host-safe names
  dosvolume::Entry entry;
};

void Plan(const dosvolume::Volume& volume, const fs::path& dir, std::set<std::uint32_t>& entered,
          std::vector<Item>& items, std::uint64_t& bytes) {
  for (const dosvolume::Entry& e : volume.List(fs::path("/") / dir)) {
    if (!SafeName(e.hostName)) continue;
    if (e.isDir && !entered.insert(e.extent).second) continue;  // a directory loop: entered before
    items.push_back({dir / e.hostName, e});
    if (e.isDir)
      Plan(volume, dir / e.hostName, entered, items, bytes);
    else
      bytes += e.size;
  }
}

// The serial of the disc from its primary volume descriptor, as DOS and Windows 9x compute it.
std::optional<std::uint32_t> Serial(const fs::path& image, std::string* error) {
  iso9660_t* iso = OpenDataTrack(image, ISO_EXTENSION_NONE, nullptr, error);
  if (!iso) return std::nullopt;
  unsigned char pvd[ISO_BLOCKSIZE];
  const bool read = iso9660_iso_seek_read(iso, pvd, ISO_PVD_SECTOR, 1) == ISO_BLOCKSIZE;
  iso9660_close(iso);
  if (!read) {
    if (error) *error = "the volume descriptor cannot be read: " + image.string();
    return std::nullopt;
  }
  std::uint8_t lane[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < ISO_BLOCKSIZE; ++i)
    lane[i % 4] = static_cast<std::uint8_t>(lane[i % 4] + pvd[i]);
  return static_cast<std::uint32_t>(lane[3]) << 24 | static_cast<std::uint32_t>(lane[2]) << 16 |
         static_cast<std::uint32_t>(lane[1]) << 8 | lane[0];
}

bool WriteSmallFile(const fs::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, text);
  return ::close(fd) == 0 && ok;
}

class Extraction {
 public:
  Extraction(const dosvolume::Volume& volume, std::uint64_t total,
             const std::function<void(std::uint64_t, std::uint64_t)>& progress)
      : volume_(volume), total_(total), progress_(progress) {}

  // Copies one file of the volume; false, with the reason, when it cannot be read or written whole.
  bool CopyFile(const Item& item, const fs::path& target, std::string* error) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (error) *error = "cannot write " + target.string() + ": " + std::strerror(errno);
      return false;
    }
    bool ok = true;
    for (std::uint64_t offset = 0; ok && offset < item.entry.size;) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, item.entry.size - offset));
      const std::size_t got = volume_.ReadFile(item.entry, offset, buffer_.data(), want);
      if (got != want) {
        if (error) *error = "the image does not hold the file " + item.path.string() + " whole";
        ok = false;
        break;
      }
      if (!WriteAll(fd, {buffer_.data(), got})) {
        if (error) *error = "cannot write " + target.string() + ": " + std::strerror(errno);
        ok = false;
        break;
      }
      offset += got;
      Done(got);
    }
    if (::close(fd) != 0 && ok) {
      if (error) *error = "cannot write " + target.string() + ": " + std::strerror(errno);
      ok = false;
    }
    return ok && ::chmod(target.c_str(), 0444) == 0;
  }

  void Start() {
    if (progress_) progress_(0, total_);
  }
  void Finish() {
    if (progress_ && reported_ != total_) progress_(done_, total_);
  }

 private:
  void Done(std::uint64_t bytes) {
    done_ += bytes;
    if (progress_ && done_ - reported_ >= kProgressStep) {
      reported_ = done_;
      progress_(done_, total_);
    }
  }

  const dosvolume::Volume& volume_;
  std::uint64_t total_;
  const std::function<void(std::uint64_t, std::uint64_t)>& progress_;
  std::vector<char> buffer_ = std::vector<char>(kChunk);
  std::uint64_t done_ = 0;
  std::uint64_t reported_ = 0;
};

// Extracts the volume into `work` (a new folder); false, with the reason, on the first failure.
bool ExtractInto(const dosvolume::Volume& volume, const std::vector<Item>& items, std::uint64_t total,
                 const DiscIdentity& identity, std::uint32_t serial, const fs::path& work,
                 const std::function<void(std::uint64_t, std::uint64_t)>& progress, std::string* error) {
  if (::mkdir(work.c_str(), 0755) != 0) {
    if (error) *error = "cannot make " + work.string() + ": " + std::strerror(errno);
    return false;
  }
  Extraction extraction(volume, total, progress);
  extraction.Start();
  for (const Item& item : items) {
    const fs::path target = work / item.path;
    if (item.entry.isDir) {
      if (::mkdir(target.c_str(), 0755) != 0) {
        if (error) *error = "cannot make " + target.string() + ": " + std::strerror(errno);
        return false;
      }
    } else if (!extraction.CopyFile(item, target, error)) {
      return false;
    }
  }
  char serialText[16];
  std::snprintf(serialText, sizeof serialText, "%08X\n", serial);
  if (!WriteSmallFile(work / ".windows-label", identity.label) ||
      !WriteSmallFile(work / ".windows-serial", serialText)) {
    if (error) *error = "cannot write the label and serial into " + work.string();
    return false;
  }
  // Deepest first, so that each directory is still writable while those below it are made read-only.
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (it->entry.isDir) ::chmod((work / it->path).c_str(), 0555);
  ::chmod(work.c_str(), 0555);
  extraction.Finish();
  return true;
}

class CacheLock {
 public:
  explicit CacheLock(const fs::path& cache)
      : fd_(::open((cache / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~CacheLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

std::optional<fs::path> ExtractedDisc(const fs::path& image, const fs::path& cache, std::uint64_t cacheBytes,
                                      const std::function<void(std::uint64_t, std::uint64_t)>& progress,
                                      std::string* error) {
  std::string why;
  auto fail = [&](std::string reason) -> std::optional<fs::path> {
    if (error) *error = std::move(reason);
    return std::nullopt;
  };
  auto identity = IdentifyDisc(image, &why);
  if (!identity) return fail(why);
  std::error_code ec;
  fs::create_directories(cache, ec);
  CacheLock lock(cache);
  if (!lock.Held()) return fail("cannot use the disc cache " + cache.string() + ": " + std::strerror(errno));
  RemoveLeftovers(cache);

  const fs::path folder = cache / identity->fingerprint;
  const auto status = fs::symlink_status(folder, ec);
  if (fs::is_directory(status)) {
    ::utimensat(AT_FDCWD, folder.c_str(), nullptr, 0);  // the last use
    return folder;
  }
  if (fs::exists(status)) RemoveTree(folder);  // not a disc of ours

  if (identity->truncated)
    return fail("the image holds less than its volume states (a damaged or incomplete file): " +
                image.string());
  auto volume = dosvolume::OpenImageVolume(image, &why);
  if (!volume) return fail(why);
  auto serial = Serial(image, &why);
  if (!serial) return fail(why);
  std::vector<Item> items;
  std::uint64_t total = 0;
  std::set<std::uint32_t> entered{volume->RootExtent()};
  Plan(*volume, fs::path(), entered, items, total);
  if (total > cacheBytes)
    return fail("the disc needs " + Mb(total) + ", more than the whole disc cache holds (" + Mb(cacheBytes) +
                "): " + image.string());
  MakeRoom(cache, identity->fingerprint, total, cacheBytes);

  const fs::path work =
      cache / (std::string(kWorkPrefix) + identity->fingerprint + "-" + std::to_string(::getpid()));
  RemoveTree(work);
  if (!ExtractInto(*volume, items, total, *identity, *serial, work, progress, &why)) {
    RemoveTree(work);
    return fail(why);
  }
  if (::rename(work.c_str(), folder.c_str()) != 0) {
    const int failure = errno;
    RemoveTree(work);
    // Another process that does not share the lock put the disc in place first: its copy is as good.
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
      return fail("cannot put the disc into " + folder.string() + ": " + std::strerror(failure));
  }
  ::utimensat(AT_FDCWD, folder.c_str(), nullptr, 0);
  return folder;
}

}  // namespace pc::disc

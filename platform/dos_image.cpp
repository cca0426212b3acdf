// ISO 9660 disc images as DOS volumes, read through libiso9660. A DOS program sees the names of the
// image's primary volume descriptor, as MSCDEX gave them on a DOS PC and DOSBox's image drive gives them:
// Joliet and Rock Ridge names are not used. The directory records are therefore read here (the library
// names an entry by its Rock Ridge name whenever there is one), as DOSBox reads them: in their order on
// the disc, ending at a record DOSBox cannot take (extended attributes, interleaving, a bad length); a
// file's name without its version (";1") and final dot; a name longer than 8 before its first dot cut to
// 8 before it; at most 12 characters, taken in upper case. Where two records give one name, the first is
// the one DOS finds. Hidden records, names that are no valid 8.3 name, and files named like a device
// are not offered (see dos.h). An image never changes while it is mapped, so each directory is read from
// it once and kept.
#include <cdio/iso9660.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/disc_images.h"
#include "platform/dos.h"
#include "platform/dos_volume.h"

namespace pc::dosvolume {

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kHiddenFlag = 0x01;
constexpr std::uint8_t kDirectoryFlag = 0x02;

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// One directory record as DOS sees it.
struct Record {
  std::string name;  // upper case; "." and ".." for a directory's own records
  std::uint8_t flags = 0;
  std::uint32_t extent = 0;
  std::uint32_t size = 0;
};

// The record at `data` (at most `room` bytes left in its block); nothing when DOSBox stops at it.
std::optional<Record> ParseRecord(const unsigned char* data, std::size_t room) {
  const std::size_t length = data[0];
  if (length < 33 || length > room) return std::nullopt;
  const std::size_t identLength = data[32];
  if (data[1] != 0 || data[26] != 0 || data[27] != 0)
    return std::nullopt;  // extended attributes, interleaving
  if (length < 33 + identLength || identLength > 200) return std::nullopt;
  Record r;
  r.extent = Le32(data + 2);
  r.size = Le32(data + 10);
  r.flags = data[25];
  const char* ident = reinterpret_cast<const char*>(data + 33);
  std::string name(ident, strnlen(ident, identLength));
  if (r.flags & kDirectoryFlag) {
    if (identLength == 1 && data[33] == 0) name = ".";
    if (identLength == 1 && data[33] == 1) name = "..";
  } else {
    name.resize(std::min(name.find(';'), name.size()));
    if (!name.empty() && name.back() == '.') name.pop_back();
  }
  if (std::size_t dot = name.find('.'); dot != std::string::npos && dot > 8) name.erase(8, dot - 8);
  if (name.size() > 12) name.resize(12);
  r.name = dospath::Upper(name);
  return r;
}

class ImageVolume final : public Volume {
 public:
  ImageVolume(iso9660_t* iso, std::uint64_t imageBytes, Record root)
      : iso_(iso), imageBytes_(imageBytes), rootRecord_(root), root_("/") {}
  ~ImageVolume() override { iso9660_close(iso_); }
  ImageVolume(const ImageVolume&) = delete;
  ImageVolume& operator=(const ImageVolume&) = delete;

  const fs::path& Root() const override { return root_; }
  bool IsImage() const override { return true; }
  std::uint32_t RootExtent() const override { return rootRecord_.extent; }

  std::vector<Entry> List(const fs::path& dir) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return Listing(dir);
  }

  std::optional<Entry> Lookup(const fs::path& dir, const std::string& dosName) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : Listing(dir))
      if (e.dosName == dosName) return e;
    return std::nullopt;
  }

  bool NameFree(const fs::path&, const std::string&) const override { return false; }

  std::size_t ReadFile(const Entry& file, std::uint64_t offset, void* buffer,
                       std::size_t size) const override {
    if (file.isDir || offset >= file.size) return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, file.size - offset));
    const std::uint64_t first = offset / ISO_BLOCKSIZE;
    const std::uint64_t last = (offset + size - 1) / ISO_BLOCKSIZE;
    const long blocks = static_cast<long>(last - first + 1);
    std::lock_guard<std::mutex> lock(mutex_);
    block_.resize(static_cast<std::size_t>(blocks) * ISO_BLOCKSIZE);
    long got = iso9660_iso_seek_read(iso_, block_.data(), static_cast<lsn_t>(file.extent + first), blocks);
    if (got <= 0) return 0;
    const std::size_t skip = static_cast<std::size_t>(offset % ISO_BLOCKSIZE);
    if (static_cast<std::size_t>(got) <= skip) return 0;
    std::size_t n = std::min(size, static_cast<std::size_t>(got) - skip);
    std::memcpy(buffer, block_.data() + skip, n);
    return n;
  }

 private:
  // The directory's entries, read from the image at the first use. Called with the mutex held.
  const std::vector<Entry>& Listing(const fs::path& dir) const {
    // Most calls name a directory read before, in the form it was read in.
    if (auto it = cache_.find(dir.native()); it != cache_.end()) return it->second;
    std::string key = dir.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    std::vector<Entry> entries;
    if (key.empty() || key[0] != '/') {
      // Not a path of this volume.
    } else if (key == "/") {
      entries = Entries(rootRecord_);
    } else {
      for (const Entry& e : Listing(fs::path(key).parent_path()))
        if (e.isDir && e.hostName == fs::path(key).filename().string()) {
          Record r;
          r.extent = e.extent;
          r.size = e.extentSize;
          entries = Entries(r);
          break;
        }
    }
    return cache_.emplace(key, std::move(entries)).first->second;
  }

  // The entries DOS is offered from the records of a directory.
  std::vector<Entry> Entries(const Record& directory) const {
    std::vector<Entry> entries;
    std::set<std::string> seen;
    for (const Record& r : Records(directory)) {
      if (!seen.insert(r.name).second) continue;  // DOS finds the first record of a name
      const bool isDir = (r.flags & kDirectoryFlag) != 0;
      if (r.name.empty() || r.name[0] == '.' || (r.flags & kHiddenFlag) || !dospath::IsValidName(r.name) ||
          (!isDir && dospath::IsDeviceName(r.name)))
        continue;
      Entry e;
      e.dosName = r.name;
      e.hostName = r.name;
      e.isDir = isDir;
      e.size = isDir ? 0 : r.size;
      e.mode = isDir ? S_IFDIR | 0555 : S_IFREG | 0444;
      e.extent = r.extent;
      e.extentSize = r.size;
      entries.push_back(std::move(e));
    }
    return entries;
  }

  // A directory's records in their order, block by block up to the end of its stated size, until one
  // that DOSBox stops at. A directory that the image does not hold whole gives nothing.
  std::vector<Record> Records(const Record& directory) const {
    std::vector<Record> records;
    const std::uint64_t begin = static_cast<std::uint64_t>(directory.extent) * ISO_BLOCKSIZE;
    if (begin + directory.size > imageBytes_) return records;
    const std::uint64_t blocks =
        std::max<std::uint64_t>(1, (directory.size + ISO_BLOCKSIZE - 1) / ISO_BLOCKSIZE);
    std::vector<unsigned char> block(ISO_BLOCKSIZE);
    for (std::uint64_t b = 0; b < blocks; ++b) {
      if (iso9660_iso_seek_read(iso_, block.data(), static_cast<lsn_t>(directory.extent + b), 1) !=
          ISO_BLOCKSIZE)
        return records;
      // A zero length, or a record that would cross the block's end, moves on to the next block.
      for (std::size_t pos = 0;
           pos < ISO_BLOCKSIZE && block[pos] != 0 && pos + block[pos] <= ISO_BLOCKSIZE;) {
        auto r = ParseRecord(block.data() + pos, ISO_BLOCKSIZE - pos);
        if (!r) return records;
        pos += block[pos];
        records.push_back(std::move(*r));
      }
    }
    return records;
  }

  iso9660_t* iso_;
  std::uint64_t imageBytes_;
  Record rootRecord_;
  fs::path root_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::vector<Entry>> cache_;
  mutable std::vector<unsigned char> block_;
};

}  // namespace

std::shared_ptr<Volume> OpenImageVolume(const fs::path& image, std::string* error) {
  std::uint64_t bytes = 0;
  iso9660_t* iso = disc::OpenDataTrack(image, ISO_EXTENSION_NONE, &bytes, error);
  if (!iso) return nullptr;
  // The primary volume descriptor in block 16, as DOSBox and MSCDEX take it, and its root record.
  unsigned char pvd[ISO_BLOCKSIZE];
  std::optional<Record> root;
  if (iso9660_iso_seek_read(iso, pvd, ISO_PVD_SECTOR, 1) == ISO_BLOCKSIZE && pvd[0] == 1 &&
      std::memcmp(pvd + 1, "CD001", 5) == 0 && pvd[6] == 1)
    root = ParseRecord(pvd + 156, 34);
  if (!root) {
    iso9660_close(iso);
    if (error) *error = "not an ISO 9660 image: " + image.string();
    return nullptr;
  }
  return std::make_shared<ImageVolume>(iso, bytes, *root);
}

}  // namespace pc::dosvolume

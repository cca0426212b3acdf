// ISO 9660 disc images as DOS volumes, read through libiso9660. An image never changes while it is
// mapped, so each directory is read from it once and kept.
#include <cdio/iso9660.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/disc_images.h"
#include "platform/dos_volume.h"

namespace pc::dosvolume {

namespace fs = std::filesystem;

namespace {

// The name DOS names are made from. A plain ISO name carries a version ("GAME.EXE;1") and a name
// without extension a final dot ("README.;1"); Rock Ridge names are taken as they are.
std::string PlainName(std::string name, bool rockRidge) {
  if (rockRidge) return name;
  std::size_t semi = name.rfind(';');
  if (semi != std::string::npos && semi + 1 < name.size() &&
      std::all_of(name.begin() + static_cast<std::ptrdiff_t>(semi) + 1, name.end(),
                  [](char c) { return c >= '0' && c <= '9'; }))
    name.resize(semi);
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  return name;
}

class ImageVolume final : public Volume {
 public:
  ImageVolume(iso9660_t* iso, std::uint64_t imageBytes) : iso_(iso), imageBytes_(imageBytes), root_("/") {
    if (iso9660_stat_t* st = iso9660_ifs_stat(iso_, "/")) {
      rootExtent_ = static_cast<std::uint32_t>(st->lsn);
      iso9660_stat_free(st);
    }
  }
  ~ImageVolume() override { iso9660_close(iso_); }
  ImageVolume(const ImageVolume&) = delete;
  ImageVolume& operator=(const ImageVolume&) = delete;

  const fs::path& Root() const override { return root_; }
  bool IsImage() const override { return true; }
  std::uint32_t RootExtent() const override { return rootExtent_; }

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
    const std::string key = dir.string();
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    std::vector<Entry> entries;
    std::string path = key.empty() || key.back() != '/' ? key + "/" : key;
    if (CdioList_t* list = DirectoryInsideImage(path) ? iso9660_ifs_readdir(iso_, path.c_str()) : nullptr) {
      CdioListNode_t* node;
      _CDIO_LIST_FOREACH(node, list) {
        auto* st = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
        std::string name = st->filename;
        // "." and "..", and hidden names as on host directories.
        if (name.empty() || name[0] == '.') continue;
        const bool rock = st->rr.b3_rock == yep;
        // Links and devices of Rock Ridge do not exist for DOS.
        if (rock && !S_ISREG(st->rr.st_mode) && !S_ISDIR(st->rr.st_mode)) continue;
        Entry e;
        e.hostName = name;
        e.plainName = PlainName(name, rock);
        e.isDir = st->type == iso9660_stat_s::_STAT_DIR;
        e.size = e.isDir ? 0 : st->size;
        e.mode = (e.isDir ? S_IFDIR | 0555 : S_IFREG | 0444);
        e.extent = static_cast<std::uint32_t>(st->lsn);
        if (!e.plainName.empty()) entries.push_back(std::move(e));
      }
      iso9660_filelist_free(list);
    }
    AssignDosNames(entries);
    return cache_.emplace(key, std::move(entries)).first->second;
  }

  // Whether the directory's record places it inside the image. The library reads a directory into a
  // buffer of the size its record states, so a broken image could make it allocate gigabytes.
  bool DirectoryInsideImage(const std::string& path) const {
    iso9660_stat_t* st = iso9660_ifs_stat(iso_, path.c_str());
    if (!st) return false;
    const std::uint64_t end = static_cast<std::uint64_t>(st->lsn) * ISO_BLOCKSIZE + st->size;
    iso9660_stat_free(st);
    return end <= imageBytes_;
  }

  iso9660_t* iso_;
  std::uint64_t imageBytes_;
  fs::path root_;
  std::uint32_t rootExtent_ = 0;
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::vector<Entry>> cache_;
  mutable std::vector<unsigned char> block_;
};

}  // namespace

std::shared_ptr<Volume> OpenImageVolume(const fs::path& image, std::string* error) {
  std::uint64_t bytes = 0;
  iso9660_t* iso = disc::OpenDataTrack(image, ISO_EXTENSION_ALL, &bytes, error);
  if (!iso) return nullptr;
  return std::make_shared<ImageVolume>(iso, bytes);
}

}  // namespace pc::dosvolume

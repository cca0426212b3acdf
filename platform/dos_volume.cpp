// Host directories as DOS volumes, and the DOS names of directory entries.
//
// Host paths are only ever built from the root and names read from directory listings, so nothing a
// DOS path says can step outside the root; links are followed only when their canonical target stays
// inside it.
#include "platform/dos_volume.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "platform/cp437.h"
#include "platform/dos.h"

namespace pc::dosvolume {

namespace fs = std::filesystem;

namespace {

// Whether `target` (canonical) is `root` (canonical) or lies below it.
bool InsideRoot(const fs::path& target, const fs::path& root) {
  auto t = target.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++t)
    if (t == target.end() || *r != *t) return false;
  return true;
}

class HostVolume final : public Volume {
 public:
  explicit HostVolume(fs::path root) : root_(std::move(root)) {}

  const fs::path& Root() const override { return root_; }
  bool IsImage() const override { return false; }

  std::vector<Entry> List(const fs::path& dir) const override {
    std::vector<Entry> entries;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return entries;
    while (dirent* de = ::readdir(d)) {
      if (auto e = Inspect(dir, de->d_name)) entries.push_back(std::move(*e));
    }
    ::closedir(d);
    AssignDosNames(entries);
    return entries;
  }

  std::optional<Entry> Lookup(const fs::path& dir, const std::string& dosName) const override {
    // A host name that is exactly the DOS name in upper case is always that DOS name: among names that
    // differ only in case it sorts first, so it never needs an alias. That spares the listing.
    std::string hostName = Cp437ToUtf8(dosName);
    if (Utf8ToCp437(hostName) == dosName) {
      if (auto e = Inspect(dir, hostName)) {
        e->dosName = dosName;
        return e;
      }
    }
    for (Entry& e : List(dir))
      if (e.dosName == dosName) return std::move(e);
    return std::nullopt;
  }

  bool NameFree(const fs::path& dir, const std::string& hostName) const override {
    struct stat st;
    return ::lstat((dir / hostName).c_str(), &st) != 0 && errno == ENOENT;
  }

 private:
  // The entry `name` in `dir`, if DOS may see it: not hidden, a regular file or directory, and a link
  // only when it leads to somewhere inside the root. The DOS name is left for the caller.
  std::optional<Entry> Inspect(const fs::path& dir, const std::string& name) const {
    if (name.empty() || name[0] == '.') return std::nullopt;
    fs::path path = dir / name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      fs::path target = fs::canonical(path, ec);
      if (ec || !InsideRoot(target, root_)) return std::nullopt;
      if (::stat(target.c_str(), &st) != 0) return std::nullopt;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;
    Entry e;
    e.hostName = name;
    e.plainName = name;
    e.isDir = S_ISDIR(st.st_mode);
    e.size = e.isDir ? 0 : static_cast<std::uint64_t>(st.st_size);
    e.mode = st.st_mode;
    return e;
  }

  fs::path root_;
};

}  // namespace

void AssignDosNames(std::vector<Entry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.plainName < b.plainName; });
  std::unordered_set<std::string> taken;
  std::vector<std::size_t> needAlias;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string name = dospath::Upper(Utf8ToCp437(entries[i].plainName));
    if (dospath::IsValidName(name) && taken.insert(name).second)
      entries[i].dosName = std::move(name);
    else
      needAlias.push_back(i);
  }
  for (std::size_t i : needAlias) {
    std::string name = dospath::Upper(Utf8ToCp437(entries[i].plainName));
    for (int n = 1;; ++n) {
      std::string alias = dospath::Alias(name, n);
      if (taken.insert(alias).second) {
        entries[i].dosName = std::move(alias);
        break;
      }
    }
  }
}

std::shared_ptr<Volume> MakeHostVolume(const fs::path& canonicalRoot) {
  return std::make_shared<HostVolume>(canonicalRoot);
}

}  // namespace pc::dosvolume

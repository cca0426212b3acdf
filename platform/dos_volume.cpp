// Host directories as DOS volumes.
//
// Host paths are only ever built from the root and names read from directory listings, so nothing a
// DOS path says can step outside the root; links are followed only when their canonical target stays
// inside it.
#include "platform/dos_volume.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/dos_path.h"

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

// Every name of a directory in readdir order, "." and ".." included.
std::vector<std::string> ReadNames(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* de = ::readdir(d)) names.emplace_back(de->d_name);
  ::closedir(d);
  return names;
}

class HostVolume final : public Volume {
 public:
  explicit HostVolume(fs::path root) : root_(std::move(root)) {}

  const fs::path& Root() const override { return root_; }
  bool IsImage() const override { return false; }

  std::vector<Entry> List(const fs::path& dir) const override {
    std::vector<Entry> entries;
    HostNames names;
    for (const std::string& name : ReadNames(dir)) names.Add(name);
    for (std::size_t i = 0; i < names.Size(); ++i)
      if (auto e = Offered(dir, names, i)) entries.push_back(std::move(*e));
    return entries;
  }

  std::optional<Entry> Lookup(const fs::path& dir, const std::string& dosName) const override {
    // The common case: a host name that is exactly the DOS name, and no other name that would come to
    // it. Such a name keeps its form wherever it is listed, so the names need not be worked out.
    if (dosName.find('~') == std::string::npos && OnlyExactName(dir, dosName)) {
      auto e = Inspect(dir, dosName);
      if (!e || (!e->isDir && dospath::IsDeviceName(dosName))) return std::nullopt;
      e->dosName = dosName;
      return e;
    }
    HostNames names;
    for (const std::string& name : ReadNames(dir)) names.Add(name);
    auto i = names.Find(dosName);
    if (!i) return std::nullopt;
    return Offered(dir, names, *i);
  }

  bool NameFree(const fs::path& dir, const std::string& hostName) const override {
    struct stat st;
    return ::lstat((dir / hostName).c_str(), &st) != 0 && errno == ENOENT;
  }

 private:
  // Whether the directory holds the host name `dosName` and no name that differs from it only in case
  // or by a final dot (the names that come to the same short form).
  static bool OnlyExactName(const fs::path& dir, const std::string& dosName) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    bool exact = false, rival = false;
    while (dirent* de = ::readdir(d)) {
      std::string_view name = de->d_name;
      if (name == dosName) {
        exact = true;
        continue;
      }
      if (name.size() == dosName.size() + 1 && name.back() == '.') name.remove_suffix(1);
      if (name.size() == dosName.size() &&
          std::equal(name.begin(), name.end(), dosName.begin(), [](char a, char b) {
            return ((a >= 'a' && a <= 'z') ? static_cast<char>(a - 'a' + 'A') : a) == b;
          })) {
        rival = true;
        break;
      }
    }
    ::closedir(d);
    return exact && !rival;
  }

  // Entry i of the named directory, if DOS may see it: DOSBox reaches it by its short name (a valid 8.3
  // name that is not a device and that DOSBox finds as this entry), it is not hidden, and it is a
  // regular file or directory (a link only when it leads to somewhere inside the root).
  std::optional<Entry> Offered(const fs::path& dir, const HostNames& names, std::size_t i) const {
    const std::string& shortName = names.ShortName(i);
    if (!dospath::IsValidName(shortName) || names.Find(shortName) != i) return std::nullopt;
    auto e = Inspect(dir, names.HostName(i));
    if (!e || (!e->isDir && dospath::IsDeviceName(shortName))) return std::nullopt;
    e->dosName = shortName;
    return e;
  }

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
    e.isDir = S_ISDIR(st.st_mode);
    e.size = e.isDir ? 0 : static_cast<std::uint64_t>(st.st_size);
    e.mode = st.st_mode;
    return e;
  }

  fs::path root_;
};

}  // namespace

std::shared_ptr<Volume> MakeHostVolume(const fs::path& canonicalRoot) {
  return std::make_shared<HostVolume>(canonicalRoot);
}

}  // namespace pc::dosvolume

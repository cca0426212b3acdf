#include "platform/disc_images.h"

#include <cdio/logging.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>

namespace pc::disc {

namespace fs = std::filesystem;

namespace {

// Bytes around the expected place of the volume descriptors that libiso9660 searches in a raw image.
constexpr std::uint16_t kFuzz = 20;

std::string LowerExtension(const fs::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool IsCueSheet(const fs::path& file) { return LowerExtension(file) == ".cue"; }

void QuietLibrary() {
  // The library's notes about what it does not find would go to standard error; callers say what went
  // wrong themselves.
  static std::once_flag quiet;
  std::call_once(quiet, [] { cdio_log_set_handler([](cdio_log_level_t, const char*) {}); });
}

// One track of a cue sheet: the file that holds it and its mode ("MODE1/2352", "AUDIO").
struct CueTrack {
  std::string file;
  std::string mode;
  bool startsFile = false;  // its INDEX 01 is 00:00:00 of its file
};

// The tracks of a cue sheet; `files` gets the name of every FILE line as written.
std::vector<CueTrack> ReadCueSheet(const fs::path& cue, std::vector<std::string>* files = nullptr) {
  std::vector<CueTrack> tracks;
  std::ifstream in(cue, std::ios::binary);
  std::string line, file;
  bool trackInFile = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    std::string rest = line.substr(b);
    auto word = [&](const char* w) {
      const std::size_t n = std::char_traits<char>::length(w);
      if (rest.size() < n) return false;
      for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(rest[i])) != w[i]) return false;
      return rest.size() == n || rest[n] == ' ' || rest[n] == '\t';
    };
    if (word("FILE")) {
      std::string name = rest.substr(4);
      name.erase(0, name.find_first_not_of(" \t"));
      if (!name.empty() && name[0] == '"') {
        std::size_t end = name.find('"', 1);
        name = end == std::string::npos ? name.substr(1) : name.substr(1, end - 1);
      } else {
        name = name.substr(0, name.find_first_of(" \t"));
      }
      file = name;
      if (files) files->push_back(name);
      trackInFile = false;
    } else if (word("TRACK")) {
      std::string mode = rest.substr(rest.find_last_of(" \t") + 1);
      for (char& c : mode) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      tracks.push_back({file, mode, !trackInFile});
      trackInFile = true;
    } else if (word("INDEX") && !tracks.empty()) {
      // "INDEX 01 00:00:00": a first track of its file that does not begin at its start moves.
      if (rest.find(" 01 ") != std::string::npos && rest.find("00:00:00") == std::string::npos)
        tracks.back().startsFile = false;
    }
  }
  return tracks;
}

// The file a cue sheet names, in the cue sheet's own folder (its name matched without regard to case,
// as the sheets of one operating system are often read on another). Nothing outside that folder.
std::optional<fs::path> CueFile(const fs::path& cue, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name == "." || name == "..")
    return std::nullopt;
  const fs::path folder = cue.parent_path();
  std::error_code ec;
  if (fs::is_regular_file(folder / name, ec)) return folder / name;
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (auto it = fs::directory_iterator(folder.empty() ? "." : folder, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    if (lower(it->path().filename().string()) == lower(name) && it->is_regular_file(ec)) return it->path();
  return std::nullopt;
}

bool IsDataMode(const std::string& mode) { return mode.rfind("MODE", 0) == 0; }

std::uint64_t SizeOf(const fs::path& file) {
  std::error_code ec;
  auto n = fs::file_size(file, ec);
  return ec ? 0 : n;
}

std::string Hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace

bool LooksLikeImage(const fs::path& file) {
  const std::string ext = LowerExtension(file);
  return ext == ".iso" || ext == ".cue" || ext == ".bin" || ext == ".img" || ext == ".nrg" || ext == ".mdf";
}

std::vector<fs::path> ListImages(const fs::path& folder) {
  std::vector<fs::path> images;
  std::set<fs::path> named;  // data files that a cue sheet names
  std::error_code ec;
  auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.filename().string().rfind('.', 0) == 0) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec) || !LooksLikeImage(p)) continue;
    images.push_back(p);
    if (IsCueSheet(p))
      for (const CueTrack& t : ReadCueSheet(p))
        if (auto f = CueFile(p, t.file)) named.insert(fs::absolute(*f).lexically_normal());
  }
  std::erase_if(images,
                [&](const fs::path& p) { return named.count(fs::absolute(p).lexically_normal()) > 0; });
  std::sort(images.begin(), images.end());
  return images;
}

namespace {

// FindImage in one folder: its entries in name order (as ListImages sorts the paths), subfolders
// entered where they sort.
std::optional<fs::path> FindImageIn(const fs::path& folder,
                                    const std::function<bool(const fs::path&)>& take) {
  struct Name {
    std::string name;
    bool directory;
  };
  std::vector<Name> names;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return std::nullopt;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    bool directory = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      // Not told by the file system: asked (a link to a folder is not entered, as ListImages does not).
      struct stat st {};
      directory = ::lstat((folder / e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    names.push_back({e->d_name, directory});
  }
  ::closedir(d);
  std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) { return a.name < b.name; });
  std::error_code ec;
  // The data files the folder's cue sheets name, read at the first data file met.
  std::optional<std::set<fs::path>> named;
  for (const Name& n : names) {
    const fs::path p = folder / n.name;
    if (n.directory) {
      if (auto found = FindImageIn(p, take)) return found;
      continue;
    }
    if (!LooksLikeImage(p) || !fs::is_regular_file(p, ec)) continue;
    if (!IsCueSheet(p) && LowerExtension(p) != ".iso") {
      if (!named) {
        named.emplace();
        for (const Name& m : names)
          if (const fs::path q = folder / m.name; !m.directory && IsCueSheet(q) && fs::is_regular_file(q, ec))
            for (const CueTrack& t : ReadCueSheet(q))
              if (auto f = CueFile(q, t.file)) named->insert(fs::absolute(*f).lexically_normal());
      }
      if (named->count(fs::absolute(p).lexically_normal())) continue;
    }
    if (take(p)) return p;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> FindImage(const fs::path& folder, const std::function<bool(const fs::path&)>& take) {
  return FindImageIn(folder, take);
}

std::optional<std::vector<CueSheetFile>> CueSheetFiles(const fs::path& cue, std::string* bad) {
  std::vector<std::string> names;
  ReadCueSheet(cue, &names);
  std::vector<CueSheetFile> files;
  for (const std::string& name : names) {
    auto file = CueFile(cue, name);
    if (!file) {
      if (bad) *bad = name;
      return std::nullopt;
    }
    if (std::none_of(files.begin(), files.end(), [&](const CueSheetFile& f) { return f.name == name; }))
      files.push_back({name, *file});
  }
  return files;
}

std::optional<fs::path> CueSheetOf(const fs::path& image) {
  if (IsCueSheet(image)) return image;
  std::error_code ec;
  const fs::path folder = image.parent_path();
  for (auto it = fs::directory_iterator(folder.empty() ? "." : folder, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!IsCueSheet(it->path())) continue;
    for (const CueTrack& t : ReadCueSheet(it->path()))
      if (auto f = CueFile(it->path(), t.file); f && fs::equivalent(*f, image, ec)) return it->path();
  }
  return std::nullopt;
}

iso9660_t* OpenDataTrack(const fs::path& image, iso_extension_mask_t extensions, std::uint64_t* dataBytes,
                         std::string* error, fs::path* cookedData) {
  QuietLibrary();
  auto fail = [error](std::string why) -> iso9660_t* {
    if (error) *error = std::move(why);
    return nullptr;
  };
  fs::path data = image;
  bool cooked = true;  // 2048-byte sectors
  if (IsCueSheet(image)) {
    // Every file it names lies beside it: DOSBox opens them all, and the sandbox shows no more.
    std::string bad;
    if (!CueSheetFiles(image, &bad)) return fail("a file the cue sheet names is not beside it: " + bad);
    const auto tracks = ReadCueSheet(image);
    auto track =
        std::find_if(tracks.begin(), tracks.end(), [](const CueTrack& t) { return IsDataMode(t.mode); });
    if (track == tracks.end()) return fail("the cue sheet names no data track: " + image.string());
    if (!track->startsFile) return fail("the data track does not begin its file: " + image.string());
    auto file = CueFile(image, track->file);
    if (!file) return fail("the cue sheet's data file is not beside it: " + track->file);
    data = *file;
    cooked = track->mode == "MODE1/2048";
  }
  iso9660_t* iso = cooked ? iso9660_open_ext(data.c_str(), extensions) : nullptr;
  if (cookedData) *cookedData = iso ? data : fs::path();
  // A raw image (2352- or 2336-byte frames, or a cooked one with a header of its own).
  if (!iso) iso = iso9660_open_fuzzy_ext(data.c_str(), extensions, kFuzz);
  if (!iso) return fail("no ISO 9660 data track in " + image.string());
  if (dataBytes) *dataBytes = SizeOf(data);
  return iso;
}

std::optional<DiscIdentity> IdentifyDisc(const fs::path& image, std::string* error) {
  fs::path cooked;
  iso9660_t* iso = OpenDataTrack(image, ISO_EXTENSION_NONE, nullptr, error, &cooked);
  if (!iso) return std::nullopt;
  iso9660_pvd_t pvd;
  if (!iso9660_ifs_read_pvd(iso, &pvd)) {
    iso9660_close(iso);
    if (error) *error = "no primary volume descriptor in " + image.string();
    return std::nullopt;
  }
  DiscIdentity id;
  const int blocks = iso9660_get_pvd_space_size(&pvd);
  id.bytes = blocks > 0 ? static_cast<std::uint64_t>(blocks) * ISO_BLOCKSIZE : 0;
  // The volume identifier as recorded (32 bytes at offset 40).
  const auto* raw = reinterpret_cast<const unsigned char*>(&pvd);
  id.label.assign(reinterpret_cast<const char*>(raw) + 40, 32);
  while (!id.label.empty() && (id.label.back() == ' ' || id.label.back() == '\0')) id.label.pop_back();
  // FNV-1a over the whole descriptor.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < sizeof pvd; ++i) h = (h ^ raw[i]) * 0x100000001b3ull;
  id.fingerprint = Hex(h);
  // A disc whose last block cannot be read was cut short (an interrupted download).
  // In a file of 2048-byte sectors that is its size (reading the block would fill the reader's buffer
  // at the image's end).
  char block[ISO_BLOCKSIZE];
  id.truncated =
      blocks <= 0 || (cooked.empty() ? iso9660_iso_seek_read(iso, block, blocks - 1, 1) != ISO_BLOCKSIZE
                                     : SizeOf(cooked) < static_cast<std::uint64_t>(blocks) * ISO_BLOCKSIZE);
  iso9660_close(iso);
  return id;
}

}  // namespace pc::disc

/*
 * Stores which disc each map was made from as lines of tab-separated text, and reads, searches and
 * extends that text. A record is a disc line, its file lines and an end line; one without its end
 * line is kept apart as unfinished. ParseDiscIndex replays the lines in order through
 * DiscIndex::Put, so a later record replaces an earlier one with the same map and fingerprint. The
 * two narrowed readers pick lines out of the mapped file and give only those to the same parser.
 * Changes go back either whole, through WriteDiscIndex, or as lines added at the end by
 * DiscIndexAppender.
 */
#include "catalogue/disc_index.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "platform/cp437.h"
#include "platform/durable_file.h"

namespace lumiroad {

namespace fs = std::filesystem;

namespace {

// Tabs and line ends would split a field or a line. The percent sign is escaped too, or Unescape
// would take a literal "%09" for a tab: "50%" is written "50%25".
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\t':
        out += "%09";
        break;
      case '\n':
        out += "%0A";
        break;
      case '\r':
        out += "%0D";
        break;
      case '%':
        out += "%25";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view s) {
  if (s.find('%') == std::string_view::npos) return std::string(s);
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned value = 0;
    // Both characters after the percent sign must be hex digits, hence the check on where
    // from_chars stopped. Anything else stays as it stands: "%4" at the end and "%G1" come through
    // unchanged.
    if (s[i] == '%' && i + 2 < s.size() &&
        std::from_chars(s.data() + i + 1, s.data() + i + 3, value, 16).ptr == s.data() + i + 3) {
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits first and unescapes each piece afterwards, so an escaped tab stays inside its field.
// Empty fields count: "a\t\tb" gives three, and a line ending in a tab gives an empty last one.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    std::size_t tab = line.find('\t', from);
    fields.push_back(Unescape(line.substr(from, tab == std::string_view::npos ? line.npos : tab - from)));
    if (tab == std::string_view::npos) return fields;
    from = tab + 1;
  }
}

constexpr std::string_view kHeader = "version\t2\n";

// A record's identity: its map and its disc.
std::string Key(std::string_view map, std::string_view fingerprint) {
  // The length in front keeps the border between the two parts: map "AB" with "C" gives "2:ABC",
  // map "A" with "BC" gives "1:ABC".
  std::string key = std::to_string(map.size());
  key += ':';
  key += map;
  key += fingerprint;
  return key;
}

// Writes the seven fields ParseDiscIndex asks for, in its order. Map names are held in CP437 and
// written as UTF-8; label and image path are only escaped.
std::string DiscLine(const IndexedDisc& d) {
  return "disc\t" + Escape(pc::Cp437ToUtf8(d.map)) + "\t" + std::string(1, d.driveLetter) + "\t" +
         Escape(d.fingerprint) + "\t" + std::to_string(d.bytes) + "\t" + Escape(d.label) + "\t" +
         Escape(d.image.string()) + "\n";
}

// Each file line repeats map and fingerprint, so a line can be assigned to its record wherever it
// stands and the narrowed readers can pick it out alone.
std::string RecordLines(const IndexedDisc& d, bool ended) {
  std::string out = DiscLine(d);
  const std::string map = Escape(pc::Cp437ToUtf8(d.map)), fingerprint = Escape(d.fingerprint);
  for (const std::string& f : d.checkFiles)
    out += "file\t" + map + "\t" + fingerprint + "\t" + Escape(pc::Cp437ToUtf8(f)) + "\n";
  if (ended) out += "end\t" + map + "\t" + fingerprint + "\n";
  return out;
}

// A file mapped into memory, read-only (empty when it cannot be).
class MappedFile {
 public:
  explicit MappedFile(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // A mapping of length zero is an error for mmap, so an empty file is left unmapped and reads
    // as empty text. The mapping outlives the descriptor closed below.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        data_ = static_cast<const char*>(p);
        size_ = static_cast<std::size_t>(st.st_size);
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
  }
  // A copy would unmap the same memory a second time.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  // The view is valid only while this object lives; the readers therefore parse before it goes out
  // of scope.
  std::string_view Text() const { return {data_ ? data_ : "", size_}; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// The second tab-separated field of a line.
std::string_view SecondField(std::string_view line) {
  std::size_t a = line.find('\t');
  if (a == std::string_view::npos) return {};
  std::size_t b = line.find('\t', a + 1);
  return line.substr(a + 1, b == std::string_view::npos ? line.npos : b - a - 1);
}

// Calls `f` with each line of `text` (without its line end).
template <typename F>
void EachLine(std::string_view text, F&& f) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!nl) nl = end;
    f(std::string_view(p, static_cast<std::size_t>(nl - p)));
    p = nl + 1;
  }
}

}  // namespace

// Brings the lookup tables up to date with records added straight to `discs`; a shortened vector
// has them rebuilt. The tables hold positions, which stay right when the vector moves its
// elements. As emplace keeps an existing entry, the first record of a map or fingerprint is the
// one found. Changing the map or fingerprint of a record already entered goes unnoticed.
void DiscIndex::CatchUp() const {
  if (hashed_ > discs.size()) {
    hashed_ = 0;
    byMap_.clear();
    byFingerprint_.clear();
    byKey_.clear();
  }
  for (; hashed_ < discs.size(); ++hashed_) {
    const IndexedDisc& d = discs[hashed_];
    byMap_.emplace(d.map, hashed_);
    byFingerprint_.emplace(d.fingerprint, hashed_);
    byKey_.emplace(Key(d.map, d.fingerprint), hashed_);
  }
}

// The pointer leads into `discs` and holds only until that vector changes.
const IndexedDisc* DiscIndex::OfMap(std::string_view map) const {
  CatchUp();
  auto it = byMap_.find(std::string(map));
  return it == byMap_.end() ? nullptr : &discs[it->second];
}

const IndexedDisc* DiscIndex::WithFingerprint(std::string_view fingerprint) const {
  CatchUp();
  auto it = byFingerprint_.find(std::string(fingerprint));
  return it == byFingerprint_.end() ? nullptr : &discs[it->second];
}

// A finished record of the disc, under whatever map, hides its unfinished ones.
const IndexedDisc* DiscIndex::UnfinishedWithFingerprint(std::string_view fingerprint) const {
  if (WithFingerprint(fingerprint)) return nullptr;
  for (const IndexedDisc& d : unfinished)
    if (d.fingerprint == fingerprint) return &d;
  return nullptr;
}

// A finished record supersedes the unfinished ones with its key, and each record superseded adds
// one to `waste`.
void DiscIndex::Put(IndexedDisc disc) {
  CatchUp();
  waste += std::erase_if(unfinished, [&](const IndexedDisc& d) {
    return d.map == disc.map && d.fingerprint == disc.fingerprint;
  });
  if (auto it = byKey_.find(Key(disc.map, disc.fingerprint)); it != byKey_.end()) {
    // Replaced in place: position, map and fingerprint stay the same, so the lookup tables remain
    // right.
    discs[it->second] = std::move(disc);
    ++waste;
    return;
  }
  discs.push_back(std::move(disc));
  CatchUp();
}

// Leaving out the end line of unfinished records makes them parse as unfinished again. Superseded
// records and unreadable lines are not carried over.
std::string FormatDiscIndex(const DiscIndex& index) {
  std::string out(kHeader);
  for (const IndexedDisc& d : index.discs) out += RecordLines(d, true);
  for (const IndexedDisc& d : index.unfinished) out += RecordLines(d, false);
  return out;
}

// Never fails: a line that fits nowhere adds to `waste` and is passed over. Without the header
// line, a disc line alone makes a finished record and end lines have no meaning.
DiscIndex ParseDiscIndex(std::string_view text) {
  DiscIndex index;
  index.current = text.starts_with(kHeader);
  // The records begun and not yet ended, by key, and the order they were begun in.
  std::unordered_map<std::string, IndexedDisc> open;
  std::vector<std::string> opened;
  bool first = true;
  EachLine(text, [&](std::string_view line) {
    // Only the first line can be the header; when the text does not start with it, that line is
    // parsed like the others.
    if (std::exchange(first, false) && index.current) return;
    if (line.empty()) return;
    auto f = Fields(line);
    if (f.size() == 7 && f[0] == "disc" && f[2].size() == 1) {
      IndexedDisc d;
      d.map = pc::Utf8ToCp437(f[1]);
      d.driveLetter = f[2][0];
      d.fingerprint = f[3];
      std::from_chars(f[4].data(), f[4].data() + f[4].size(), d.bytes);
      d.label = f[5];
      d.image = f[6];
      if (!index.current) {
        index.Put(std::move(d));
        return;
      }
      std::string key = Key(d.map, d.fingerprint);
      auto [it, added] = open.try_emplace(key);
      if (added)
        opened.push_back(key);
      else
        ++index.waste;
      // A record begun again before its end starts over: the new one has no check files yet, so
      // those gathered so far are dropped.
      it->second = std::move(d);
    } else if (f.size() == 4 && f[0] == "file") {
      const std::string map = pc::Utf8ToCp437(f[1]);
      if (auto it = open.find(Key(map, f[2])); it != open.end()) {
        it->second.checkFiles.push_back(pc::Utf8ToCp437(f[3]));
      } else {
        // A check file outside a begun record belongs to the disc's record (as the earlier format
        // writes them).
        index.CatchUp();
        if (auto at = index.byKey_.find(Key(map, f[2])); at != index.byKey_.end())
          index.discs[at->second].checkFiles.push_back(pc::Utf8ToCp437(f[3]));
        else
          ++index.waste;
      }
    } else if (f.size() == 3 && f[0] == "end" && index.current) {
      auto it = open.find(Key(pc::Utf8ToCp437(f[1]), f[2]));
      if (it == open.end()) {
        ++index.waste;
        return;
      }
      IndexedDisc d = std::move(it->second);
      open.erase(it);
      index.Put(std::move(d));
    } else {
      ++index.waste;
    }
  });
  // A key stands here twice when its record was begun, ended and begun again. Erasing it from
  // `open` on the first meeting keeps it from being added twice.
  for (const std::string& key : opened)
    if (auto it = open.find(key); it != open.end()) {
      index.unfinished.push_back(std::move(it->second));
      open.erase(it);
    }
  return index;
}

// A file that is missing or empty gives an index without discs and with `current` false, which
// makes DiscIndexAppender write the file before it appends.
DiscIndex ReadDiscIndex(const fs::path& mapsDirectory) {
  const MappedFile file(mapsDirectory / kDiscIndexFile);
  return ParseDiscIndex(file.Text());
}

DiscIndex ReadDiscIndexOfMap(const fs::path& mapsDirectory, std::string_view map) {
  const MappedFile file(mapsDirectory / kDiscIndexFile);
  const std::string_view text = file.Text();
  // For map H001 this finds "\tH001\t" in the raw bytes, without splitting lines of other maps. A
  // disc labelled H001 is hit as well, which the check of the second field sorts out.
  const std::string needle = "\t" + Escape(pc::Cp437ToUtf8(map)) + "\t";
  std::string kept;
  if (text.starts_with(kHeader)) kept = kHeader;
  // Every line of a record names its map in the second field: the lines holding the map's name between
  // tabs, kept when that is their second field.
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* p = begin; p < end;) {
    const void* hit = ::memmem(p, static_cast<std::size_t>(end - p), needle.data(), needle.size());
    if (!hit) break;
    const char* at = static_cast<const char*>(hit);
    const char* lineBegin = at;
    while (lineBegin > begin && lineBegin[-1] != '\n') --lineBegin;
    const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    if (!lineEnd) lineEnd = end;
    const std::string_view line(lineBegin, static_cast<std::size_t>(lineEnd - lineBegin));
    if (SecondField(line) == std::string_view(needle).substr(1, needle.size() - 2)) {
      kept += line;
      kept += '\n';
    }
    p = lineEnd + 1;
  }
  return ParseDiscIndex(kept);
}

// The records returned list no check file but this one, so the result must not be written back. A
// record scanned again without the file still comes back, with an empty list, because its key was
// found in the older lines; InsertDiscWithFile therefore looks through `checkFiles` again.
DiscIndex ReadDiscIndexWithFile(const fs::path& mapsDirectory, std::string_view checkFile) {
  const MappedFile file(mapsDirectory / kDiscIndexFile);
  const std::string_view text = file.Text();
  // The tab in front ties the match to the start of the field: "\A.EXE" does not match "\B\A.EXE".
  const std::string tail = "\t" + Escape(pc::Cp437ToUtf8(checkFile));
  // The records naming the file (map and fingerprint, as written), then those records' lines without
  // their other check files.
  std::unordered_map<std::string, bool> holders;
  EachLine(text, [&](std::string_view line) {
    if (line.starts_with("file\t") && line.ends_with(tail)) {
      std::string_view rest = line.substr(5, line.size() - 5 - tail.size());
      if (std::count(rest.begin(), rest.end(), '\t') == 1) holders.emplace(rest, true);
    }
  });
  std::string kept;
  if (text.starts_with(kHeader)) kept = kHeader;
  if (holders.empty()) return ParseDiscIndex(kept);
  EachLine(text, [&](std::string_view line) {
    std::string_view rest;
    if (line.starts_with("disc\t")) {
      // MAP  D  FINGERPRINT ...
      std::string_view fields = line.substr(5);
      // The drive letter between `a` and `b` is skipped: "H001\tD\tabc\t..." gives the key
      // "H001\tabc", the form in `holders`. A missing tab carries npos through to `c`.
      std::size_t a = fields.find('\t'), b = a == fields.npos ? a : fields.find('\t', a + 1);
      std::size_t c = b == fields.npos ? b : fields.find('\t', b + 1);
      if (c == fields.npos) return;
      if (!holders.count(std::string(fields.substr(0, a)) + "\t" +
                         std::string(fields.substr(b + 1, c - b - 1))))
        return;
    } else if (line.starts_with("end\t")) {
      if (!holders.count(std::string(line.substr(4)))) return;
    } else if (line.starts_with("file\t")) {
      if (!line.ends_with(tail) || !holders.count(std::string(line.substr(5, line.size() - 5 - tail.size()))))
        return;
    } else {
      return;
    }
    kept += line;
    kept += '\n';
  });
  return ParseDiscIndex(kept);
}

bool WriteDiscIndex(const fs::path& mapsDirectory, const DiscIndex& index, std::string& error) {
  const fs::path target = mapsDirectory / kDiscIndexFile;
  // The process number in the name keeps two processes writing at the same time off each other's
  // temporary file.
  const fs::path temp =
      mapsDirectory / (std::string(kDiscIndexFile) + "-" + std::to_string(::getpid()) + ".tmp");
  if (pc::ReplaceFile(target, temp, FormatDiscIndex(index))) return true;
  error = "cannot write " + target.string() + ": " + std::strerror(errno);
  return false;
}

// `read` has to be the folder's full index: when it is not current, the first append writes it
// over the file.
DiscIndexAppender::DiscIndexAppender(fs::path mapsDirectory, const DiscIndex& read)
    : directory_(std::move(mapsDirectory)), read_(read) {}

// The result is lost here; a caller that must know whether the records were written calls Close
// itself.
DiscIndexAppender::~DiscIndexAppender() {
  std::string error;
  Close(error);
}

// The file is opened at the first append. A failure sticks, so nothing is added behind a record
// that may have been written only in part.
bool DiscIndexAppender::Append(const std::string& lines, std::string& error) {
  const fs::path file = directory_ / kDiscIndexFile;
  if (fd_ < 0 && !failed_) {
    // An index of the earlier format, or none, is written whole in the current one first.
    if (!read_.current && !WriteDiscIndex(directory_, read_, error)) {
      failed_ = true;
      return false;
    }
    fd_ = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ >= 0) {
      // A line cut short at the end (a run killed while it appended) is ended before the next record.
      struct stat st {};
      // Starts as a line end, so that an empty file or a failed read adds no blank line.
      char last = '\n';
      if (::fstat(fd_, &st) == 0 && st.st_size > 0) {
        // fd_ is open for writing only, so the last byte needs a descriptor of its own.
        int rd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (rd >= 0) {
          if (::pread(rd, &last, 1, st.st_size - 1) != 1) last = '\n';
          ::close(rd);
        }
      }
      if (last != '\n' && !pc::WriteAll(fd_, "\n")) failed_ = true;
    }
  }
  if (fd_ < 0 || failed_ || !pc::WriteAll(fd_, lines)) {
    failed_ = true;
    error = "cannot write " + file.string();
    return false;
  }
  return true;
}

// Until End follows, a parse puts this record among the unfinished, which is how an interrupted
// run can be recognised.
bool DiscIndexAppender::Begin(const IndexedDisc& disc, std::string& error) {
  return Append(RecordLines(disc, false), error);
}

// Writes only the closing line: map and fingerprint must be those given to Begin, and check files
// added since then are not stored.
bool DiscIndexAppender::End(const IndexedDisc& disc, std::string& error) {
  return Append("end\t" + Escape(pc::Cp437ToUtf8(disc.map)) + "\t" + Escape(disc.fingerprint) + "\n", error);
}

bool DiscIndexAppender::Add(const IndexedDisc& disc, std::string& error) {
  return Append(RecordLines(disc, true), error);
}

bool DiscIndexAppender::Close(std::string& error) {
  // Nothing is open: true unless an append failed before, and `error` is left as it was.
  if (fd_ < 0) return !failed_;
  // Written data can still fail on its way to the disk, so success is reported only after
  // fdatasync and close have both succeeded.
  bool ok = !failed_ && ::fdatasync(fd_) == 0;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (!ok) error = "cannot write " + (directory_ / kDiscIndexFile).string();
  failed_ = !ok;
  return ok;
}

}  // namespace lumiroad

/*
 * Searches the map files of a launcher installation for a text and lists the maps with their entry
 * counts. RunFind and RunMaps both start with ListMaps, which mounts the installation as drive C
 * of a pc::Dos object, and then read the files one by one into a reused buffer. For a search the
 * query is folded once and given to a Matcher, which runs over the raw bytes; Search then walks
 * the lines to see which entry a hit is in and whether its place counts. Text stays in CP437 until
 * it is printed.
 */
#include "app/map_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iomanip>
#include <iostream>

#include "app/data_dir.h"
#include "app/options.h"
#include "catalogue/disc_index.h"
#include "catalogue/map_file.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "state/catalogue.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace app {

namespace {

namespace fs = std::filesystem;

// The folding of every CP437 byte: ASCII upper case to lower case, accented letters to their base.
constexpr std::array<unsigned char, 256> MakeFoldTable() {
  // Starts as the identity except for A to Z, where adding 32 gives the lower case ('D' 68 becomes
  // 'd' 100); the accented bytes are then overwritten. 0x8E and 0x84, the two cases of ä, both end
  // at 'a'.
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
  const struct {
    unsigned char to;
    const char* from;
  } bases[] = {
      {'a', "\x84\x8E\x83\x85\x86\x8F\xA0\xA6"},
      {'c', "\x80\x87"},
      {'e', "\x82\x88\x89\x8A\x90"},
      {'i', "\x8B\x8C\x8D\xA1"},
      {'n', "\xA4\xA5"},
      {'o', "\x93\x94\x95\x99\xA2\xA7"},
      {'u', "\x81\x96\x97\x9A\xA3"},
      {'y', "\x98"},
      {'s', "\xE1"},
  };
  for (const auto& b : bases)
    for (const char* p = b.from; *p; ++p) t[static_cast<unsigned char>(*p)] = b.to;
  return t;
}
constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

// Where the folded text can first match: the places of the query's rarest plain letter (or of a byte
// that only folds to itself) are looked for sixteen at a time, and each compared in full through the
// table, so that the text itself is never folded.
class Matcher {
 public:
  // Expects a query that has been through FoldForSearch; an upper case letter in it could never
  // match. The anchor is the byte with the lowest rank, the first one on a tie. In "doom", d has
  // rank 18, o is unusable and m has rank 12, so anchor_ is 3.
  explicit Matcher(std::string_view folded) : q_(folded) {
    int best = -1;
    for (std::size_t i = 0; i < q_.size(); ++i) {
      const int rank = AnchorRank(static_cast<unsigned char>(q_[i]));
      if (rank >= 0 && (best < 0 || rank < best)) {
        best = rank;
        anchor_ = i;
      }
    }
    anchored_ = best >= 0;
    anchorByte_ = static_cast<unsigned char>(anchored_ ? q_[anchor_] : 0);
    letter_ = anchorByte_ >= 'a' && anchorByte_ <= 'z';
  }

  // The first match at or after `from` in `text` (raw CP437), or npos.
  std::size_t Find(std::string_view text, std::size_t from) const {
    const std::size_t m = q_.size();
    // Also keeps the unsigned subtraction for last from wrapping. An empty query finds nothing.
    if (m == 0 || text.size() < m) return std::string_view::npos;
    // A query such as "sun", whose letters all have forms beyond their two cases, has no usable
    // anchor and is compared at one place after another.
    if (!anchored_) {
      for (std::size_t s = from; s + m <= text.size(); ++s)
        if (MatchesAt(text, s)) return s;
      return std::string_view::npos;
    }
    // Candidates: places of the anchor byte (in either case for a letter).
    std::size_t p = from + anchor_;
    // With 20 bytes of text, a query of 4 and anchor_ 3, the anchor can stand at 3 to 19.
    const std::size_t last = text.size() - m + anchor_;  // the last place the anchor can be
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(static_cast<char>(anchorByte_));
    // Setting bit 0x20 makes 'D' (0x44) equal to 'd' (0x64), so one compare finds both cases. For
    // a byte that is no letter nothing is set, as that could let different bytes match.
    const __m128i caseBit = _mm_set1_epi8(letter_ ? 0x20 : 0);
    // A full load has to end at last or before it, which also keeps it inside the text.
    while (p + 16 <= last + 1) {
      const __m128i chunk =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p)), caseBit);
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, want)));
      // Bit n stands for place p + n. The lowest bit is taken first and then cleared, so the
      // leftmost match is returned.
      while (mask) {
        const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(mask));
        if (MatchesAt(text, at - anchor_)) return at - anchor_;
        mask &= mask - 1;
      }
      p += 16;
    }
#endif
    // Handles the places left over by the vector loop, fewer than 16, or all of them where SSE2 is
    // missing.
    for (; p <= last; ++p)
      if (kFold[data[p]] == anchorByte_ && MatchesAt(text, p - anchor_)) return p - anchor_;
    return std::string_view::npos;
  }

  std::size_t size() const { return q_.size(); }

 private:
  // How good a folded byte is as the anchor (lower is rarer), or -1 when the vector compare cannot
  // find it: a letter whose only forms are its two cases, or a byte nothing else folds to.
  static int AnchorRank(unsigned char c) {
    constexpr std::string_view kRareFirst = "qxyjvpkwzfbgmocuhldtarsnie";
    int forms = 0;
    for (int i = 0; i < 256; ++i) forms += kFold[i] == c;
    // Two forms mean upper and lower case alone, which the vector compare covers. An e is refused
    // because é also folds to it and would be missed.
    if (c >= 'a' && c <= 'z')
      return forms == 2 ? static_cast<int>(kRareFirst.find(static_cast<char>(c))) : -1;
    // A digit qualifies with rank 0, as good as q. A space gets 40 and so comes after the letters,
    // whose ranks end at 25.
    if (forms != 1 || kFold[c] != c) return -1;
    return c == ' ' ? 40 : 0;
  }
  bool MatchesAt(std::string_view text, std::size_t s) const {
    // The caller has to make sure that the whole query fits at s; the bound is not checked here.
    for (std::size_t i = 0; i < q_.size(); ++i)
      if (kFold[static_cast<unsigned char>(text[s + i])] != static_cast<unsigned char>(q_[i])) return false;
    return true;
  }

  std::string q_;
  std::size_t anchor_ = 0;
  bool anchored_ = false;
  bool letter_ = false;
  unsigned char anchorByte_ = 0;
};

// The end of the line that starts at `pos` (at a CR, an LF, or the end).
std::size_t LineEnd(std::string_view text, std::size_t pos) {
  const char* p = text.data() + pos;
  const char* end = text.data() + text.size();
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return static_cast<std::size_t>(p - text.data());
}

std::vector<Found> Search(std::string_view map, const Matcher& matcher) {
  std::vector<Found> found;
  if (auto z = map.find('\x1A'); z != std::string_view::npos) map = map.substr(0, z);
  // A file without a raw hit is done here, before the work on its lines starts.
  std::size_t hit = matcher.Find(map, 0);
  if (hit == std::string_view::npos) return found;

  // Walk the lines as the reader does, up to the last hit and to the end of its entry.
  enum class Part { Fields, Description, Batch } part = Part::Fields;
  // Block 0 is the text before the first separator. It is no entry and is not searched, so entry
  // numbers start at 1.
  int block = 0, lineInBlock = 0, description = 0;
  std::string_view name, medium;
  bool matched = false;
  // Adds a matched entry once, however many hits it had.
  auto close = [&] {
    if (matched)
      found.push_back(
          {block, lumiroad::Cut(name, lumiroad::kNameWidth), lumiroad::Cut(medium, lumiroad::kFieldWidth)});
    matched = false;
  };
  std::size_t pos = 0;
  // Stops as soon as no hit is left and no matched entry is still waiting for its end.
  while (pos < map.size() && (hit != std::string_view::npos || matched)) {
    const std::size_t end = LineEnd(map, pos);
    std::size_t next = end;
    if (next < map.size())
      next += (map[next] == '\r' && next + 1 < map.size() && map[next + 1] == '\n') ? 2 : 1;
    // Bytes after the 255th of a line are ignored, but next still moves past them.
    const std::string_view line = map.substr(pos, std::min<std::size_t>(end - pos, 255));
    std::size_t width = 0;  // how much of the line the launcher shows, when it is searched
    if (line == lumiroad::kSeparator) {
      // Has to run before the block number goes up, or the entry would be reported under its
      // successor's number.
      close();
      ++block;
      lineInBlock = 0;
      description = 0;
      part = Part::Fields;
    } else if (block > 0) {
      ++lineInBlock;
      if (part == Part::Fields) {
        if (lineInBlock == 1) name = line, width = lumiroad::kNameWidth;
        if (lineInBlock == 2) medium = line, width = lumiroad::kFieldWidth;
        if (lineInBlock == 3) width = lumiroad::kFieldWidth;  // Art
        if (lineInBlock == 7) part = Part::Description;
      } else if (part == Part::Description) {
        // From the batch header to the next separator nothing is searched.
        if (line == lumiroad::kBatchHeader)
          part = Part::Batch;
        else if (++description <= lumiroad::kDescriptionLines)
          width = lumiroad::kDescriptionWidth;
      }
    }
    // Hits on this line count where the launcher shows them.
    while (hit != std::string_view::npos && hit < next) {
      // The match must end within the shown part: with a width of 10, four bytes at column 6 count
      // (6 + 4 = 10), at column 7 they do not. A match that runs over the line end fails the same
      // way.
      if (hit + matcher.size() <= pos + std::min(width, line.size())) matched = true;
      hit = matcher.Find(map, hit + 1);
    }
    pos = next;
  }
  close();
  return found;
}

// The maps of an installation: DOS names and host paths, sorted by name.
struct MapFile {
  std::string name;  // without extension
  fs::path host;
};

bool ListMaps(const std::string& launcher, pc::Dos& dos, std::vector<MapFile>& maps, std::string& error) {
  pc::DriveMapping c;
  c.letter = 'C';
  c.hostRoot = launcher.empty() ? UserLauncherDrive() : fs::path(launcher);
  std::string why;
  // The mount stays in dos after the return; RunMaps relies on it to find C:\MAPS.
  if (!dos.Mount(c, &why)) {
    error = "no launcher installation at " + c.hostRoot.string() + ": " + why;
    return false;
  }
  pc::SearchRec rec;
  for (bool found = dos.FindFirst("C:\\MAPS\\*.MAP", pc::kAttrArchive, rec); found; found = dos.FindNext(rec))
    if (auto host = dos.HostPath("C:\\MAPS\\" + rec.entry.name))
      maps.push_back({rec.entry.name.substr(0, rec.entry.name.rfind('.')), *host});
  return true;
}

// A whole file into `buffer`; false when it cannot be read.
bool ReadWhole(const fs::path& file, std::string& buffer) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  buffer.clear();
  std::size_t used = 0;
  for (;;) {
    // Leaves at least 64 KiB of room for the next read and doubles a larger buffer, so full reads
    // take the size from 65536 to 131072 and then 262144.
    if (buffer.size() < used + 65536) buffer.resize(std::max<std::size_t>(2 * buffer.size(), used + 65536));
    const ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Cuts off the unused room, which would otherwise be searched as text.
  buffer.resize(used);
  return true;
}

std::string Csv(const std::string& utf8) {
  if (utf8.find_first_of(",\"") == std::string::npos) return utf8;
  std::string q = "\"";
  for (char ch : utf8) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return q + "\"";
}

// Pads UTF-8 text to `width` characters.
std::string Pad(const std::string& utf8, std::size_t width) {
  std::size_t characters = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted. "Jäger" has six bytes but
  // five characters, so a width of 8 adds three spaces.
  for (unsigned char ch : utf8) characters += (ch & 0xC0) != 0x80;
  return characters >= width ? utf8 : utf8 + std::string(width - characters, ' ');
}

}  // namespace

std::string FoldForSearch(std::string_view cp437) {
  std::string folded(cp437);
  for (char& c : folded) c = static_cast<char>(kFold[static_cast<unsigned char>(c)]);
  return folded;
}

// The query must come from FoldForSearch. RunFind calls Search directly instead, so that the
// anchor is chosen once for all maps.
std::vector<Found> SearchMap(std::string_view map, std::string_view folded) {
  return Search(map, Matcher(folded));
}

const char* const kFindUsage =
    "usage: lumiroad find TEXT [--map NAME] [--csv] [--launcher DIR]\n"
    "Finds TEXT in the names, descriptions, media and kinds of every map's entries (upper and lower case,\n"
    "umlauts and their base letters alike) and prints map, entry number, name and medium.\n";

bool ParseFindOptions(const std::vector<std::string>& args, FindOptions& o, std::string& error) {
  bool haveText = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string v;
    if (args[i] == "--launcher") {
      if (!TakeOptionValue(args, i, o.launcher, error)) return false;
    } else if (args[i] == "--map") {
      if (!TakeOptionValue(args, i, v, error)) return false;
      // Brought to upper case CP437, since RunFind compares it byte for byte with the DOS names
      // from ListMaps.
      o.map = pc::dospath::Upper(pc::Utf8ToCp437(v));
    } else if (args[i] == "--csv") {
      o.csv = true;
    } else if (!args[i].empty() && args[i][0] == '-') {
      error = "unknown option '" + args[i] + "'";
      return false;
    } else if (!haveText) {
      o.text = args[i];
      haveText = true;
    } else {
      error = "find takes one TEXT (quote words that belong together)";
      return false;
    }
  }
  // The result is read from error, so the caller has to pass it in empty.
  if (!haveText || o.text.empty()) error = "find needs a TEXT to look for";
  return error.empty();
}

int RunFind(const FindOptions& o, std::ostream& out, std::ostream& err) {
  pc::Dos dos;
  std::vector<MapFile> maps;
  std::string error;
  if (!ListMaps(o.launcher, dos, maps, error)) {
    err << "lumiroad find: " << error << "\n";
    return 2;
  }
  const Matcher matcher(FoldForSearch(pc::Utf8ToCp437(o.text)));
  std::string buffer;
  std::size_t hits = 0;
  if (o.csv) out << "map,entry,name,medium\n";
  for (const MapFile& map : maps) {
    if (o.map && map.name != *o.map) continue;
    if (!ReadWhole(map.host, buffer)) continue;
    for (const Found& f : Search(buffer, matcher)) {
      ++hits;
      const std::string name = pc::Cp437ToUtf8(f.name), medium = pc::Cp437ToUtf8(f.medium);
      if (o.csv)
        out << Csv(pc::Cp437ToUtf8(map.name)) << "," << f.entry << "," << Csv(name) << "," << Csv(medium)
            << "\n";
      else
        out << Pad(pc::Cp437ToUtf8(map.name), 8) << " " << std::setw(5) << f.entry << "  " << Pad(name, 36)
            << "  " << medium << "\n";
    }
  }
  if (hits == 0 && !o.csv) err << "lumiroad find: nothing found\n";
  // The exit status is 0 with a hit and 1 without; 2 is returned above when the maps cannot be
  // listed. With --csv an empty result gives the header and no message.
  return hits ? 0 : 1;
}

const char* const kMapsUsage =
    "usage: lumiroad maps [--launcher DIR]\n"
    "Lists the maps of the launcher installation with their titles, entries and the discs they come from.\n";

bool ParseMapsOptions(const std::vector<std::string>& args, MapsOptions& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--launcher") {
      error = "unknown argument '" + args[i] + "'";
      return false;
    }
    if (!TakeOptionValue(args, i, o.launcher, error)) return false;
  }
  return true;
}

int RunMaps(const MapsOptions& o, std::ostream& out, std::ostream& err) {
  pc::Dos dos;
  std::vector<MapFile> maps;
  std::string error;
  if (!ListMaps(o.launcher, dos, maps, error)) {
    err << "lumiroad maps: " << error << "\n";
    return 2;
  }
  auto mapsHost = dos.HostPath("C:\\MAPS");
  const lumiroad::DiscIndex index = mapsHost ? lumiroad::ReadDiscIndex(*mapsHost) : lumiroad::DiscIndex{};
  std::string buffer;
  for (const MapFile& map : maps) {
    if (!ReadWhole(map.host, buffer)) continue;
    std::string_view text = buffer;
    if (auto z = text.find('\x1A'); z != std::string_view::npos) text = text.substr(0, z);
    // Blocks as the launcher counts them: up to each separator, and any text after the last one.
    std::size_t blocks = 0, pos = 0;
    // True while there is text after the last separator.
    bool open = false;
    while (pos < text.size()) {
      const std::size_t end = LineEnd(text, pos);
      open = true;
      if (text.substr(pos, std::min<std::size_t>(end - pos, 255)) == lumiroad::kSeparator)
        ++blocks, open = false;
      pos = end < text.size()
                ? end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1)
                : end;
    }
    // Title, separator, entry and separator give 2 blocks; without the closing separator it is 1 +
    // 1 = 2. Both print as one entry, because the title block is taken off below. An empty file
    // gives 1 and prints 0.
    blocks = std::max<std::size_t>(1, blocks + (open ? 1 : 0));
    const std::string title = lumiroad::Cut(text.substr(0, LineEnd(text, 0)), lumiroad::kMapTitleWidth);
    out << Pad(pc::Cp437ToUtf8(map.name), 8) << " " << std::setw(5) << blocks - 1 << "  "
        << Pad(pc::Cp437ToUtf8(title), 40);
    // A map may come from several discs, which are all added to its one line.
    for (const lumiroad::IndexedDisc& d : index.discs)
      if (d.map == map.name) out << "  [" << d.label << ": " << d.image.filename().string() << "]";
    out << "\n";
  }
  return 0;
}

}  // namespace app

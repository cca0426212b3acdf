// DIR: the listing of a directory (and those below it with /S), as its switches say.
#include <algorithm>
#include <iterator>

#include "machine/interpreter/command_interpreter.h"
#include "machine/interpreter/command_switches.h"
#include "machine/interpreter/command_text.h"
#include "platform/cp437.h"
#include "platform/text.h"

namespace machine {

using namespace command_text;

namespace {

// Rows of a screen page for DIR /P.
constexpr int kPageRows = 23;

bool IsDotEntry(const pc::DirEntry& e) { return e.name == "." || e.name == ".."; }

// /A's letters and the attributes they stand for.
struct AttributeLetter {
  char letter;
  std::uint8_t bit;
};
constexpr AttributeLetter kAttributeLetters[] = {{'D', pc::kAttrDirectory},
                                                 {'R', pc::kAttrReadOnly},
                                                 {'H', pc::kAttrHidden},
                                                 {'S', pc::kAttrSystem},
                                                 {'A', pc::kAttrArchive}};

// Whether an entry has the attributes /A's letters ask for.
bool HasAttributes(const pc::DirEntry& e, const std::string& attributes) {
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    bool negate = attributes[i] == '-';
    if (negate && ++i >= attributes.size()) break;
    auto letter = std::find_if(std::begin(kAttributeLetters), std::end(kAttributeLetters),
                               [&](const AttributeLetter& a) { return a.letter == attributes[i]; });
    if (letter == std::end(kAttributeLetters)) continue;
    if (((e.attributes & letter->bit) != 0) == negate) return false;
  }
  return true;
}

// What an entry is sorted by for one of /O's letters.
std::string SortKey(const pc::DirEntry& e, char what) {
  std::size_t dot = e.name.find('.');
  bool special = IsDotEntry(e);
  switch (what) {
    case 'N':
      return special ? e.name : e.name.substr(0, dot);
    case 'E':
      return special || dot == std::string::npos ? std::string() : e.name.substr(dot + 1);
    case 'S':
      return PadLeft(std::to_string(e.size), 10);
    case 'G':
      return (e.attributes & pc::kAttrDirectory) ? "0" : "1";
    default:
      return {};
  }
}

// Entries in /O's order (nothing changes for none).
void SortEntries(std::vector<pc::DirEntry>& entries, const std::string& order) {
  if (order.empty()) return;
  std::stable_sort(entries.begin(), entries.end(), [&](const pc::DirEntry& a, const pc::DirEntry& b) {
    for (std::size_t i = 0; i < order.size(); ++i) {
      bool reverse = order[i] == '-';
      if (reverse && ++i >= order.size()) break;
      std::string ka = SortKey(a, order[i]), kb = SortKey(b, order[i]);
      if (ka != kb) return reverse ? ka > kb : ka < kb;
    }
    return false;
  });
}

// "Datei(en)" with its count and bytes, as under each directory and in the total of /S.
std::string CountRow(std::uint64_t files, std::uint64_t bytes) {
  return PadLeft(std::to_string(files), 9) + " Datei(en)" + PadLeft(Grouped(bytes), 15) + " Bytes";
}

}  // namespace

// One DIR's listing: its switches, the rows shown so far (for /P) and the totals (for /S).
struct CommandInterpreter::DirListing {
  CommandInterpreter& c;
  const DirSwitches& s;
  std::string wildcard;
  int rows = 0;
  std::uint64_t totalFiles = 0, totalBytes = 0;
  bool anyFound = false;

  void Row(std::string_view text) {
    c.Line(text);
    if (s.pause && ++rows >= kPageRows) {
      rows = 0;
      c.PauseCommand();
    }
  }
  std::string Shown(std::string name) const { return s.lower ? pc::text::LowerAscii(name) : name; }
  void Heading(const std::string& full) {
    Row("");
    Row(" Verzeichnis von " + full);
    Row("");
  }
  // An entry's row without /W and /B: name, extension, and its size or <DIR>.
  std::string EntryRow(const pc::DirEntry& e, bool isDir) const {
    std::string name = e.name, ext;
    std::size_t dot = e.name.find('.');
    if (!IsDotEntry(e) && dot != std::string::npos) {
      name = e.name.substr(0, dot);
      ext = e.name.substr(dot + 1);
    }
    std::string row = PadRight(Shown(name), 8) + " " + PadRight(Shown(ext), 3);
    return row + (isDir ? std::string("    <DIR>") : PadLeft(Grouped(e.size), 14));
  }
  // The entries of one directory; `full` is its full path.
  void Entries(const std::vector<pc::DirEntry>& entries, const std::string& full) {
    anyFound = true;
    std::uint64_t files = 0, bytes = 0;
    if (!s.bare) Heading(full);
    std::string wideRow;
    int column = 0;
    for (const pc::DirEntry& e : entries) {
      bool isDir = (e.attributes & pc::kAttrDirectory) != 0;
      if (!isDir) {
        ++files;
        bytes += e.size;
      }
      if (s.bare) {
        Row(Shown(s.recurse ? Join(full, e.name) : e.name));
      } else if (s.wide) {
        wideRow += PadRight(Shown(isDir ? "[" + e.name + "]" : e.name), 16);
        if (++column == 5) {
          Row(Trim(wideRow));
          wideRow.clear();
          column = 0;
        }
      } else {
        Row(EntryRow(e, isDir));
      }
    }
    if (!wideRow.empty()) Row(Trim(wideRow));
    if (!s.bare) Row(CountRow(files, bytes));
    totalFiles += files;
    totalBytes += bytes;
  }
  // Lists one directory (and below it with /S); `dir` is how its pattern's directory is written.
  void List(const std::string& dir) {
    auto found = c.host_.List(dir + wildcard);
    std::vector<pc::DirEntry> entries;
    if (found)
      for (const pc::DirEntry& e : *found)
        if ((!s.attributesGiven || HasAttributes(e, s.attributes)) && !(s.bare && IsDotEntry(e)))
          entries.push_back(e);
    SortEntries(entries, s.order);
    std::string full = c.host_.FullPath(dir.empty() ? "." : dir).value_or(dir);
    if (full.size() > 3 && full.back() == '\\') full.pop_back();
    if (!entries.empty()) Entries(entries, full);
    if (!s.recurse) return;
    auto subdirectories = c.host_.List(Join(dir, "*.*"));
    if (!subdirectories) return;
    for (const pc::DirEntry& e : *subdirectories)
      if ((e.attributes & pc::kAttrDirectory) && !IsDotEntry(e))
        List(Join(dir.empty() ? "" : dir, e.name) + "\\");
  }
};

std::string CommandInterpreter::DirPattern(const std::string& arg) {
  if (arg.empty()) return "*.*";
  if (arg.back() == '\\' || arg.back() == ':') return arg + "*.*";
  if (!HasWildcard(arg) && host_.IsDirectory(arg)) return arg + "\\*.*";
  return HasExtension(arg) ? arg : arg + ".*";  // DIR NAME lists NAME.*
}

void CommandInterpreter::DirCommand(std::string_view tail) {
  std::string dircmd = Variable("DIRCMD").value_or("");
  DirSwitches s = ParseDirSwitches(Arguments(dircmd + " " + std::string(tail)));
  if (!s.error.empty()) {
    Line(s.error);
    return;
  }
  std::string pattern = DirPattern(s.paths.empty() ? std::string() : s.paths[0]);
  std::string base(DirectoryPart(pattern));
  char drive = IsDriveLetter(pattern[0]) && pattern.size() > 1 && pattern[1] == ':' ? UpperChar(pattern[0])
                                                                                    : host_.CurrentDrive();
  if (!host_.HasDrive(drive)) {
    Line(kBadDrive);
    return;
  }
  DirListing listing{*this, s, std::string(LastComponent(pattern))};
  if (!s.bare) {
    listing.Row("");
    VolumeLines(drive);
  }
  listing.List(base);
  if (!listing.anyFound) {
    if (!s.bare) listing.Heading(host_.FullPath(base.empty() ? "." : base).value_or(base));
    Line(kFileNotFound);
    return;
  }
  if (s.bare) return;
  if (s.recurse) {
    listing.Row("");
    listing.Row("     Anzahl der angezeigten Dateien:");
    listing.Row(CountRow(listing.totalFiles, listing.totalBytes));
  }
  listing.Row(PadLeft(Grouped(host_.Volume(drive).freeBytes), 34) + " Bytes frei");
}

}  // namespace machine

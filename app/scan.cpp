#include "app/scan.h"

#include <cdio/iso9660.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "app/data_dir.h"
#include "app/machine_config.h"
#include "app/open_map.h"
#include "app/options.h"
#include "app/scan_steps.h"
#include "catalogue/config.h"
#include "catalogue/disc_index.h"
#include "catalogue/entry_lines.h"
#include "catalogue/map_block.h"
#include "catalogue/map_file.h"
#include "machine/dosbox_session.h"
#include "machine/executable.h"
#include "platform/cp437.h"
#include "platform/disc_images.h"
#include "platform/dos.h"
#include "state/catalogue.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// The part after the last dot, so "GAME.EXE" gives "EXE" and a name without a dot gives an empty
// string, which KindRank ranks as no program.
std::string Extension(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string Stem(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Tells setup tools by the start of the name: "INSTAL" covers INSTALL and INSTALLR alike. "SET"
// and "INST" must match the whole stem, since as prefixes they would also catch names such as
// SETTER or INSTEAD.
bool IsInstaller(const std::string& name) {
  std::string stem = Stem(name);
  for (const char* prefix :
       {"SETUP", "INSTAL", "UNINST", "SETSOUND", "SOUNDSET", "CONFIG", "SETCARD", "SETMAIN"})
    if (stem.rfind(prefix, 0) == 0) return true;
  return stem == "SET" || stem == "INST" || stem == "SETUP32";
}

// Lower is preferred, and 3 means not a program. The comparison is case-sensitive, so names must
// come in upper case.
int KindRank(const std::string& name) {
  std::string ext = Extension(name);
  if (ext == "EXE") return 0;
  if (ext == "COM") return 1;
  if (ext == "BAT") return 2;
  return 3;
}

// The long names of an image's directories, read once per medium: libiso9660 names the primary tree's
// entries by their Rock Ridge names, and with Joliet walks the Joliet tree, whose directories are records
// of their own but whose files share the primary tree's blocks. A directory is found there by a file it
// holds.
struct ImageLongNames {
  std::map<std::uint64_t, std::vector<lsn_t>> files;  // primary directory's first block -> its files'
  std::map<std::uint64_t, std::string> primaryName;   // that directory's Rock Ridge (or ISO 9660) name
  std::map<lsn_t, std::string> joliet;                // a file's first block -> its directory's name
};

// A medium's directories as the launcher will see them on its drive.
struct Medium {
  pc::Dos dos;
  char letter;
  std::filesystem::path source;  // the host directory or the disc image
  // The directories entered so far: a damaged image can make a directory its own descendant.
  std::set<std::pair<std::uint64_t, std::uint64_t>> entered;
  std::optional<ImageLongNames> longNames;  // read at the first directory that needs its name
  // The entries to make after the walk, in their order.
  std::vector<std::function<void()>> later;
};

// A root such as "D:\" already ends in a backslash and must not get a second one. `dir` must not
// be empty, because its last character is read.
std::string Join(const std::string& dir, const std::string& name) {
  return dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

// Collects the whole listing before returning, so no search is open while ScanDirectory goes down
// into subdirectories. As in DOS, asking for an attribute adds such entries to the ordinary files.
// The "." and ".." entries are dropped, or the walk would turn back on itself.
std::vector<pc::DirEntry> List(Medium& m, const std::string& dir, std::uint8_t attributes) {
  std::vector<pc::DirEntry> entries;
  pc::SearchRec rec;
  for (bool found = m.dos.FindFirst(Join(dir, "*.*"), attributes, rec); found; found = m.dos.FindNext(rec))
    if (rec.entry.name != "." && rec.entry.name != "..") entries.push_back(rec.entry);
  return entries;
}

// The first lines of a text file (DOS text rules), or nothing when it is not there.
std::vector<std::string> ReadLines(Medium& m, const std::string& path, std::size_t count) {
  std::vector<std::string> lines;
  pc::TextFile f(m.dos, path);
  if (!f.Reset()) return lines;
  while (!f.Eof() && lines.size() < count) lines.push_back(f.ReadLine());
  f.Close();
  return lines;
}

// libiso9660 finds a directory by its path with strtok, whose state is one for the whole process: the
// discs walked on threads of their own take turns at it.
std::mutex isoPathLookup;

// Walks a tree from `path`, each directory once (a damaged image can make one its own descendant):
// visit(name, first block, the first blocks of its files).
void WalkIsoTree(iso9660_t* iso, const std::string& path, const std::string& name, std::set<lsn_t>& seen,
                 const std::function<void(const std::string&, lsn_t, const std::vector<lsn_t>&)>& visit) {
  std::unique_ptr<CdioISO9660FileList_t, void (*)(CdioISO9660FileList_t*)> list(nullptr,
                                                                                iso9660_filelist_free);
  {
    std::lock_guard lock(isoPathLookup);
    list.reset(iso9660_ifs_readdir(iso, path.c_str()));
  }
  if (!list) return;
  std::optional<lsn_t> self;
  std::vector<lsn_t> files;
  std::vector<std::string> subdirectories;
  for (CdioListNode_t* node = _cdio_list_begin(list.get()); node; node = _cdio_list_node_next(node)) {
    const auto* st = static_cast<const iso9660_stat_t*>(_cdio_list_node_data(node));
    const std::string_view entry = st->filename;
    if (entry == ".") {
      self = st->lsn;
    } else if (entry == ".." || entry.empty() || entry.find('/') != std::string_view::npos) {
      continue;
    } else if (st->type == iso9660_stat_s::_STAT_DIR) {
      subdirectories.emplace_back(entry);
    } else if (st->size > 0) {
      files.push_back(st->lsn);
    }
  }
  if (!self || !seen.insert(*self).second) return;
  visit(name, *self, files);
  for (const std::string& sub : subdirectories) WalkIsoTree(iso, path + sub + "/", sub, seen, visit);
}

ImageLongNames ReadImageLongNames(const fs::path& image) {
  ImageLongNames names;
  std::string error;
  if (iso9660_t* iso = pc::disc::OpenDataTrack(image, ISO_EXTENSION_NONE, nullptr, &error)) {
    std::set<lsn_t> seen;
    WalkIsoTree(iso, "/", "", seen,
                [&](const std::string& name, lsn_t self, const std::vector<lsn_t>& files) {
                  names.files[static_cast<std::uint64_t>(self)] = files;
                  names.primaryName[static_cast<std::uint64_t>(self)] = name;
                });
    iso9660_close(iso);
  }
  if (iso9660_t* iso = pc::disc::OpenDataTrack(image, ISO_EXTENSION_ALL, nullptr, &error)) {
    std::set<lsn_t> seen;
    WalkIsoTree(iso, "/", "", seen, [&](const std::string& name, lsn_t, const std::vector<lsn_t>& files) {
      for (lsn_t f : files) names.joliet.emplace(f, name);
    });
    iso9660_close(iso);
  }
  return names;
}

// The long name (Joliet, else Rock Ridge, else ISO 9660) of a directory of a disc image.
std::string LongImageDirectoryName(Medium& m, const std::string& dir) {
  if (!m.longNames) m.longNames = ReadImageLongNames(m.source);
  auto id = m.dos.DirectoryIdentity(dir);
  if (!id) return {};
  if (auto files = m.longNames->files.find(id->second); files != m.longNames->files.end())
    for (lsn_t f : files->second)
      if (auto j = m.longNames->joliet.find(f); j != m.longNames->joliet.end())
        return pc::Utf8ToCp437(j->second);
  auto primary = m.longNames->primaryName.find(id->second);
  return primary == m.longNames->primaryName.end() ? std::string() : pc::Utf8ToCp437(primary->second);
}

// A directory's long name: the host directory's own name, or the Joliet or Rock Ridge name on an image.
std::string LongDirectoryName(Medium& m, const std::string& dir) {
  if (m.dos.IsImageDrive(m.letter)) return LongImageDirectoryName(m, dir);
  auto host = m.dos.HostPath(dir);
  return host ? pc::Utf8ToCp437(host->filename().string()) : std::string();
}

// The lines read of a readme, at most.
constexpr std::size_t kReadmeLines = 400;

void ScanDirectory(Medium& m, const std::string& dir, const std::string& mediumName,
                   std::vector<ScannedEntry>& out, Summary& summary) {
  auto id = m.dos.DirectoryIdentity(dir);
  if (!id || !m.entered.insert(*id).second) {
    summary.loops.push_back(dir);
    return;
  }
  const bool root = dir.size() <= 3;
  auto entries = List(m, dir, pc::kAttrDirectory);
  std::vector<ProgramFile> programs;
  std::vector<std::string> subdirectories;
  std::map<std::string, std::string> texts;  // upper-case name -> name
  for (auto& e : entries) {
    if (e.attributes & pc::kAttrDirectory) {
      subdirectories.push_back(e.name);
    } else if (KindRank(e.name) < 3) {
      programs.push_back({e.name, e.size});
    } else if (e.name == "FILE_ID.DIZ" || Stem(e.name) == "README" || Stem(e.name) == "LIESMICH") {
      texts[e.name] = e.name;
    }
  }
  std::string dirName = root ? std::string() : dir.substr(dir.rfind('\\') + 1);
  MainProgram main = ChooseMainProgram(dirName, programs);
  // The root of a medium holds its own menu program and the programs' directories: both are catalogued.
  if (main.name.empty() || root) {
    if (subdirectories.empty() && main.name.empty() && !root) summary.noProgram.push_back(dir);
    if (!root || main.name.empty()) {
      for (auto& s : subdirectories) ScanDirectory(m, Join(dir, s), mediumName, out, summary);
      return;
    }
  }

  // The entry is made once every directory is listed (WalkMedium): the texts and programs are read
  // then, in the order their data lies on the medium.
  m.later.push_back([&m, &out, &summary, dir, root, dirName, main, texts, mediumName] {
    // Name and description: FILE_ID.DIZ first, else a readme's first lines, else the directory's name.
    std::vector<std::string> text;
    if (texts.count("FILE_ID.DIZ")) {
      text = ReadLines(m, Join(dir, "FILE_ID.DIZ"), kReadmeLines);
    } else {
      for (auto& [upper, name] : texts)
        if (upper != "FILE_ID.DIZ") {
          text = ReadLines(m, Join(dir, name), kReadmeLines);
          break;
        }
    }
    auto firstText = std::find_if(text.begin(), text.end(), [](const std::string& s) {
      return s.find_first_not_of(" \t\x1A") != std::string::npos;
    });
    ScannedEntry se;
    se.directory = dir;
    auto& e = se.entry;
    if (firstText != text.end()) {
      e.name = SafeMapLine(*firstText, lumiroad::kNameWidth);
      e.description = WrapDescription(std::vector<std::string>(firstText + 1, text.end()),
                                      lumiroad::kDescriptionWidth, lumiroad::kDescriptionLines);
    }
    if (e.name.empty() && !root) e.name = SafeMapLine(LongDirectoryName(m, dir), lumiroad::kNameWidth);
    if (e.name.empty())
      e.name = root && !mediumName.empty() ? mediumName : (root ? Stem(main.name) : dirName);
    e.name = lumiroad::Cut(e.name, lumiroad::kNameWidth);
    e.medium = mediumName;
    // An .EXE by its header; a .COM is DOS unless it is a Linux program.
    e.system = "DOS";
    if (KindRank(main.name) < 2) {
      std::string system = SystemOfExecutable(machine::ReadExecutableHeader(m.dos, Join(dir, main.name)));
      if (KindRank(main.name) == 0 || system == "Linux") e.system = system;
    }
    std::string path = Join(dir, main.name);
    path[0] = m.letter;
    if (e.system == "Linux") summary.linux.push_back(path);
    e.pruefdatei = lumiroad::Cut(path, lumiroad::kPruefdateiWidth);
    if (path.size() > lumiroad::kPruefdateiWidth)
      summary.guesses.push_back(dir + ": path longer than 77 characters");
    for (const std::string& line : lumiroad::WizardBatchLines(e.pruefdatei))
      if (machine::BatchLiteral(line).size() > lumiroad::kBatchWidth) {
        summary.guesses.push_back(dir + ": a batch line longer than 77 characters");
        break;
      }
    if (main.guess) summary.guesses.push_back(dir + ": chose " + main.name + " among several programs");
    out.push_back(std::move(se));
  });
  if (root)
    for (auto& s : subdirectories) ScanDirectory(m, Join(dir, s), mediumName, out, summary);
}

// Tells whether a line opens a new paragraph. A leading blank counts, so an indented line does
// too, and so does a 0x07 mark that SafeMapLine has already turned into a blank.
bool IsListMark(const std::string& line) {
  if (line.empty()) return false;
  const char c = line[0];
  return c == ' ' || c == '-' || c == '*' || c == '+' || c == '\xF9' || c == '\xFE' || c == '\x07';
}

// The words of a line, separated by blanks; a word longer than `width` in pieces of `width`.
std::vector<std::string> Words(const std::string& line, std::size_t width) {
  // With a width of 5, "abcdefg hi" gives "abcde", "fg" and "hi". Runs of blanks yield no empty
  // words. `width` must not be zero, or the inner loop would never advance.
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t j = line.find(' ', i);
    if (j == std::string::npos) j = line.size();
    for (std::size_t k = i; k < j; k += width) words.push_back(line.substr(k, std::min(width, j - k)));
    i = j;
  }
  return words;
}

}  // namespace

// Narrows the files step by step: installers out, best kind only, then the directory's name, then
// size. The name test comes after the choice of kind, so in GAME a START.EXE wins over GAME.COM.
// Without any program file the result has an empty name.
MainProgram ChooseMainProgram(const std::string& directoryName, const std::vector<ProgramFile>& files) {
  std::vector<ProgramFile> candidates;
  for (auto& f : files)
    if (!IsInstaller(f.name)) candidates.push_back(f);
  bool onlyInstallers = candidates.empty();
  if (onlyInstallers) candidates = files;
  if (candidates.empty()) return {};
  int best = 3;
  for (auto& c : candidates) best = std::min(best, KindRank(c.name));
  std::vector<ProgramFile> ofKind;
  for (auto& c : candidates)
    if (KindRank(c.name) == best) ofKind.push_back(c);
  // DOS stems have at most eight characters, so only that much of the directory's name is
  // compared: LONGNAMES matches LONGNAME.EXE.
  for (auto& c : ofKind)
    if (!directoryName.empty() &&
        Stem(c.name) == directoryName.substr(0, std::min<std::size_t>(8, directoryName.size())))
      return {c.name, false};
  // A lone program of the best kind is a sure choice, unless it is an installer picked from
  // several files, such as INSTALL.EXE beside SETUP.BAT.
  if (ofKind.size() == 1) return {ofKind[0].name, onlyInstallers && files.size() > 1};
  auto largest =
      std::max_element(ofKind.begin(), ofKind.end(), [](const ProgramFile& a, const ProgramFile& b) {
        // Of equally large files the one with the smaller name ranks higher, so A.EXE wins over
        // B.EXE and the result does not depend on the directory's order.
        return a.size != b.size ? a.size < b.size : a.name > b.name;
      });
  return {largest->name, true};
}

std::string SystemOfExecutable(const std::string& header) {
  switch (machine::KindOfHeader(header)) {
    case machine::ExecutableKind::Linux:
      return "Linux";
    case machine::ExecutableKind::Windows16:
      return "Windows";
    case machine::ExecutableKind::Windows32:
    case machine::ExecutableKind::Windows64:
      return "Windows 95";
    case machine::ExecutableKind::Dos:
    case machine::ExecutableKind::Unknown:
      break;
  }
  return "DOS";
}

std::string SafeMapLine(const std::string& text, std::size_t width) {
  std::string s;
  // The unsigned type matters: as a signed char, each code page 437 byte from 0x80 up would be
  // negative and become a blank.
  for (unsigned char c : text) s += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
  // Cutting and trimming come before the comparison below, because either could leave exactly a
  // header or separator text.
  s = lumiroad::Cut(s, width);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // Replacing the first character by a blank keeps the length, so the line still fits `width` but
  // no longer equals the reserved text.
  if (s == lumiroad::kBatchHeader || s == lumiroad::kDescriptionHeader || s == lumiroad::kSeparator)
    s = " " + s.substr(1);
  return s;
}

// Fills `current` word by word across input lines, so short readme lines join up, and moves it to
// `out` when it is full or its paragraph ends. `width` must be larger than 4, the longest
// indentation kept.
std::vector<std::string> WrapDescription(const std::vector<std::string>& text, std::size_t width,
                                         std::size_t count) {
  std::vector<std::string> out;
  std::string current;  // the line being filled
  std::string indent;
  auto flush = [&] {
    if (!current.empty()) out.push_back(current);
    current.clear();
  };
  for (const std::string& raw : text) {
    const std::string line = SafeMapLine(raw, 255);
    // A blank line ends the paragraph. A run of them leaves a single empty line in the result, and
    // none at its start.
    if (line.find_first_not_of(' ') == std::string::npos) {
      flush();
      if (!out.empty() && !out.back().empty()) out.emplace_back();
      continue;
    }
    if (IsListMark(line)) flush();
    if (current.empty()) {
      // A paragraph keeps the indentation of its first line (up to a few blanks).
      indent = line.substr(0, std::min<std::size_t>(line.find_first_not_of(' '), 4));
      current = indent;
    }
    // Words are split to the width left beside the indentation, so each piece fits on a fresh line
    // and the loop below never pushes a line of indentation alone.
    for (const std::string& word : Words(line, width - indent.size())) {
      const bool fresh = current.size() == indent.size();
      // With a width of 10, "  abc" and the word "defgh" would need 5 + 1 + 5 = 11 characters, so
      // the line is pushed and "  defgh" starts the next. A fresh line needs no blank before its
      // word.
      if (current.size() + (fresh ? 0 : 1) + word.size() > width) {
        flush();
        current = indent;
      }
      current += (current.size() == indent.size() ? "" : " ") + word;
    }
  }
  flush();
  while (!out.empty() && out.back().empty()) out.pop_back();
  if (out.size() > count) {
    out.resize(count);
    std::string& last = out.back();
    // Makes room for the three dots, so that the last line still fits `width`. Trailing blanks go
    // so that the dots follow the text directly.
    last = lumiroad::Cut(last, width - 3);
    while (!last.empty() && last.back() == ' ') last.pop_back();
    last += "...";
  }
  return out;
}

const char* const kScanUsage =
    "usage: lumiroad scan DIR-OR-IMAGE --map NAME [--title TEXT] [--medium TEXT] [--drive-letter D]\n"
    "                     [--launcher DIR] [--append | --force] [--dry-run]\n"
    "       lumiroad scan FOLDER-OF-IMAGES --all [--drive-letter D] [--launcher DIR] [--force] [--dry-run]\n"
    "Images: ISO, BIN/CUE and raw images with an ISO 9660 data track (.iso .cue .bin .img .nrg .mdf).\n"
    "--all catalogues every image of the folder and its subfolders into a map named after its volume\n"
    "label (a name another map has gets ~2, ~3 ... after the label's first characters); images catalogued\n"
    "before (the same disc) are skipped unless --force.\n"
    "Without --launcher the maps go into the user's launcher installation, made first on a fresh account.\n";

// `error` must be empty on entry, since the final result is read from it. Combinations are checked
// after the loop, so the order of the options does not matter.
bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) { return TakeOptionValue(args, i, out, error); };
    std::string v;
    if (a == "--map") {
      if (!value(o.map)) return false;
    } else if (a == "--title") {
      if (!value(v)) return false;
      // Set only when the option is given, so that an empty title stays distinct from no title,
      // which falls back to the medium's name.
      o.title = v;
    } else if (a == "--medium") {
      if (!value(v)) return false;
      o.medium = v;
    } else if (a == "--drive-letter") {
      if (!value(v)) return false;
      // Both "e" and "E:" are accepted, and both end up as 'E'.
      if (v.size() != 1 && !(v.size() == 2 && v[1] == ':')) {
        error = "--drive-letter needs one letter";
        return false;
      }
      o.driveLetter = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
      if (o.driveLetter < 'A' || o.driveLetter > 'Z') {
        error = "--drive-letter needs one letter";
        return false;
      }
    } else if (a == "--launcher") {
      if (!value(o.launcher)) return false;
    } else if (a == "--append") {
      o.append = true;
    } else if (a == "--force") {
      o.force = true;
    } else if (a == "--dry-run") {
      o.dryRun = true;
    } else if (a == "--all") {
      o.all = true;
    } else if (!a.empty() && a[0] == '-') {
      error = "unknown option '" + a + "'";
      return false;
    } else if (o.source.empty()) {
      o.source = a;
    } else {
      error = "only one medium can be scanned at a time";
      return false;
    }
  }
  if (o.source.empty())
    error = o.all ? "scan --all needs a folder of disc images" : "scan needs a directory or a disc image";
  else if (o.all && (!o.map.empty() || o.title || o.medium || o.append))
    error = "--all names each map after its disc; --map, --title, --medium and --append do not go with it";
  else if (o.all)
    return true;
  else if (o.map.empty())
    error = "scan needs --map NAME";
  else if (o.append && o.force)
    error = "--append and --force exclude each other";
  else {
    // The length is checked after the conversion because a letter such as "ü" takes two bytes in
    // UTF-8 but one in code page 437. The dot is refused separately, as MapDosPath adds the
    // extension.
    std::string name = pc::dospath::Upper(pc::Utf8ToCp437(o.map));
    if (name.size() > 8 || !pc::dospath::IsValidName(name) || name.find('.') != std::string::npos)
      error = "--map needs a DOS name of up to 8 characters";
    o.map = name;
  }
  return error.empty();
}

namespace {
std::string Utf8(const std::string& cp437) { return pc::Cp437ToUtf8(cp437); }
}  // namespace

// Identifies a disc image (nothing for a host directory). False, with the message, when the image
// cannot be read or was cut short.
bool IdentifySource(const std::string& source, std::optional<pc::disc::DiscIdentity>& disc,
                    std::string& error) {
  std::error_code ec;
  // Anything but a regular file passes here without a disc, even a missing path; the mount in
  // WalkMedium then decides whether it can be walked.
  if (!fs::is_regular_file(source, ec)) return true;
  std::string why;
  disc = pc::disc::IdentifyDisc(source, &why);
  if (!disc) {
    error = "cannot read " + source + ": " + why;
    return false;
  }
  // `disc` stays set in this case, by which RunScanOne tells an image that is cut short (status 1)
  // from an unreadable one (status 2).
  if (disc->truncated) {
    error = source + " is cut short (the volume's last block is not in the image); not catalogued";
    return false;
  }
  return true;
}

bool WalkMedium(const std::string& source, char letter, const std::string& mediumName, MediumScan& scan,
                std::string& error) {
  Medium medium{pc::Dos(), letter, source, {}};
  pc::DriveMapping mapping;
  mapping.letter = letter;
  mapping.hostRoot = source;
  mapping.cdrom = true;
  std::string why;
  if (!medium.dos.Mount(mapping, &why)) {
    error = "cannot read " + source + ": " + why;
    return false;
  }
  // Every directory is listed before any file is read: an image's directories lie together before the
  // files' data, which then is read in the order it lies in, instead of going back and forth.
  ScanDirectory(medium, std::string(1, letter) + ":\\", mediumName, scan.entries, scan.summary);
  for (auto& make : medium.later) make();
  return true;
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

bool OpenInstallation(const std::string& launcher, Installation& inst, std::string& error) {
  pc::DriveMapping c;
  c.letter = 'C';
  c.hostRoot = launcher.empty() ? UserLauncherDrive() : fs::path(launcher);
  // On a fresh account the user's installation is made as the launcher's first start makes it.
  std::error_code ec;
  if (launcher.empty() && !fs::exists(c.hostRoot, ec) && !PrepareUserInstallation(error)) return false;
  std::string why;
  if (!inst.dos.Mount(c, &why)) {
    error = "no launcher installation at " + c.hostRoot.string() + ": " + why;
    return false;
  }
  auto maps = inst.dos.HostPath("C:\\MAPS");
  auto attributes = inst.dos.GetAttributes("C:\\MAPS");
  if (!maps || !attributes || !(*attributes & pc::kAttrDirectory)) {
    error = c.hostRoot.string() + " is no launcher installation (it has no MAPS folder)";
    return false;
  }
  inst.maps = *maps;
  return true;
}

void ShowMapFirst(Installation& inst, const std::string& map, std::ostream& out) {
  // The map the launcher opens at its start (line 15 of its configuration file).
  std::string open;
  pc::TextFile ini(inst.dos, std::string("C:\\") + lumiroad::kConfigurationFile);
  if (ini.Reset()) {
    for (int i = 1; i < 15 && !ini.Eof(); ++i) ini.ReadLine();
    if (!ini.Eof()) open = pc::dospath::Upper(ini.ReadLine());
    ini.Close();
  }
  // Only the demo's maps give way: a map of the user's own stays the first screen.
  std::error_code ec;
  auto demo = DemoTemplate();
  const bool demoMap = !open.empty() && demo &&
                       fs::exists(*demo / "C" / "MAPS" / (Utf8(open) + ".MAP"), ec) &&
                       !lumiroad::ReadDiscIndexOfMap(inst.maps, open).OfMap(open);
  if (!open.empty() && !demoMap) return;
  std::string error;
  if (WriteOpenPlace(inst.dos, "C:\\", map, 1, error))
    out << "the launcher opens MAPS\\" << Utf8(map) << ".MAP at its start\n";
  else
    out << "lumiroad scan: " << error << "\n";
}

std::string MapDosPath(const std::string& map) { return "C:\\MAPS\\" + map + ".MAP"; }

std::vector<std::string> MapLines(const std::string& title, const std::vector<ScannedEntry>& entries,
                                  bool append) {
  std::vector<std::string> lines;
  if (!append) {
    lines.push_back(SafeMapLine(title, 255));
    lines.push_back(lumiroad::kSeparator);
  }
  for (auto& se : entries) {
    std::vector<std::string> block = lumiroad::EntryLines(se.entry);
    // The wizard's batch lines stand between the batch header and the entry's separator. A batch line
    // reads a single % as the start of a variable (a program named %PATH%.COM would not be the one
    // started): the names in them keep theirs doubled. The check file, a path, keeps it single.
    auto header = std::find(block.rbegin(), block.rend(), lumiroad::kBatchHeader);
    for (auto line = header.base(); line != block.end() && *line != lumiroad::kSeparator; ++line) {
      *line = machine::BatchLiteral(*line);
      // A program in the medium's root: "CD " alone would print the directory instead of changing to it.
      if (*line == "CD ") *line = "CD \\";
    }
    // A Windows program is started without CALL: Wine's command interpreter sets ERRORLEVEL wrongly
    // after CALL of a program. The wizard's CALL line is the last batch line.
    if (se.entry.system.starts_with("Windows")) {
      auto call = std::find(block.rbegin(), block.rend(), lumiroad::kSeparator) + 1;
      if (call != block.rend() && call->starts_with("CALL ")) call->erase(0, 5);
    }
    lines.insert(lines.end(), block.begin(), block.end());
  }
  return lines;
}

bool WriteMap(Installation& inst, const std::string& path, const std::vector<std::string>& lines, bool append,
              std::string& error) {
  pc::TextFile f(inst.dos, path);
  if (!(append ? f.Append() : f.Rewrite())) {
    error = "cannot write " + Utf8(path);
    return false;
  }
  for (auto& line : lines) f.WriteLine(line);
  // The results of the single writes are not looked at; Close decides whether the map counts as
  // written.
  if (!f.Close()) {
    error = "writing " + Utf8(path) + " failed; the map is as it was";
    return false;
  }
  return true;
}

lumiroad::IndexedDisc DiscRecord(const std::string& map, char letter, const std::string& image,
                                 const pc::disc::DiscIdentity& disc, const std::string& label,
                                 const std::vector<ScannedEntry>& entries) {
  lumiroad::IndexedDisc record;
  record.map = map;
  record.driveLetter = letter;
  record.fingerprint = disc.fingerprint;
  record.bytes = disc.bytes;
  record.label = Utf8(label);
  std::error_code ec;
  record.image = fs::canonical(image, ec);
  if (ec) record.image = fs::absolute(image);
  for (auto& se : entries) record.checkFiles.push_back(se.entry.pruefdatei.substr(2));
  return record;
}

// Records the map's disc in the index beside the maps (appended entries add their check files): one
// record appended to the index.
bool RecordDisc(Installation& inst, const std::string& map, char letter, const std::string& image,
                const pc::disc::DiscIdentity& disc, const std::string& label,
                const std::vector<ScannedEntry>& entries, bool append, std::string& error) {
  if (inst.maps.empty()) return true;
  const lumiroad::DiscIndex index = lumiroad::ReadDiscIndexOfMap(inst.maps, map);
  lumiroad::IndexedDisc record = DiscRecord(map, letter, image, disc, label, entries);
  if (append)
    for (const lumiroad::IndexedDisc& d : index.discs)
      if (d.map == map && d.fingerprint == disc.fingerprint)
        record.checkFiles.insert(record.checkFiles.begin(), d.checkFiles.begin(), d.checkFiles.end());
  // An index of the earlier format is written whole in the current one before the record is appended.
  const lumiroad::DiscIndex whole =
      index.current ? lumiroad::DiscIndex{} : lumiroad::ReadDiscIndex(inst.maps);
  lumiroad::DiscIndexAppender appender(inst.maps, index.current ? index : whole);
  return appender.Add(record, error) && appender.Close(error);
}

void ReportEntries(const MediumScan& scan, std::ostream& report) {
  for (auto& se : scan.entries)
    report << "entry: " << Utf8(se.entry.name) << "  " << Utf8(se.entry.pruefdatei) << "  ("
           << se.entry.system << ")\n";
  report << Counted(scan.entries.size(), "entry", "entries") << "\n";
  for (auto& d : scan.summary.noProgram) report << "no program: " << Utf8(d) << "\n";
  for (auto& g : scan.summary.guesses) report << "guess: " << Utf8(g) << "\n";
  for (auto& d : scan.summary.loops)
    report << "entered before, not again (a directory loop): " << Utf8(d) << "\n";
  for (auto& l : scan.summary.linux)
    report << "linux: " << Utf8(l)
           << " is a Linux program, not a DOS one; the machine starts it only from a drive marked native\n";
}

namespace {

// The check files of a map's entries and its last line.
struct MapFacts {
  std::set<std::string> checkFiles;
  std::string lastLine;
};

MapFacts ReadMapFacts(pc::Dos& dos, const std::string& path) {
  MapFacts facts;
  pc::TextFile in(dos, path);
  if (!in.Reset()) return facts;
  // The blocks after each separator line, the title's left out.
  std::optional<lumiroad::EntryReading> entry;
  while (!in.Eof()) {
    facts.lastLine = in.ReadLine();
    if (facts.lastLine == lumiroad::kSeparator)
      entry.emplace();
    else if (entry && entry->Take(facts.lastLine).kind == lumiroad::BlockLine::Pruefdatei)
      facts.checkFiles.insert(facts.lastLine);
  }
  in.Close();
  return facts;
}

// The map's lines: title and separator (unless appended), then the entries.
int RunScanOne(const ScanOptions& o, std::ostream& out, std::ostream& err) {
  std::string error;
  std::optional<pc::disc::DiscIdentity> disc;
  if (!IdentifySource(o.source, disc, error)) {
    err << "lumiroad scan: " << error << "\n";
    return disc ? 1 : 2;
  }
  std::string label;
  if (o.medium)
    label = pc::Utf8ToCp437(*o.medium);
  else if (disc && !disc->label.empty())
    label = disc->label;
  else {
    // A path ending in a slash has no filename part, so "/mnt/cd/" takes "cd" from its parent
    // path.
    label = fs::path(o.source).filename().string();
    if (label.empty()) label = fs::path(o.source).parent_path().filename().string();
    label = pc::Utf8ToCp437(label);
  }
  const std::string mediumName = SafeMapLine(label, lumiroad::kFieldWidth);

  MediumScan scan;
  if (!WalkMedium(o.source, o.driveLetter, mediumName, scan, error)) {
    err << "lumiroad scan: " << error << "\n";
    return 2;
  }
  // In a dry run `out` carries nothing but the map's lines, so it can be redirected to a file; the
  // report goes to `err`.
  std::ostream& report = o.dryRun ? err : out;
  const std::string title = o.title ? pc::Utf8ToCp437(*o.title) : mediumName;
  if (o.dryRun) {
    for (auto& line : MapLines(title, scan.entries, o.append)) out << Utf8(line) << "\n";
    ReportEntries(scan, report);
    return 0;
  }

  Installation inst;
  if (!OpenInstallation(o.launcher, inst, error)) {
    err << "lumiroad scan: " << error << "\n";
    return 2;
  }
  const std::string path = MapDosPath(o.map);
  const bool exists = inst.dos.GetAttributes(path).has_value();
  if (exists && !o.append && !o.force) {
    err << "lumiroad scan: " << Utf8(path) << " exists; use --append or --force\n";
    return 1;
  }
  if (o.append) {
    if (!exists) {
      err << "lumiroad scan: " << Utf8(path) << " does not exist to append to\n";
      return 1;
    }
    MapFacts facts = ReadMapFacts(inst.dos, path);
    // Entries go after the last separator, which must end the file.
    if (facts.lastLine != lumiroad::kSeparator) {
      err << "lumiroad scan: " << Utf8(path) << " does not end with a separator line; not appended\n";
      return 1;
    }
    // An entry whose check file the map has already is not added again.
    std::erase_if(scan.entries, [&](const ScannedEntry& se) {
      // The comparison includes the drive letter, so the same program under another letter counts
      // as a new entry.
      if (!facts.checkFiles.count(se.entry.pruefdatei)) return false;
      report << "already in the map: " << Utf8(se.entry.name) << "  " << Utf8(se.entry.pruefdatei) << "\n";
      return true;
    });
  }
  if (!WriteMap(inst, path, MapLines(title, scan.entries, o.append), o.append, error)) {
    err << "lumiroad scan: " << error << "\n";
    return 1;
  }
  out << (o.append ? "appended to " : "wrote ") << Utf8(path) << "\n";
  // The map is already written at this point, so a failing index is reported but does not change
  // the exit status.
  if (disc &&
      !RecordDisc(inst, o.map, o.driveLetter, o.source, *disc, mediumName, scan.entries, o.append, error))
    err << "lumiroad scan: the disc index: " << error << "\n";
  ReportEntries(scan, report);
  return 0;
}

}  // namespace

int RunScan(const ScanOptions& o, std::ostream& out, std::ostream& err) {
  return o.all ? RunScanAll(o, out, err) : RunScanOne(o, out, err);
}

}  // namespace app

#include "app/scan.h"

#include <cdio/iso9660.h>

#include <algorithm>
#include <iostream>
#include <map>

#include "app/data_dir.h"
#include "app/options.h"
#include "catalogue/catalogue.h"
#include "catalogue/entry_lines.h"
#include "catalogue/map_file.h"
#include "platform/cp437.h"
#include "platform/dos.h"

namespace app {

namespace {

std::string Extension(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string Stem(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool IsInstaller(const std::string& name) {
  std::string stem = Stem(name);
  for (const char* prefix :
       {"SETUP", "INSTAL", "UNINST", "SETSOUND", "SOUNDSET", "CONFIG", "SETCARD", "SETMAIN"})
    if (stem.rfind(prefix, 0) == 0) return true;
  return stem == "SET" || stem == "INST" || stem == "SETUP32";
}

int KindRank(const std::string& name) {
  std::string ext = Extension(name);
  if (ext == "EXE") return 0;
  if (ext == "COM") return 1;
  if (ext == "BAT") return 2;
  return 3;
}

// A medium's directories as the launcher will see them on its drive.
struct Medium {
  pc::Dos dos;
  char letter;
};

// The volume label of an ISO 9660 image, or nothing for a directory or an unlabelled image.
std::string VolumeLabel(const std::string& source) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source, ec)) return {};
  iso9660_t* iso = iso9660_open(source.c_str());
  if (!iso) return {};
  char* id = nullptr;
  std::string label;
  if (iso9660_ifs_get_volume_id(iso, &id) && id) label = id;
  free(id);
  iso9660_close(iso);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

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

std::string ReadHeader(Medium& m, const std::string& path) {
  pc::BinaryFile f(m.dos, path);
  std::string bytes;
  if (!f.Reset(1, pc::BinaryFile::Mode::Read)) return bytes;
  bytes.resize(4096);
  bytes.resize(f.BlockRead(bytes.data(), bytes.size()));
  // The new header lies where the old one points; read up to it when it is further in.
  if (bytes.size() >= 0x40) {
    std::uint32_t offset =
        static_cast<unsigned char>(bytes[0x3C]) | (static_cast<unsigned char>(bytes[0x3D]) << 8) |
        (static_cast<unsigned char>(bytes[0x3E]) << 16) | (static_cast<unsigned char>(bytes[0x3F]) << 24);
    if (offset + 4 > bytes.size() && offset < 1u << 20) {
      std::string more(offset + 4 - bytes.size(), '\0');
      more.resize(f.BlockRead(more.data(), more.size()));
      bytes += more;
    }
  }
  f.Close();
  return bytes;
}

struct ScannedEntry {
  lumiroad::NewEntry entry;
  std::string directory;
};

struct Summary {
  std::vector<std::string> noProgram;
  std::vector<std::string> guesses;
  std::vector<std::string> linux;  // main programs that are Linux executables
};

void ScanDirectory(Medium& m, const std::string& dir, const std::string& mediumName,
                   std::vector<ScannedEntry>& out, Summary& summary) {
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
  std::string dirName = dir.size() > 3 ? dir.substr(dir.rfind('\\') + 1) : std::string();
  MainProgram main = ChooseMainProgram(dirName, programs);
  if (main.name.empty() || dir.size() <= 3) {
    // No program here (or the root of the medium, which holds its menus): look further down.
    if (subdirectories.empty() && main.name.empty() && dir.size() > 3) summary.noProgram.push_back(dir);
    for (auto& s : subdirectories) ScanDirectory(m, Join(dir, s), mediumName, out, summary);
    return;
  }

  // Name and description: FILE_ID.DIZ first, else a readme's first lines, else the directory's name.
  std::vector<std::string> text;
  if (texts.count("FILE_ID.DIZ")) {
    text = ReadLines(m, Join(dir, "FILE_ID.DIZ"), 40);
  } else {
    for (auto& [upper, name] : texts)
      if (upper != "FILE_ID.DIZ") {
        text = ReadLines(m, Join(dir, name), 40);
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
    for (auto it = firstText + 1; it != text.end() && e.description.size() < lumiroad::kDescriptionLines;
         ++it)
      e.description.push_back(SafeMapLine(*it, lumiroad::kDescriptionWidth));
    while (!e.description.empty() && e.description.back().empty()) e.description.pop_back();
  }
  if (e.name.empty()) e.name = dirName;
  e.medium = mediumName;
  // An .EXE by its header; a .COM is DOS unless it is a Linux program.
  e.system = "DOS";
  if (KindRank(main.name) < 2) {
    std::string system = SystemOfExecutable(ReadHeader(m, Join(dir, main.name)));
    if (KindRank(main.name) == 0 || system == "Linux") e.system = system;
  }
  std::string path = Join(dir, main.name);
  path[0] = m.letter;
  if (e.system == "Linux") summary.linux.push_back(path);
  e.pruefdatei = lumiroad::Cut(path, lumiroad::kPruefdateiWidth);
  if (path.size() > lumiroad::kPruefdateiWidth)
    summary.guesses.push_back(dir + ": path longer than 77 characters");
  if (main.guess) summary.guesses.push_back(dir + ": chose " + main.name + " among several programs");
  out.push_back(std::move(se));
}

}  // namespace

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
  for (auto& c : ofKind)
    if (!directoryName.empty() &&
        Stem(c.name) == directoryName.substr(0, std::min<std::size_t>(8, directoryName.size())))
      return {c.name, false};
  if (ofKind.size() == 1) return {ofKind[0].name, onlyInstallers && files.size() > 1};
  auto largest =
      std::max_element(ofKind.begin(), ofKind.end(), [](const ProgramFile& a, const ProgramFile& b) {
        return a.size != b.size ? a.size < b.size : a.name > b.name;
      });
  return {largest->name, true};
}

std::string SystemOfExecutable(const std::string& h) {
  if (h.compare(0, 4,
                "\x7F"
                "ELF") == 0 ||
      h.compare(0, 2, "#!") == 0)
    return "Linux";
  if (h.size() < 0x40 || h[0] != 'M' || h[1] != 'Z') return "DOS";
  std::uint32_t relocations =
      static_cast<unsigned char>(h[0x18]) | (static_cast<unsigned char>(h[0x19]) << 8);
  if (relocations < 0x40) return "DOS";  // an old-style executable has no new header
  std::uint32_t offset = static_cast<unsigned char>(h[0x3C]) | (static_cast<unsigned char>(h[0x3D]) << 8) |
                         (static_cast<unsigned char>(h[0x3E]) << 16) |
                         (static_cast<std::uint32_t>(static_cast<unsigned char>(h[0x3F])) << 24);
  if (offset + 4 > h.size()) return "DOS";
  if (h.compare(offset, 4, std::string("PE\0\0", 4)) == 0) return "Windows 95";
  if (h.compare(offset, 2, "NE") == 0) {
    // The target operating system byte of the new header: 2 is Windows; 1 (OS/2) and others are not.
    std::uint8_t os = offset + 0x36 < h.size() ? static_cast<unsigned char>(h[offset + 0x36]) : 0;
    return os == 2 || os == 0 ? "Windows" : "DOS";
  }
  return "DOS";
}

std::string SafeMapLine(const std::string& text, std::size_t width) {
  std::string s;
  for (unsigned char c : text) s += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
  s = lumiroad::Cut(s, width);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s == lumiroad::kBatchHeader || s == lumiroad::kDescriptionHeader || s == lumiroad::kSeparator)
    s = " " + s.substr(1);
  return s;
}

const char* const kScanUsage =
    "usage: lumiroad scan DIR-OR-ISO --map NAME [--title TEXT] [--medium TEXT] [--drive-letter D]\n"
    "                     [--launcher DIR] [--append | --force] [--dry-run]\n";

bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) { return TakeOptionValue(args, i, out, error); };
    std::string v;
    if (a == "--map") {
      if (!value(o.map)) return false;
    } else if (a == "--title") {
      if (!value(v)) return false;
      o.title = v;
    } else if (a == "--medium") {
      if (!value(v)) return false;
      o.medium = v;
    } else if (a == "--drive-letter") {
      if (!value(v)) return false;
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
    error = "scan needs a directory or an ISO image";
  else if (o.map.empty())
    error = "scan needs --map NAME";
  else if (o.append && o.force)
    error = "--append and --force exclude each other";
  else {
    std::string name = pc::dospath::Upper(pc::Utf8ToCp437(o.map));
    if (name.size() > 8 || !pc::dospath::IsValidName(name) || name.find('.') != std::string::npos)
      error = "--map needs a DOS name of up to 8 characters";
    o.map = name;
  }
  return error.empty();
}

int RunScan(const ScanOptions& o, std::ostream& out, std::ostream& err) {
  Medium medium{pc::Dos(), o.driveLetter};
  pc::DriveMapping mapping;
  mapping.letter = o.driveLetter;
  mapping.hostRoot = o.source;
  mapping.cdrom = true;
  std::string why;
  if (!medium.dos.Mount(mapping, &why)) {
    err << "lumiroad scan: cannot read " << o.source << ": " << why << "\n";
    return 2;
  }
  std::string root = std::string(1, o.driveLetter) + ":\\";
  std::string mediumName;
  if (o.medium) {
    mediumName = lumiroad::Cut(pc::Utf8ToCp437(*o.medium), lumiroad::kFieldWidth);
  } else {
    std::string label = VolumeLabel(o.source);
    if (label.empty()) label = std::filesystem::path(o.source).filename().string();
    if (label.empty()) label = std::filesystem::path(o.source).parent_path().filename().string();
    mediumName = lumiroad::Cut(pc::Utf8ToCp437(label), lumiroad::kFieldWidth);
  }

  std::vector<ScannedEntry> entries;
  Summary summary;
  ScanDirectory(medium, root, mediumName, entries, summary);

  std::vector<std::string> lines;
  std::string title = o.title ? pc::Utf8ToCp437(*o.title) : mediumName;
  if (!o.append) {
    lines.push_back(SafeMapLine(title, 255));
    lines.push_back(lumiroad::kSeparator);
  }
  for (auto& se : entries)
    for (auto& line : lumiroad::EntryLines(se.entry)) lines.push_back(line);

  if (o.dryRun) {
    for (auto& line : lines) out << pc::Cp437ToUtf8(line) << "\n";
  } else {
    pc::Dos launcher;
    pc::DriveMapping c;
    c.letter = 'C';
    c.hostRoot = o.launcher.empty() ? UserLauncherDrive() : std::filesystem::path(o.launcher);
    if (!launcher.Mount(c, &why)) {
      err << "lumiroad scan: no launcher installation at " << c.hostRoot.string() << ": " << why << "\n";
      return 2;
    }
    std::string path = "C:\\MAPS\\" + o.map + ".MAP";
    auto exists = launcher.GetAttributes(path);
    if (exists && !o.append && !o.force) {
      err << "lumiroad scan: " << pc::Cp437ToUtf8(path) << " exists; use --append or --force\n";
      return 1;
    }
    if (o.append) {
      if (!exists) {
        err << "lumiroad scan: " << pc::Cp437ToUtf8(path) << " does not exist to append to\n";
        return 1;
      }
      // Entries go after the last separator, which must end the file.
      pc::TextFile in(launcher, path);
      std::string last;
      in.Reset();
      while (!in.Eof()) last = in.ReadLine();
      in.Close();
      if (last != lumiroad::kSeparator) {
        err << "lumiroad scan: " << pc::Cp437ToUtf8(path)
            << " does not end with a separator line; not appended\n";
        return 1;
      }
    }
    pc::TextFile f(launcher, path);
    if (!(o.append ? f.Append() : f.Rewrite())) {
      err << "lumiroad scan: cannot write " << pc::Cp437ToUtf8(path) << "\n";
      return 1;
    }
    for (auto& line : lines) f.WriteLine(line);
    if (!f.Close()) {
      err << "lumiroad scan: writing " << pc::Cp437ToUtf8(path) << " failed; the map is as it was\n";
      return 1;
    }
    out << (o.append ? "appended to " : "wrote ") << pc::Cp437ToUtf8(path) << "\n";
  }
  for (auto& se : entries)
    (o.dryRun ? err : out) << "entry: " << pc::Cp437ToUtf8(se.entry.name) << "  "
                           << pc::Cp437ToUtf8(se.entry.pruefdatei) << "  (" << se.entry.system << ")\n";
  std::ostream& report = o.dryRun ? err : out;
  report << entries.size() << " entries\n";
  for (auto& d : summary.noProgram) report << "no program: " << pc::Cp437ToUtf8(d) << "\n";
  for (auto& g : summary.guesses) report << "guess: " << pc::Cp437ToUtf8(g) << "\n";
  for (auto& l : summary.linux)
    report << "linux: " << pc::Cp437ToUtf8(l)
           << " is a Linux program, not a DOS one; the machine starts it only from a drive marked native\n";
  return 0;
}

}  // namespace app

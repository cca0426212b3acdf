#include "machine/dosbox_session.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <utility>

#include "machine/host_process.h"
#include "platform/cp437.h"
#include "platform/disc_images.h"
#include "platform/host_file.h"
#include "platform/text.h"

namespace machine {

namespace fs = std::filesystem;

namespace {

// SCRDUMP.COM (tests/dos/SCRDUMP.asm, where the build assembles it again to check these bytes): writes
// the 80x25 text screen into the file its command line names, 80 characters and CR LF a row.
constexpr std::array<unsigned char, 102> kScreenDump = {
    0xbe, 0x81, 0x00, 0xac, 0x3c, 0x20, 0x74, 0xfb, 0x8d, 0x54, 0xff, 0x3c, 0x20, 0x76, 0x03, 0xac, 0xeb,
    0xf9, 0xc6, 0x44, 0xff, 0x00, 0xb4, 0x3c, 0x31, 0xc9, 0xcd, 0x21, 0x72, 0x43, 0x89, 0xc3, 0xb8, 0x00,
    0xb8, 0x1e, 0xb9, 0x40, 0x00, 0x8e, 0xd9, 0x80, 0x3e, 0x49, 0x00, 0x07, 0x1f, 0x75, 0x03, 0xb8, 0x00,
    0xb0, 0x8e, 0xc0, 0x31, 0xf6, 0xbd, 0x19, 0x00, 0xbf, 0x66, 0x01, 0xb9, 0x50, 0x00, 0x26, 0x8a, 0x04,
    0x88, 0x05, 0x83, 0xc6, 0x02, 0x47, 0xe2, 0xf5, 0xc7, 0x05, 0x0d, 0x0a, 0xba, 0x66, 0x01, 0xb9, 0x52,
    0x00, 0xb4, 0x40, 0xcd, 0x21, 0x4d, 0x75, 0xde, 0xb4, 0x3e, 0xcd, 0x21, 0xb8, 0x00, 0x4c, 0xcd, 0x21};
constexpr std::string_view kScreenDumpName = "SCRDUMP.COM";
// What SCRDUMP.COM writes: 25 rows of 80 characters and CR LF.
constexpr std::size_t kScreenCaptureBytes = 25 * 82;

std::string Lower(std::string_view s) { return pc::text::LowerAscii(s); }

// A configuration line without its blanks and the CR of a DOS line end.
std::string_view Trim(std::string_view s) { return pc::text::Trim(s, " \t\r"); }

bool WriteFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a full disk shows in the stream state tested next.
  out.close();
  return static_cast<bool>(out);
}

// XKB layouts (and locale countries, upper case) with the DOSBox layout that types the same.
struct LayoutName {
  std::string_view from;
  std::string_view dosbox;
};
// The same code can mean different things in the two columns: XKB's gr maps to gk, while DOSBox's
// gr belongs to de and at.
constexpr std::array<LayoutName, 24> kXkbLayouts = {{
    {"de", "gr"},    {"at", "gr"}, {"ch", "sg"}, {"fr", "fr"}, {"be", "be"},    {"gb", "uk"},
    {"es", "sp"},    {"it", "it"}, {"nl", "nl"}, {"dk", "dk"}, {"no", "no"},    {"se", "sv"},
    {"fi", "su"},    {"pt", "po"}, {"br", "br"}, {"pl", "pl"}, {"hu", "hu"},    {"ru", "ru"},
    {"cz", "cz243"}, {"sk", "sk"}, {"tr", "tr"}, {"gr", "gk"}, {"is", "is161"}, {"us", ""},
}};
constexpr std::array<LayoutName, 22> kCountries = {{
    {"DE", "gr"}, {"AT", "gr"},    {"CH", "sg"}, {"LI", "sg"}, {"FR", "fr"}, {"BE", "be"},
    {"GB", "uk"}, {"ES", "sp"},    {"IT", "it"}, {"NL", "nl"}, {"DK", "dk"}, {"NO", "no"},
    {"SE", "sv"}, {"FI", "su"},    {"PT", "po"}, {"BR", "br"}, {"PL", "pl"}, {"HU", "hu"},
    {"RU", "ru"}, {"CZ", "cz243"}, {"TR", "tr"}, {"GR", "gk"},
}};

// The layouts of kXkbLayouts that DOSBox's keyboard files have for code page 437.
constexpr std::array<std::string_view, 12> kLayoutsOf437 = {"gr", "sg", "fr", "be", "uk", "sp",
                                                            "it", "nl", "ru", "su", "sv", "br"};

// Nullopt means that no layout is named and the caller may try its next source; an empty string
// means one is named but needs no DOSBox code or has none here. "de(nodeadkeys),us" gives "gr",
// "us" gives "", and an empty text gives nullopt.
std::optional<std::string> FromXkb(std::string_view layouts) {
  // The first of a comma-separated list, without its variant.
  std::string_view first = Trim(layouts.substr(0, layouts.find(',')));
  first = first.substr(0, first.find('('));
  if (first.empty()) return std::nullopt;
  std::string name = Lower(first);
  for (const LayoutName& l : kXkbLayouts)
    if (l.from == name) return std::string(l.dosbox);
  return std::string();
}

// The value of KEY= in a shell-style file such as /etc/default/keyboard.
std::string ShellValue(std::string_view text, std::string_view key) {
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = Trim(line);
    // The character after the key has to be =, so a longer name that starts with the key does not
    // match.
    if (l.size() > key.size() && l.substr(0, key.size()) == key && l[key.size()] == '=') {
      std::string_view value = l.substr(key.size() + 1);
      // The length test keeps a lone quote from being taken as its own closing quote.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
  }
  return {};
}

// A host path as DOSBox's MOUNT takes it in a start line (which expands %NAME%: a % is doubled); nothing
// for a path it cannot quote. The drives are mounted through plain names of ours (SessionLinks); this is
// for the session folder, whose temporary directory is the user's.
std::optional<std::string> Quoted(const fs::path& path) {
  std::string s = path.string();
  if (s.find('"') != std::string::npos || s.find('\n') != std::string::npos ||
      s.find('\r') != std::string::npos)
    return std::nullopt;
  return "\"" + BatchLiteral(s) + "\"";
}

// The words of a DOSBox command line as its own commands split them: at blanks, a quoted part one word
// (without its quotes).
std::vector<std::string> DosBoxWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, inQuote = false;
  for (char c : line) {
    if (inQuote) {
      if (c == '"') {
        inQuote = false;
        words.push_back(std::move(word));
        word.clear();
      } else {
        word += c;
      }
    } else if (inWord) {
      if (c == ' ' || c == '\t') {
        inWord = false;
        words.push_back(std::move(word));
        word.clear();
      } else {
        word += c;
      }
    } else if (c == '"') {
      inQuote = true;
    } else if (c != ' ' && c != '\t') {
      word += c;
      inWord = true;
    }
  }
  if (inWord || inQuote) words.push_back(std::move(word));
  return words;
}

}  // namespace

std::optional<fs::path> DefaultDosBoxConfig(const fs::path& home, const fs::path& xdgConfigHome) {
  // Newest goes by file name in byte order, not by file time: dosbox-0.74.conf wins over
  // dosbox-0.73.conf. A missing directory only sets ec, and the loop then runs zero times.
  auto newest = [](const fs::path& dir, std::string_view prefix) -> std::optional<fs::path> {
    std::error_code ec;
    std::optional<fs::path> best;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) != 0 || e.path().extension() != ".conf" || !e.is_regular_file(ec)) continue;
      if (!best || name > best->filename().string()) best = e.path();
    }
    return best;
  };
  if (!home.empty())
    if (auto found = newest(home / ".dosbox", "dosbox-")) return found;
  // An unset XDG_CONFIG_HOME falls back to ~/.config; with no home either, the path stays empty
  // and is not searched.
  fs::path config = !xdgConfigHome.empty() ? xdgConfigHome : (home.empty() ? fs::path() : home / ".config");
  if (!config.empty())
    if (auto found = newest(config / "dosbox", "dosbox")) return found;
  return std::nullopt;
}

namespace {

// The value (lower case) a DOSBox configuration gives `key` in `section` (both lower case): the last
// setting counts, as DOSBox reads the file from top to bottom. Nothing where it sets none.
std::optional<std::string> ConfigValue(std::string_view configText, std::string_view section,
                                       std::string_view key) {
  std::istringstream in{std::string(configText)};
  std::string line;
  const std::string header = "[" + std::string(section) + "]";
  bool inSection = false;
  std::optional<std::string> value;
  while (std::getline(in, line)) {
    std::string_view l = Trim(line);
    if (l.empty() || l.front() == '#') continue;
    if (l.front() == '[') {
      inSection = Lower(l.substr(0, l.find(']') + 1)) == header;
      continue;
    }
    if (!inSection) continue;
    std::size_t eq = l.find('=');
    if (eq != std::string_view::npos && Lower(Trim(l.substr(0, eq))) == key)
      value = Lower(Trim(l.substr(eq + 1)));
  }
  return value;
}

}  // namespace

bool ConfigSetsKeyboardLayout(std::string_view configText) {
  const auto value = ConfigValue(configText, "dos", "keyboardlayout");
  return value && !value->empty() && value->rfind("auto", 0) != 0;
}

bool ConfigSetsOwnValue(std::string_view configText, std::string_view section, std::string_view key,
                        std::string_view dosboxDefault) {
  const auto value = ConfigValue(configText, section, key);
  return value && !value->empty() && *value != dosboxDefault;
}

std::string DesktopKeyboardLayout(const std::function<const char*(const char*)>& getenv,
                                  std::string_view systemKeyboard) {
  // A layout named here ends the search even if it maps to an empty string, so a US desktop is not
  // overruled by a German locale.
  if (const char* xkb = getenv("XKB_DEFAULT_LAYOUT"); xkb && *xkb)
    if (auto layout = FromXkb(xkb)) return *layout;
  if (auto layout = FromXkb(ShellValue(systemKeyboard, "XKBLAYOUT"))) return *layout;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    // The first variable that is not empty decides alone: with LC_ALL=C, LANG=de_DE.UTF-8 is not
    // looked at and the result is empty.
    const char* locale = getenv(name);
    if (!locale || !*locale) continue;
    // language_COUNTRY.codeset@modifier
    std::string_view l = locale;
    std::size_t underscore = l.find('_');
    if (underscore == std::string_view::npos) return {};
    // Two letters after the underscore: "de_DE.UTF-8" gives "DE", which maps to "gr".
    std::string_view country = l.substr(underscore + 1, 2);
    for (const LayoutName& c : kCountries)
      if (c.from == country) return std::string(c.dosbox);
    return {};
  }
  return {};
}

std::vector<UserMount> UserMounts(std::string_view configText, const fs::path& home) {
  std::vector<UserMount> mounts;
  std::istringstream in{std::string(configText)};
  std::string raw;
  bool inAutoexec = false;
  while (std::getline(in, raw)) {
    std::string_view line = Trim(raw);
    if (!line.empty() && line.front() == '[') {
      inAutoexec = Lower(line.substr(0, line.find(']') + 1)) == "[autoexec]";
      continue;
    }
    if (!inAutoexec) continue;
    if (!line.empty() && line.front() == '@') line.remove_prefix(1);
    std::vector<std::string> words = DosBoxWords(line);
    if (words.empty()) continue;
    std::string command = Lower(words[0]);
    if (std::size_t slash = command.find_last_of("\\/:"); slash != std::string::npos)
      command = command.substr(slash + 1);
    if (command.size() > 4 && command.substr(command.size() - 4) == ".com")
      command.resize(command.size() - 4);
    const bool image = command == "imgmount";
    if (!image && command != "mount") continue;
    // Switches and the values of those that take one; what is left is the letter and the path(s).
    std::vector<std::string> left;
    std::string type = image ? "hdd" : "dir";  // DOSBox's default types
    bool unmount = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
      std::string w = Lower(words[i]);
      if (w.size() < 2 || w[0] != '-') {
        left.push_back(words[i]);
        continue;
      }
      if (w == "-u") unmount = true;
      if (w == "-t" || w == "-size" || w == "-freesize" || w == "-label" || w == "-usecd" || w == "-fs" ||
          w == "-ide") {
        if (++i < words.size() && w == "-t") type = Lower(words[i]);
      }
    }
    if (unmount || left.size() < 2) continue;
    // A CD-ROM (a folder or an ISO) is read-only; a folder and a hard disc or floppy image DOSBox writes.
    const bool writable = type != "cdrom" && type != "iso";
    for (std::size_t i = 1; i < left.size() && (image || i == 1); ++i) {
      std::string path = left[i];
      // "~" and "~/..." as DOSBox expands them, with HOME.
      bool tilde = path == "~" || path.rfind("~/", 0) == 0;
      if (tilde) {
        if (home.empty()) continue;
        path = home.string() + path.substr(1);
      }
      if (!fs::path(path).is_absolute()) continue;  // a DOS path, or one from DOSBox's working folder
      mounts.push_back({path, writable, tilde});
    }
  }
  return mounts;
}

std::string SessionConfig(const SessionPlan& plan) {
  std::ostringstream out;
  out << "[sdl]\nfullscreen=" << (plan.fullScreen && !plan.headless ? "true" : "false") << "\n";
  if (plan.place && !plan.headless) {
    // The window at the launcher's size: DOSBox fits its picture into it, keeping the picture's
    // proportions. Only a scaling output takes the size; of those, the overlay works on a display
    // without OpenGL (an untrusted client's), where "opengl" would fall back to the unscaled surface.
    if (!plan.userWindowSize)
      out << "windowresolution=" << plan.place->width << "x" << plan.place->height << "\n";
    if (!plan.userOutput) out << "output=overlay\n";
  }
  if (plan.headless) out << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n";
  // DOSBox appends this [autoexec] to the user's own.
  out << "[autoexec]\n@echo off\n";
  auto mount = [&](char letter, const std::string& how) {
    out << "mount -u " << letter << " > NUL\n" << how << " > NUL\n";
  };
  for (const SessionDrive& d : plan.drives) {
    auto host = Quoted(d.host);
    if (!host) continue;
    if (d.image)
      mount(d.letter, std::string("imgmount ") + d.letter + " " + *host + " -t iso");
    else
      mount(d.letter, std::string("mount ") + d.letter + " " + *host + (d.cdrom ? " -t cdrom" : ""));
  }
  if (auto session = Quoted(plan.sessionDirectory))
    mount(plan.sessionDrive, std::string("mount ") + plan.sessionDrive + " " + *session);
  for (const std::string& line : plan.extraAutoexec) out << line << "\n";
  // The desktop's layout with the code page of the launcher's text, where [dos] keyboardlayout would load
  // it with the layout's own default (858 for gr); a layout that DOSBox has for no 437 keeps its own.
  if (!plan.keyboardLayout.empty())
    out << "keyb " << plan.keyboardLayout
        << (std::find(kLayoutsOf437.begin(), kLayoutsOf437.end(), plan.keyboardLayout) != kLayoutsOf437.end()
                ? " 437"
                : "")
        << " > NUL\n";
  for (const SessionDrive& d : plan.drives)
    out << d.letter << ":\ncd " << BatchLiteral(d.currentDirectory) << "\n";
  out << "config -securemode > NUL\n";
  out << plan.currentDrive << ":\ncls\n";
  out << "call " << plan.sessionDrive << ":\\" << kSessionBatch << "\n";
  if (plan.shell && !plan.headless) {
    // The user goes on at DOSBox's prompt; its EXIT ends DOSBox, and so the shell.
    out << "@echo on\n";
    return out.str();
  }
  if (plan.headless || plan.captureScreen)
    out << "@echo off\n"
        << plan.sessionDrive << ":\\" << kScreenDumpName << " " << plan.sessionDrive << ":\\"
        << kScreenCapture << "\n";
  out << "exit\n";
  return out.str();
}

std::string BatchLiteral(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

std::string_view ScreenDumpProgram() {
  // The size is given because the program contains zero bytes, at which a C string would end.
  return std::string_view(reinterpret_cast<const char*>(kScreenDump.data()), kScreenDump.size());
}

namespace {

// A line whose command is the machine's shell (COMMAND, COMMAND.COM, or its COMSPEC path, C:\COMMAND.COM)
// runs DOSBox's own shell instead (%COMSPEC% in the session), so that COMMAND /C stays on this PC with its
// drives and memory, whatever COMMAND.COM file the current directory holds: to the machine, every
// COMMAND.COM is its shell, and its own is no DOS program.
std::string WithSessionShell(const std::string& line, std::string_view machineShell) {
  std::size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t' || line[start] == '@')) ++start;
  std::size_t end = line.find_first_of(" \t/", start);
  if (end == std::string::npos) end = line.size();
  std::string word = pc::dospath::Upper(std::string_view(line).substr(start, end - start));
  if (word != "COMMAND" && word != "COMMAND.COM" &&
      (machineShell.empty() || word != pc::dospath::Upper(machineShell)))
    return line;
  return line.substr(0, start) + "%COMSPEC%" + line.substr(end);
}

}  // namespace

std::string SessionBatch(const SessionRequest& request) {
  std::string text = request.echo ? "@ECHO ON\r\n" : "@ECHO OFF\r\n";
  std::string machineShell;
  for (const std::string& entry : request.environment) {
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string name = entry.substr(0, eq), value = entry.substr(eq + 1);
    if (name == "COMSPEC") {
      machineShell = value;
      continue;
    }
    if (name == "PATH") {
      // Without empty elements (PATH D:\TOOLS;%PATH% on an empty PATH leaves one), Z:\ last.
      std::string kept;
      bool z = false;
      for (std::size_t at = 0; at <= value.size();) {
        std::size_t end = std::min(value.find(';', at), value.size());
        std::string_view dir = Trim(std::string_view(value).substr(at, end - at));
        at = end + 1;
        if (dir.empty()) continue;
        z = z || dir == "Z:\\" || dir == "Z:" || dir == "z:\\" || dir == "z:";
        kept += (kept.empty() ? "" : ";") + std::string(dir);
      }
      value = z ? kept : kept + (kept.empty() ? "" : ";") + "Z:\\";
    }
    // A batch line reads %% as %.
    std::string quoted;
    for (char c : value) {
      if (c == '\r' || c == '\n') continue;
      quoted += c;
      if (c == '%') quoted += '%';
    }
    text += "@SET " + name + "=" + quoted + "\r\n";
  }
  for (const std::string& line : request.lines) text += WithSessionShell(line, machineShell) + "\r\n";
  return text;
}

std::optional<EchoFile> EchoAsFile(std::string_view line, char sessionDrive, std::string_view name) {
  std::string_view rest = Trim(line);
  while (!rest.empty() && rest.front() == '@') rest = Trim(rest.substr(1));
  if (rest.size() < 5 || Lower(rest.substr(0, 4)) != "echo" || (rest[4] != ' ' && rest[4] != '.'))
    return std::nullopt;
  if (rest.find_first_of("|<") != std::string_view::npos) return std::nullopt;
  // %% is a % of the text; a single one starts a variable, which only DOSBox knows.
  for (std::size_t i = rest.find('%'); i != std::string_view::npos; i = rest.find('%', i + 2))
    if (i + 1 >= rest.size() || rest[i + 1] != '%') return std::nullopt;
  // The text up to the first '>', the target after it (one word, as both shells read it).
  std::size_t sign = rest.find('>');
  if (sign == std::string_view::npos) return std::nullopt;
  const bool append = rest.substr(sign, 2) == ">>";
  std::string_view target = Trim(rest.substr(sign + (append ? 2 : 1)));
  if (target.empty() || target.find_first_of(" \t>%") != std::string_view::npos) return std::nullopt;
  // As MS-DOS's ECHO: after "ECHO." all of it, after "ECHO " the rest without that one blank.
  std::string_view text = rest.substr(5, sign - 5);
  if (text.empty() || (text.back() != ' ' && text.back() != '\t')) return std::nullopt;  // DOSBox agrees
  std::string word = Lower(Trim(text));
  if (rest[4] == ' ' && (word.empty() || word == "on" || word == "off")) return std::nullopt;
  EchoFile file;
  for (std::size_t i = 0; i < text.size(); ++i) {
    file.bytes += text[i];
    if (text[i] == '%') ++i;
  }
  file.bytes += "\r\n";
  // Never echoed: with ECHO ON DOSBox would show our TYPE in place of the line.
  file.line = std::string("@TYPE ") + sessionDrive + ":\\" + std::string(name) + (append ? " >> " : " > ") +
              std::string(target);
  return file;
}

namespace {

// The text screen DOSBox left, rows without their trailing blanks, the empty rows at the end left out.
std::string ScreenText(std::string_view capture) {
  std::vector<std::string> rows;
  std::istringstream in{std::string(capture)};
  std::string row;
  // Splitting at LF leaves the CR on the row, which the trimming below removes along with the
  // padding. Empty rows between filled ones stay; a blank screen gives an empty text.
  while (std::getline(in, row)) {
    while (!row.empty() && (row.back() == ' ' || row.back() == '\r' || row.back() == '\0')) row.pop_back();
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (const std::string& r : rows) text += r + "\r\n";
  return text;
}

// Each drive's host folder or image under a plain name in `media` (C, D.iso; a cue sheet as E/disc.cue
// with the files it names beside it under the names it gives them, as DOSBox looks for them beside the
// sheet), so that DOSBox's start lines mount a drive whatever its host path holds. The links lead to
// the drives' own paths, which the sandbox shows at their places. False when a link cannot be made.
bool LinkDrives(const pc::Dos& dos, const fs::path& media, std::vector<SessionDrive>& drives) {
  std::error_code ec;
  if (!fs::create_directory(media, ec)) return false;
  for (SessionDrive& d : drives) {
    const std::string letter(1, d.letter);
    fs::path link;
    if (auto cue = d.image ? dos.CueSheet(d.letter) : std::nullopt) {
      fs::path folder = media / letter;
      if (!fs::create_directory(folder, ec)) return false;
      auto files = pc::disc::CueSheetFiles(*cue).value_or(std::vector<pc::disc::CueSheetFile>{});
      std::string name = "disc.cue";
      for (int n = 1; std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.name == name; });
           ++n)
        name = "disc" + std::to_string(n) + ".cue";
      for (const pc::disc::CueSheetFile& f : files) {
        fs::create_symlink(fs::absolute(f.file, ec), folder / f.name, ec);
        if (ec) return false;
      }
      link = folder / name;
      fs::create_symlink(fs::absolute(*cue, ec), link, ec);
    } else {
      link = media / (d.image ? letter + ".iso" : letter);
      fs::create_symlink(d.host, link, ec);
    }
    if (ec) return false;
    d.host = link;
  }
  return true;
}

// The machine's drives as DOSBox mounts them.
std::vector<SessionDrive> PlanDrives(const pc::Dos& dos) {
  std::vector<SessionDrive> drives;
  for (char letter : dos.Drives()) {
    const pc::DriveMapping* d = dos.Drive(letter);
    // A CD-ROM drive without a disc (its tray open, an empty changer) is not mounted: DOS finds no
    // medium there, as on the PC.
    if (!dos.HasMedium(letter)) continue;
    SessionDrive drive;
    drive.letter = letter;
    std::error_code ec;
    drive.image = dos.IsImageDrive(letter);
    // A disc with audio tracks is mounted by its cue sheet, so that CD audio plays.
    drive.host = fs::absolute(drive.image ? dos.CueSheet(letter).value_or(d->hostRoot) : d->hostRoot, ec);
    // DOSBox's MOUNT knows no read-only hard drive: a native drive goes in as a CD-ROM, so that DOSBox
    // cannot write to it even where it runs without a sandbox.
    drive.cdrom = d->cdrom || d->native;
    std::string dir = dos.CurrentDirectory(letter);
    drive.currentDirectory = dir.size() > 2 ? dir.substr(2) : std::string("\\");
    drives.push_back(std::move(drive));
  }
  return drives;
}

// The user's own DOSBox configuration: where it is and its text, both nothing where there is none or it
// cannot be read.
struct UserConfig {
  std::optional<fs::path> path;
  std::optional<std::string> text;
};
UserConfig ReadUserConfig(const DosBoxSettings& settings) {
  UserConfig user{settings.userConfig, std::nullopt};
  if (!user.path) {
    const char* home = ::getenv("HOME");
    const char* xdg = ::getenv("XDG_CONFIG_HOME");
    user.path = DefaultDosBoxConfig(home ? home : "", xdg ? xdg : "");
  }
  if (user.path && user.path->empty()) user.path.reset();
  if (user.path) user.text = pc::ReadUserFile(*user.path, pc::kMaxConfigurationBytes, "DOSBox configuration");
  if (!user.text) user.path.reset();
  return user;
}

// The session's files: our configuration layer, the session batch, the files its ECHO lines read their
// bytes from (where DOSBox would write otherwise than MS-DOS), and the screen dump program.
bool WriteSessionFiles(const SessionPlan& plan, const SessionRequest& request, const fs::path& ours) {
  SessionRequest session = request;
  bool written = true;
  for (std::string& line : session.lines) {
    const std::string name = "E" + std::to_string(&line - session.lines.data()) + ".TXT";
    if (auto echo = EchoAsFile(line, plan.sessionDrive, name)) {
      written = written && WriteFile(plan.sessionDirectory / name, echo->bytes);
      line = std::move(echo->line);
    }
  }
  written = written && WriteFile(ours, SessionConfig(plan)) &&
            WriteFile(plan.sessionDirectory / std::string(kSessionBatch), SessionBatch(session));
  if (plan.captureScreen)
    written = written && WriteFile(plan.sessionDirectory / std::string(kScreenDumpName), ScreenDumpProgram());
  return written;
}

// DOSBox with the user's configuration and ours on top, in the kept folder where there is one.
HostCommand DosBoxCommand(const fs::path& dosbox, const DosBoxSettings& settings, const UserConfig& user,
                          const fs::path& ours, const fs::path& folder, const fs::path& home, bool fromHome) {
  HostCommand command;
  command.program = dosbox;
  if (user.path) command.arguments = {"-conf", user.path->string()};
  command.arguments.insert(command.arguments.end(), {"-conf", ours.string()});
  command.captureOutput = false;
  command.workingDirectory = folder;
  std::error_code ec;
  if (!settings.keptDirectory.empty() &&
      (fs::is_directory(settings.keptDirectory, ec) || fs::create_directories(settings.keptDirectory, ec)))
    command.workingDirectory = settings.keptDirectory;
  if (settings.headless) command.environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  // SDL 1.2 opens DOSBox's window there (the launcher's window is hidden meanwhile).
  else if (settings.place)
    command.environment.push_back("SDL_VIDEO_WINDOW_POS=" + std::to_string(settings.place->x) + "," +
                                  std::to_string(settings.place->y));
  // DOSBox expands the user's "~" with the host's home directory, as it would outside the sandbox.
  if (fromHome) command.environment.push_back("HOME=" + home.string());
  return command;
}

// The sandbox of a session: the user's mounts, the machine's drives, the session's folder, DOSBox's
// working folder and the user's configuration.
SandboxSpec DosBoxBox(const DosBoxSettings& settings, const pc::Dos& dos,
                      const std::vector<UserMount>& userMounts, const fs::path& folder,
                      const HostCommand& command, const UserConfig& user) {
  SandboxSpec box = settings.sandbox;
  box.binds.clear();
  // The user's mounts first: a drive of ours inside one keeps its own (read-only) bind on top.
  for (const UserMount& m : userMounts) {
    box.binds.push_back({m.path, m.writable});
    if (!m.writable && Lower(m.path.extension().string()) == ".cue")
      if (auto files = pc::disc::CueSheetFiles(m.path))
        for (const pc::disc::CueSheetFile& f : *files) box.binds.push_back({f.file, false});
  }
  for (const SandboxBind& b : DriveBinds(dos)) box.binds.push_back(b);
  box.binds.push_back({folder, true});
  box.binds.push_back({command.workingDirectory, true});
  if (user.path) box.binds.push_back({*user.path, false});
  box.display = box.sound = !settings.headless;
  box.folder = folder;  // DOSBox's own X authorization
  return box;
}

// The screen the session left, as text to the console (headless) and to the machine (leftScreen). The
// capture lies on the session's writable drive, where a program may have put anything instead: only a
// regular file of a screen's size is read.
void TakeLeftScreen(const SessionPlan& plan, const DosBoxSettings& settings,
                    const std::function<void(std::string_view)>& write) {
  auto screen = pc::ReadUserFile(plan.sessionDirectory / std::string(kScreenCapture), kScreenCaptureBytes,
                                 "screen capture");
  if (!screen) return;
  if (settings.headless) write(ScreenText(*screen));
  if (settings.leftScreen) *settings.leftScreen = ScreenText(*screen);
}

}  // namespace

char FreeDriveLetter(const pc::Dos& dos) {
  for (char c = 'Y'; c > 'C'; --c)
    if (!dos.HasDrive(c)) return c;
  return 0;
}

SessionOutcome RunDosBoxSession(pc::Pc& pc, const DosBoxSettings& settings, const SessionRequest& request,
                                const std::function<void(std::string_view)>& write,
                                const std::function<void()>& idle, std::string& why) {
  auto dosbox = FindInPath(settings.program);
  if (!dosbox) return SessionOutcome::NoDosBox;

  SessionPlan plan;
  plan.headless = settings.headless;
  plan.fullScreen = settings.fullScreen;
  plan.extraAutoexec = settings.autoexec;
  plan.shell = request.shell;
  plan.currentDrive = pc.dos.CurrentDrive();
  plan.drives = PlanDrives(pc.dos);
  // The session's own files go on a letter that no mapped drive uses (Z: is DOSBox's).
  plan.sessionDrive = FreeDriveLetter(pc.dos);
  if (!plan.sessionDrive) return SessionOutcome::NotStarted;

  // Removed with everything in it, also when the machine is switched off and every child ended.
  TempFolder temp("dosbox");
  if (temp.path().empty() || !Quoted(temp.path())) return SessionOutcome::NotStarted;
  plan.sessionDirectory = temp.path() / "session";
  std::error_code ec;
  if (!fs::create_directory(plan.sessionDirectory, ec)) return SessionOutcome::NotStarted;
  if (!LinkDrives(pc.dos, temp.path() / "media", plan.drives)) return SessionOutcome::NotStarted;

  UserConfig user = ReadUserConfig(settings);
  if (!user.text || !ConfigSetsKeyboardLayout(*user.text)) plan.keyboardLayout = settings.desktopLayout;
  plan.place = settings.place;
  plan.captureScreen = settings.headless || settings.leftScreen != nullptr;
  if (user.text) {
    plan.userWindowSize = ConfigSetsOwnValue(*user.text, "sdl", "windowresolution", "original");
    plan.userOutput = ConfigSetsOwnValue(*user.text, "sdl", "output", "surface");
  }
  // The folders and images the user's own [autoexec] (and machine.conf's lines) mount.
  const char* hostHome = ::getenv("HOME");
  fs::path home = hostHome && fs::path(hostHome).is_absolute() ? fs::path(hostHome) : fs::path();
  std::string userAutoexec = user.text.value_or("") + "\n[autoexec]\n";
  for (const std::string& line : settings.autoexec) userAutoexec += line + "\n";
  std::vector<UserMount> userMounts = UserMounts(userAutoexec, home);

  fs::path ours = temp.path() / "lumiroad.conf";
  if (!WriteSessionFiles(plan, request, ours)) return SessionOutcome::NotStarted;
  bool fromHome =
      std::any_of(userMounts.begin(), userMounts.end(), [](const UserMount& m) { return m.fromHome; });
  HostCommand command = DosBoxCommand(*dosbox, settings, user, ours, temp.path(), home, fromHome);
  auto boxed = Sandboxed(command, DosBoxBox(settings, pc.dos, userMounts, temp.path(), command, user), why);
  if (!boxed) return SessionOutcome::Refused;
  auto status = RunHostProcess(
      *boxed, [](std::string_view) {}, idle);
  if (!status) return SessionOutcome::NotStarted;
  if (plan.captureScreen) TakeLeftScreen(plan, settings, write);
  return SessionOutcome::Ran;
}

}  // namespace machine

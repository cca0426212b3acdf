#include "machine/wine_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "machine/host_process.h"
#include "platform/cp437.h"
#include "platform/disc_cache.h"
#include "platform/disc_images.h"
#include "platform/host_file.h"
#include "platform/text.h"

namespace machine {

namespace fs = std::filesystem;

namespace {

// Where the title's prefix (its layer over the base) is shown inside the sandbox.
constexpr std::string_view kPrefixInside = "/tmp/wine-prefix";
// No menu entries on the host's desktop, no download prompts for .NET and the HTML engine.
constexpr std::string_view kDllOverrides = "winemenubuilder.exe=d;mscoree=d;mshtml=d";
// The Windows user, the same when the base is made and when a title runs.
constexpr std::string_view kWindowsUser = "lumiroad";
// The virtual desktop's name in the registry.
constexpr std::string_view kDesktopName = "lumiroad";
// A disc image larger than this gets a line on the text screen while it is extracted.
constexpr std::uint64_t kLargeDisc = std::uint64_t{64} << 20;

constexpr std::string_view kMakingBase =
    "Wine richtet den Windows-PC ein (einmalig, etwa eine halbe Minute) ...\r\n"_cp;
constexpr std::string_view kBaseFailed = "Wine konnte den Windows-PC nicht einrichten.\r\n"_cp;
constexpr std::string_view kNoSandbox =
    "Windows-Programme laufen nur in der Sandbox, und hier kann keine eingerichtet\r\n"
    "werden (bubblewrap fehlt, oder das System erlaubt keine Benutzer-Namensräume).\r\n"_cp;
constexpr std::string_view kTitleRunning = "Dieses Programm läuft schon in einer anderen Sitzung.\r\n"_cp;
// C: under Windows is the title's drive: the machine's own C: is not there, nor a program on it.
constexpr std::string_view kProgramOnC =
    " liegt auf C: der Maschine, das Windows-Programme nicht sehen\r\n"
    "(C: ist unter Windows das Laufwerk des Titels).\r\n"_cp;
constexpr std::string_view kNoDataFolder =
    "Der Ordner für den Windows-PC fehlt oder ist nicht beschreibbar.\r\n"_cp;

// Makes the base prefix inside the sandbox: $1 is wine, $2 the wineserver. Windows 98, the keyboard for
// windows under an untrusted X authorization, no Z: (the host's root), the user folders as real folders
// (Wine links them to the home directory), and no automatic update into the read-only base.
constexpr std::string_view kMakeBaseScript = R"(set -e
"$1" wineboot.exe -i
"$1" reg.exe add 'HKCU\Software\Wine' /v Version /d win98 /f >/dev/null
"$1" reg.exe add 'HKCU\Software\Wine\X11 Driver' /v UseTakeFocus /d N /f >/dev/null
"$2" -w
rm -f "$WINEPREFIX/dosdevices/z:"
for folder in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$folder" ]; then rm -f "$folder"; mkdir "$folder"; fi
done
echo disable > "$WINEPREFIX/.update-timestamp"
)";

// Runs one session inside the sandbox: $1 is wine, $2 the wineserver, then pairs of a drive ("d:") and
// its host folder up to "--", then Wine's command line. The drives of the layer are made anew (only
// C: and the pairs); the wineserver is ended cleanly at the end and on SIGTERM (which the machine sends
// when it is switched off), so that the registry is written and nothing is left running.
constexpr std::string_view kSessionScript = R"(wine=$1 server=$2
shift 2
cd "$WINEPREFIX/dosdevices" || exit 125
for entry in * .*; do
  case "$entry" in .|..|'*'|'.*') ;; *) rm -rf -- "$entry" ;; esac
done
ln -s ../drive_c c:
while [ "$1" != -- ]; do ln -s -- "$2" "$1"; shift 2; done
shift
cd ../drive_c || exit 125
ended() { "$server" -k >/dev/null 2>&1; "$server" -w >/dev/null 2>&1; }
trap 'ended; exit 143' TERM INT HUP
"$wine" "$@" &
wait $!
status=$?
ended
exit $status
)";

bool WriteFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// The layer is written by the programs of its title: of a file there only a regular file of a bounded
// size is read, never what a link leads to, and a file is replaced by a new one renamed over it (which
// replaces a link, not what it leads to). The programs do not run meanwhile.
constexpr std::size_t kMaxRegistryBytes = std::size_t{256} << 20;

std::optional<std::string> LayerFile(const fs::path& file) {
  std::error_code ec;
  if (fs::is_symlink(file, ec)) return std::nullopt;
  return pc::ReadUserFile(file, kMaxRegistryBytes, "registry file", nullptr);
}

bool ReplaceLayerFile(const fs::path& file, std::string_view bytes) {
  fs::path fresh = file;
  fresh += ".lumiroad-new";
  std::error_code ec;
  fs::remove_all(fresh, ec);
  if (!WriteFile(fresh, bytes)) return false;
  fs::rename(fresh, file, ec);
  return !ec;
}

// 64-bit FNV-1a, as 16 hexadecimal digits.
std::string Fingerprint(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// An exclusive lock on a file, waited for while `idle` keeps being called (or not waited for: nothing
// when it is held); released when it goes.
class FileLock {
 public:
  FileLock(const fs::path& file, const std::function<void()>& idle, bool wait = true) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (!wait || (errno != EWOULDBLOCK && errno != EINTR)) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    locked_ = true;
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

struct WinePrograms {
  fs::path wine, server;
};

// The environment of every Wine start of ours.
std::vector<std::string> WineEnvironment(const WinePrograms& programs, const fs::path& prefix) {
  return {"WINEPREFIX=" + prefix.string(),
          "WINEARCH=win32",
          "WINEDEBUG=-all",
          "WINEDLLOVERRIDES=" + std::string(kDllOverrides),
          "WINESERVER=" + programs.server.string(),
          "USER=" + std::string(kWindowsUser)};
}

// The base prefix, made at the first Windows start: built in a folder of its own beside it and renamed
// into place, under a lock, so that concurrent first starts make it once and nobody sees half of one.
std::optional<fs::path> BasePrefix(const WineSettings& settings, const WinePrograms& programs,
                                   const std::function<void(std::string_view)>& write,
                                   const std::function<void()>& idle, std::string& why) {
  const fs::path data = settings.dataDirectory;
  const fs::path base = data / "base";
  std::error_code ec;
  if (fs::is_regular_file(base / "system.reg", ec)) return base;
  fs::create_directories(data, ec);
  FileLock lock(data / "base.lock", idle);
  if (!lock.locked()) {
    why = kNoDataFolder;
    return std::nullopt;
  }
  if (fs::is_regular_file(base / "system.reg", ec)) return base;
  // What a creator that was killed left behind.
  for (const auto& e : fs::directory_iterator(data, ec))
    if (e.path().filename().string().rfind("base.new-", 0) == 0) fs::remove_all(e.path(), ec);
  const fs::path building = data / ("base.new-" + std::to_string(::getpid()));
  if (!fs::create_directory(building, ec)) {
    why = kNoDataFolder;
    return std::nullopt;
  }
  write(kMakingBase);
  HostCommand make;
  make.program = "/bin/sh";
  make.arguments = {"-c", std::string(kMakeBaseScript), "sh", programs.wine.string(),
                    programs.server.string()};
  make.environment = WineEnvironment(programs, building);
  make.workingDirectory = building;
  SandboxSpec box = settings.sandbox;
  box.binds = {{building, true}};
  box.overlays.clear();
  box.display = box.sound = false;
  box.allowUnsandboxed = false;
  std::string refusal;
  auto boxed = Sandboxed(make, box, refusal);
  std::string output;
  std::optional<int> status;
  if (boxed) {
    try {
      status = RunHostProcess(
          *boxed, [&](std::string_view piece) { output.append(piece.substr(0, 4096)); }, idle);
    } catch (...) {
      fs::remove_all(building, ec);
      throw;
    }
  }
  if (!status || *status != 0 || !fs::is_regular_file(building / "system.reg", ec)) {
    fs::remove_all(building, ec);
    why = boxed ? std::string(kBaseFailed) : refusal;
    return std::nullopt;
  }
  fs::rename(building, base, ec);
  if (ec) {
    fs::remove_all(building, ec);
    why = kNoDataFolder;
    return std::nullopt;
  }
  return base;
}

// The CP437 byte of a byte of Windows code page 1252 ('?' where CP437 has none).
char WindowsToCp437(unsigned char c) {
  static constexpr char16_t k80To9F[32] = {0x20AC, 0x003F, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x003F, 0x017D, 0x003F,
                                           0x003F, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x003F, 0x017E, 0x0178};
  if (c < 0x80) return static_cast<char>(c);
  char32_t code = c < 0xA0 ? k80To9F[c - 0x80] : c;
  return static_cast<char>(pc::Cp437FromUnicode(code).value_or('?'));
}

// One mapped drive as Wine gets it.
struct WineDrive {
  char letter;
  fs::path host;  // a host folder; an image drive's extracted disc
  bool writable = false;
  bool cdrom = false;
  std::string currentDirectory;  // "\SPIELE" (CP437)
};

// The registry key of a section of a Wine registry file ("[Software\\Wine\\Drives] 1234"), lower case.
std::string SectionKey(std::string_view header) {
  std::size_t end = header.find(']');
  return pc::text::LowerAscii(
      header.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
}

}  // namespace

std::string WithRegistrySection(std::string_view registry, std::string_view key,
                                const std::vector<std::pair<std::string, std::string>>& values) {
  // The key as a registry file writes it: each backslash doubled.
  std::string written;
  for (char c : key) {
    written += c;
    if (c == '\\') written += '\\';
  }
  std::string wanted = SectionKey("[" + written + "]");
  std::vector<std::string> wantedValues, present;
  for (const auto& [name, value] : values) wantedValues.push_back("\"" + name + "\"=\"" + value + "\"");
  std::string out;
  bool skipping = false, found = false;
  std::istringstream in{std::string(registry)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[') {
      skipping = SectionKey(line) == wanted;
      found = found || skipping;
    }
    if (!skipping)
      out += line + "\n";
    else if (!line.empty() && line.front() == '"')
      present.push_back(line);
  }
  // Left as it is where the section holds just these values already (Wine writes its own order and times).
  std::sort(wantedValues.begin(), wantedValues.end());
  std::sort(present.begin(), present.end());
  if (present == wantedValues && (found || values.empty())) return std::string(registry);
  if (values.empty()) return out;
  if (!out.empty() && out.back() == '\n' && out.size() >= 2 && out[out.size() - 2] != '\n') out += "\n";
  out += "[" + written + "] 1735689600\n";
  for (const auto& [name, value] : values) out += "\"" + name + "\"=\"" + value + "\"\n";
  out += "\n";
  return out;
}

std::string WineBatchLine(std::string_view line, const std::function<bool(std::string_view)>& isBatch) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '@')) ++i;
  if (line.size() < i + 5 || pc::text::UpperAscii(line.substr(i, 4)) != "CALL" ||
      (line[i + 4] != ' ' && line[i + 4] != '\t'))
    return std::string(line);
  std::size_t start = i + 5;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  std::size_t end = start;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  std::string target = pc::text::UpperAscii(line.substr(start, end - start));
  if (target.empty() || target.front() == ':' || target.find('%') != std::string::npos)
    return std::string(line);
  std::size_t name = target.find_last_of("\\:");
  name = name == std::string::npos ? 0 : name + 1;
  std::size_t dot = target.find('.', name);
  std::string extension = dot == std::string::npos ? "" : target.substr(dot);
  bool program = extension == ".EXE" || extension == ".COM" || (extension.empty() && !isBatch(target));
  if (!program) return std::string(line);
  return std::string(line.substr(0, i)) + std::string(line.substr(start));
}

namespace {

// The session batch for Wine's cmd: the echo state, the machine's variables, the current drive and
// directories, the lines, and the ERRORLEVEL as cmd's exit status.
std::string WineBatch(const SessionRequest& request, const std::vector<WineDrive>& drives, char currentDrive,
                      const std::function<bool(std::string_view)>& isBatch) {
  std::string text = request.echo ? "@ECHO ON\r\n" : "@ECHO OFF\r\n";
  for (const std::string& entry : request.environment) {
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string name = pc::text::UpperAscii(entry.substr(0, eq)), value = entry.substr(eq + 1);
    if (name == "COMSPEC") continue;
    std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
    // Wine's own programs (cmd's helpers, reg, start) stay reachable.
    if (name == "PATH" && pc::text::UpperAscii(value).find("C:\\WINDOWS\\SYSTEM32") == std::string::npos)
      value += (value.empty() ? "" : ";") + std::string("C:\\WINDOWS\\SYSTEM32;C:\\WINDOWS");
    text += "@SET " + entry.substr(0, eq) + "=" + BatchLiteral(value) + "\r\n";
  }
  for (const WineDrive& d : drives)
    text += std::string("@CD /D ") + d.letter + ":" + BatchLiteral(d.currentDirectory) + " > NUL 2> NUL\r\n";
  text += std::string("@") + currentDrive + ":\r\n";
  for (const std::string& line : request.lines) text += WineBatchLine(line, isBatch) + "\r\n";
  text += "@EXIT %ERRORLEVEL%\r\n";
  return text;
}

// Wine and its server, found along PATH (the server also beside Wine); nothing without both.
std::optional<WinePrograms> FindWinePrograms(const WineSettings& settings) {
  if (settings.program.empty()) return std::nullopt;
  auto wine = FindInPath(settings.program);
  if (!wine) return std::nullopt;
  WinePrograms programs{*wine, {}};
  if (auto server = FindInPath("wineserver"))
    programs.server = *server;
  else if (std::error_code ec; fs::exists(wine->parent_path() / "wineserver", ec))
    programs.server = wine->parent_path() / "wineserver";
  else
    return std::nullopt;
  return programs;
}

// An image drive's disc extracted for Wine, which cannot read an image; a large one shows its progress.
std::optional<fs::path> ExtractForWine(pc::Pc& pc, char letter, const WineSettings& settings,
                                       const std::function<void(std::string_view)>& write, std::string& why) {
  fs::path image = pc.dos.CueSheet(letter).value_or(pc.dos.Drive(letter)->hostRoot);
  bool shown = false;
  int lastQuarter = 0;
  auto progress = [&](std::uint64_t done, std::uint64_t total) {
    if (total < kLargeDisc) return;
    if (!shown) {
      write(std::string("Die CD in ") + letter +
            std::string(": wird für Windows ausgepackt (einmalig) ...\r\n"_cp));
      shown = true;
    }
    int quarter = static_cast<int>(done * 4 / total);
    if (quarter > lastQuarter && quarter < 4) write("  " + std::to_string(quarter * 25) + " %\r\n");
    if (quarter > lastQuarter) lastQuarter = quarter;
  };
  std::string error;
  auto extracted =
      pc::disc::ExtractedDisc(image, settings.discCache, settings.discCacheBytes, progress, &error);
  if (!extracted)
    why = std::string("Die CD in ") + letter + std::string(": kann nicht für Windows ausgepackt werden"_cp) +
          (error.empty() ? "" : ": " + error) + ".\r\n";
  return extracted;
}

// The drives of the session: C: is the title's Windows drive; the others keep their letters. False when
// a disc image cannot be extracted (`why` says so).
bool CollectWineDrives(pc::Pc& pc, const WineSettings& settings,
                       const std::function<void(std::string_view)>& write, std::vector<WineDrive>& drives,
                       std::string& why) {
  for (char letter : pc.dos.Drives()) {
    if (letter == 'C' || !pc.dos.HasMedium(letter)) continue;
    const pc::DriveMapping* d = pc.dos.Drive(letter);
    WineDrive drive{letter, d->hostRoot};
    drive.cdrom = d->cdrom || pc.dos.IsImageDrive(letter);
    drive.writable = !d->cdrom && !d->readOnly && !d->native && !pc.dos.IsImageDrive(letter);
    if (pc.dos.IsImageDrive(letter)) {
      auto extracted = ExtractForWine(pc, letter, settings, write, why);
      if (!extracted) return false;
      drive.host = *extracted;
    }
    std::error_code ec;
    drive.host = fs::absolute(drive.host, ec);
    std::string dir = pc.dos.CurrentDirectory(letter);
    drive.currentDirectory = dir.size() > 2 ? dir.substr(2) : std::string("\\");
    drives.push_back(std::move(drive));
  }
  return true;
}

// What names a title: the medium of the Windows program and its directory. `described` is what the
// title's note says of the medium.
std::string TitleName(pc::Pc& pc, const std::string& windowsProgram, std::string& described) {
  std::string program = pc::text::UpperAscii(windowsProgram);
  char programDrive = program.size() >= 2 && program[1] == ':' ? program[0] : pc.dos.CurrentDrive();
  std::string programDir = program.size() >= 2 && program[1] == ':' ? program.substr(2) : program;
  programDir = programDir.substr(
      0, programDir.find_last_of('\\') == std::string::npos ? 0 : programDir.find_last_of('\\'));
  std::string medium;
  if (const pc::DriveMapping* d = pc.dos.Drive(programDrive)) {
    if (pc.dos.IsImageDrive(programDrive)) {
      fs::path image = pc.dos.CueSheet(programDrive).value_or(d->hostRoot);
      if (auto id = pc::disc::IdentifyDisc(image)) {
        medium = "disc " + id->fingerprint;
        described = medium + " (" + id->label + ") from " + image.string();
      } else {
        medium = described = "image " + image.string();
      }
    } else {
      std::error_code ec;
      medium = described = "folder " + fs::absolute(d->hostRoot, ec).string();
    }
  }
  return medium + "\n" + programDir;
}

// The drive types and the virtual desktop, written into the layer's registry before Wine reads it.
bool WriteLayerRegistry(const WineSettings& settings, const std::vector<WineDrive>& drives,
                        const fs::path& base, const fs::path& upper) {
  std::vector<std::pair<std::string, std::string>> cdroms;
  for (const WineDrive& d : drives)
    if (d.cdrom)
      cdroms.emplace_back(std::string(1, static_cast<char>(std::tolower(d.letter))) + ":", "cdrom");
  std::vector<std::pair<std::string, std::string>> desktop;
  if (!settings.headless) desktop.emplace_back("Desktop", std::string(kDesktopName));
  for (const auto& [file, key, values] :
       {std::tuple{"system.reg", "Software\\Wine\\Drives", cdroms},
        std::tuple{"user.reg", "Software\\Wine\\Explorer", desktop},
        std::tuple{"user.reg", "Software\\Wine\\Explorer\\Desktops",
                   std::vector<std::pair<std::string, std::string>>{
                       {std::string(kDesktopName), std::to_string(settings.desktopWidth) + "x" +
                                                       std::to_string(settings.desktopHeight)}}}}) {
    // Written only when it changes (the files are large, a start should not copy them each time).
    auto text = LayerFile(upper / file);
    if (!text) text = LayerFile(base / file);
    if (!text) return false;
    std::string changed = WithRegistrySection(*text, key, values);
    if (changed != *text && !ReplaceLayerFile(upper / file, changed)) return false;
  }
  return true;
}

// The shell that runs the session batch in Wine's cmd: the drives by their letters, the session's own
// folder on `sessionDrive`. It starts with the switch-off signals at their defaults, to trap them
// (bubblewrap gets them ignored, see RunWineLeader).
HostCommand WineCommand(const WinePrograms& programs, const std::vector<WineDrive>& drives, char sessionDrive,
                        const fs::path& session, const fs::path& folder, bool headless) {
  HostCommand command;
  command.program = "/usr/bin/env";
  command.arguments = {"--default-signal=TERM,INT,HUP", "/bin/sh", "-c",
                       std::string(kSessionScript),     "sh",      programs.wine.string(),
                       programs.server.string()};
  for (const WineDrive& d : drives) {
    command.arguments.push_back(std::string(1, static_cast<char>(std::tolower(d.letter))) + ":");
    command.arguments.push_back(d.host.string());
  }
  command.arguments.push_back(std::string(1, static_cast<char>(std::tolower(sessionDrive))) + ":");
  command.arguments.push_back(session.string());
  command.arguments.insert(command.arguments.end(),
                           {"--", "cmd", "/c", std::string(1, sessionDrive) + ":\\SESSION.BAT"});
  command.environment = WineEnvironment(programs, fs::path(kPrefixInside));
  command.workingDirectory = folder;
  command.captureOutput = headless;
  return command;
}

// The sandbox of a session: the drives, the session's folder, the read-only base under the title's layer.
SandboxSpec WineBox(const WineSettings& settings, const std::vector<WineDrive>& drives,
                    const fs::path& folder, const fs::path& base, const fs::path& upper,
                    const fs::path& work) {
  SandboxSpec box = settings.sandbox;
  box.binds.clear();
  for (const WineDrive& d : drives) box.binds.push_back({d.host, d.writable});
  box.binds.push_back({folder, true});
  box.overlays = {{base, upper, work, fs::path(kPrefixInside)}};
  box.display = box.sound = !settings.headless;
  box.folder = folder;  // Wine's own X authorization
  box.allowUnsandboxed = false;
  return box;
}

// Runs the sandboxed session to its end; its exit status, or nothing when it could not start. The
// machine ends a session by SIGTERM to its process group, and SIGKILL when the group's leader is gone or
// after a grace of 5 s: bubblewrap, the leader, ignores it and stays until the shell inside has ended the
// wineserver (which writes the registry), since its end would take the sandbox with it.
std::optional<int> RunWineLeader(const HostCommand& boxed, bool headless,
                                 const std::function<void(std::string_view)>& write,
                                 const std::function<void()>& idle) {
  HostCommand leader = boxed;
  // The registry is written as the wineserver ends, some 100 ms after SIGTERM; on a busy machine it may
  // take seconds, and a SIGKILL before that would lose what the program saved.
  leader.endGraceMs = 5000;
  leader.program = "/bin/sh";
  leader.arguments = {"-c", "trap '' TERM INT HUP; exec \"$0\" \"$@\"", boxed.program.string()};
  leader.arguments.insert(leader.arguments.end(), boxed.arguments.begin(), boxed.arguments.end());
  // Wine's cmd writes into a pipe in the Windows code page (1252), and so do most programs: turned into
  // CP437, a bare LF (Wine's own messages) made CR LF.
  bool lastWasCr = false;
  return RunHostProcess(
      leader,
      [&](std::string_view piece) {
        if (!headless) return;
        std::string text;
        for (char c : piece) {
          if (c == '\n' && !lastWasCr) text += '\r';
          text += WindowsToCp437(static_cast<unsigned char>(c));
          lastWasCr = c == '\r';
        }
        write(text);
      },
      idle);
}

// The title's layer, made where it is not there yet; false when it cannot be.
bool MakeLayerFolders(const fs::path& upper, const fs::path& work) {
  std::error_code ec;
  if (!fs::is_directory(upper, ec)) fs::create_directories(upper, ec);
  if (!fs::is_directory(work, ec)) fs::create_directories(work, ec);
  return fs::is_directory(upper, ec) && fs::is_directory(work, ec);
}

// Why a session cannot start before anything is looked at: no sandbox (the read-only base and the
// title's layer need its overlay), no data folder, a program on C: (the title's own Windows drive).
std::optional<SessionOutcome> RefusedBeforeStart(const WineSettings& settings, const WineRequest& request,
                                                 std::string& why) {
  if (!SandboxAvailable(settings.sandbox.program)) {
    why = kNoSandbox;
    return SessionOutcome::Refused;
  }
  if (settings.dataDirectory.empty()) {
    why = kNoDataFolder;
    return SessionOutcome::NotStarted;
  }
  if (pc::text::UpperAscii(request.windowsProgram).rfind("C:", 0) == 0) {
    why = request.windowsProgram + std::string(kProgramOnC);
    return SessionOutcome::NotStarted;
  }
  return std::nullopt;
}

// SESSION.BAT in the session's folder, NAME.BAT and NAME.CMD of the PC's drives taken as batch files.
bool WriteSessionBatch(pc::Pc& pc, const SessionRequest& session, const std::vector<WineDrive>& drives,
                       const fs::path& folder) {
  auto isBatch = [&](std::string_view name) {
    std::string n(name);
    return pc.dos.GetAttributes(n + ".BAT").has_value() || pc.dos.GetAttributes(n + ".CMD").has_value();
  };
  return WriteFile(folder / "SESSION.BAT", WineBatch(session, drives, pc.dos.CurrentDrive(), isBatch));
}

}  // namespace

SessionOutcome RunWineSession(pc::Pc& pc, const WineSettings& settings, const WineRequest& request,
                              const std::function<void(std::string_view)>& write,
                              const std::function<void()>& idle, int& errorlevel, std::string& why) {
  why.clear();
  auto programs = FindWinePrograms(settings);
  if (!programs) return SessionOutcome::NoWine;
  if (auto refused = RefusedBeforeStart(settings, request, why)) return *refused;
  std::vector<WineDrive> drives;
  if (!CollectWineDrives(pc, settings, write, drives, why)) return SessionOutcome::NotStarted;
  std::string described;  // what the title's note says of its medium
  const fs::path title =
      settings.dataDirectory / "titles" / Fingerprint(TitleName(pc, request.windowsProgram, described));

  // The session's own files (the batch, the X authorization) on a letter no mapped drive uses.
  char sessionDrive = FreeDriveLetter(pc.dos);
  if (!sessionDrive) return SessionOutcome::NotStarted;
  TempFolder temp("wine");
  if (temp.path().empty()) return SessionOutcome::NotStarted;
  const fs::path session = temp.path() / "session";
  std::error_code ec;
  if (!fs::create_directory(session, ec)) return SessionOutcome::NotStarted;
  if (!WriteSessionBatch(pc, request.session, drives, session)) return SessionOutcome::NotStarted;

  auto base = BasePrefix(settings, *programs, write, idle, why);
  if (!base) return SessionOutcome::NotStarted;

  // The title's layer, with a note that names it for whoever looks into the folder.
  const fs::path upper = title / "upper", work = title / "work";
  if (!MakeLayerFolders(upper, work)) {
    why = kNoDataFolder;
    return SessionOutcome::NotStarted;
  }
  // One session at a time over a layer.
  FileLock titleLock(title / "lock", idle, false);
  if (!titleLock.locked()) {
    why = kTitleRunning;
    return SessionOutcome::NotStarted;
  }
  if (!fs::exists(title / "title.txt", ec))
    WriteFile(title / "title.txt",
              "Windows drive C: of one title (remove this folder to reset it)\n"
              "Medium: " +
                  described + "\nProgram: " + request.windowsProgram + "\n");
  if (!WriteLayerRegistry(settings, drives, *base, upper)) {
    why = kNoDataFolder;
    return SessionOutcome::NotStarted;
  }

  HostCommand command = WineCommand(*programs, drives, sessionDrive, session, temp.path(), settings.headless);
  auto boxed = Sandboxed(command, WineBox(settings, drives, temp.path(), *base, upper, work), why);
  if (!boxed) return SessionOutcome::Refused;
  auto status = RunWineLeader(*boxed, settings.headless, write, idle);
  if (!status) return SessionOutcome::NotStarted;
  errorlevel = *status & 0xff;
  return SessionOutcome::Ran;
}

}  // namespace machine

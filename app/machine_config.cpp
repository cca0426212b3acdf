/*
 * Turns the machine configuration into Options and provides the user's copies of the built-in
 * drives. LoadMachineConfig reads the file and passes its text to ParseMachineConfig, which
 * applies line after line straight to the caller's Options; a bad line therefore leaves the
 * earlier ones applied. PrepareBuiltInDrives skips letters that its list already maps, so
 * configured drives must be in the list before it is called. The configuration, data and cache
 * paths all come from FromEnvironment.
 */
#include "app/machine_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/host_file.h"
#include "platform/text.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// Stripping '\r' lets a file with DOS line ends parse like any other.
std::string Trim(std::string_view s) { return std::string(pc::text::Trim(s, " \t\r")); }

// Upper and lower case are alike; any other word, and the empty string, gives nothing.
std::optional<bool> ParseBool(const std::string& v) {
  std::string l = pc::text::LowerAscii(v);
  if (l == "true" || l == "yes" || l == "on" || l == "1") return true;
  if (l == "false" || l == "no" || l == "off" || l == "0") return false;
  return std::nullopt;
}

// The whole string must be the number: "12x", " 12", "+5" and a value too large for T are refused.
// `value` may have changed even then, as "12x" stores 12 before the rest is noticed.
template <typename T>
bool ParseNumber(const std::string& s, T& value) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// "640x480": two whole numbers from 1 to 16384.
bool ParseSize(const std::string& s, int& width, int& height) {
  std::size_t x = pc::text::LowerAscii(s).find('x');
  if (x == std::string::npos) return false;
  // Parsed into locals, so that width and height change together or not at all. "640x480" splits
  // at index 3; in "1x2x3" the second part "2x3" is no number and fails.
  int w = 0, h = 0;
  if (!ParseNumber(s.substr(0, x), w) || !ParseNumber(s.substr(x + 1), h)) return false;
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  width = w;
  height = h;
  return true;
}

// "8G", "512M", "100K", "4096": bytes, at least one, below 2^62.
bool ParseBytes(const std::string& s, std::uint64_t& bytes) {
  if (s.empty()) return false;
  int shift = 0;
  std::string digits = s;
  switch (std::toupper(static_cast<unsigned char>(s.back()))) {
    case 'K':
      shift = 10;
      break;
    case 'M':
      shift = 20;
      break;
    case 'G':
      shift = 30;
      break;
    default:
      break;
  }
  // A lone "G" leaves no digits, which ParseNumber refuses.
  if (shift) digits.pop_back();
  std::uint64_t n = 0;
  // The limit is checked before shifting, so the shift cannot overflow. For "8G", shift is 30 and
  // n must be below 2^32; 8 << 30 gives 8589934592 bytes.
  if (!ParseNumber(digits, n) || n == 0 || n >= (std::uint64_t{1} << (62 - shift))) return false;
  bytes = n << shift;
  return true;
}

// A host directory as written in the file: '~' for the home directory, relative to the file's directory.
std::string HostDirectory(const std::string& path, const fs::path& base) {
  // With HOME=/home/me, "~/CDs" becomes /home/me/CDs. Without HOME the '~' is an ordinary name
  // below the base directory, and so is "~name" in any case.
  if (path == "~" || path.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    if (home && *home) return (fs::path(home) / path.substr(path.size() > 1 ? 2 : 1)).string();
  }
  fs::path p(path);
  if (p.is_relative() && !base.empty()) p = base / p;
  return p.string();
}

// A variable that is unset, empty or relative is passed over for the directory below HOME, and
// without HOME for one below the current directory.
fs::path FromEnvironment(const char* variable, const char* fallbackBelowHome) {
  const char* value = std::getenv(variable);
  if (value && *value && fs::path(value).is_absolute()) return fs::path(value) / "lumiroad";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / fallbackBelowHome / "lumiroad";
}

// The bytes of a small regular file; nothing when it cannot be read or is larger than `limit`.
std::optional<std::string> SmallFile(const fs::path& file, std::uintmax_t limit) {
  std::error_code ec;
  // On failure file_size returns the largest possible value, so that case is refused as well.
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > limit || ec) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (!in) return std::nullopt;
  return bytes.str();
}

// Earlier templates had the file manager's stand-in (LC\LC.EXE) on C:, which host programs no longer
// start from, and which DOS would find there before the one on the host programs' drive: where the
// user's copy of C: still holds it as it was shipped, it is removed.
void RetireStandInOnC(const fs::path& templateDirectory, const fs::path& c) {
  // The comparison is byte for byte: a file the user replaced or changed stays, as does one over
  // 65536 bytes or one whose shipped counterpart cannot be read. A failed removal is ignored, and
  // the next start tries again.
  const fs::path old = c / "LC" / "LC.EXE";
  const fs::path shipped = templateDirectory / std::string(1, kHostProgramsDrive) / "LC" / "LC.EXE";
  auto mine = SmallFile(old, 1 << 16);
  auto ours = SmallFile(shipped, 1 << 16);
  std::error_code ec;
  if (mine && ours && *mine == *ours) fs::remove(old, ec);
}

// Earlier templates had a line of text for C:\COMMAND.COM, which DOSBox would run as a program when a
// medium's batch file calls COMMAND from C:\: where the user's copy of C: still holds that line, it gets
// the template's program, which hands the line to DOSBox's own shell.
void RenewShellOnC(const fs::path& templateDirectory, const fs::path& c) {
  constexpr std::string_view kEarlierShell = "Lumiroad PC: der Befehlsinterpreter C:\\COMMAND.COM\r\n";
  // The scratch file lies in the same directory, so the rename replaces COMMAND.COM in one step;
  // if copying fails, the old file is still there.
  const fs::path mine = c / "COMMAND.COM", scratch = c / ".COMMAND.COM.new";
  const auto bytes = SmallFile(mine, 1 << 16);
  if (!bytes || *bytes != kEarlierShell) return;
  std::error_code ec;
  // A scratch file left by an interrupted run would make copy_file fail, since it does not
  // overwrite by default.
  fs::remove(scratch, ec);
  fs::copy_file(templateDirectory / "C" / "COMMAND.COM", scratch, ec);
  // The copy takes over the template's permissions, which may be read-only; the user's file must
  // be writable.
  if (!ec)
    fs::permissions(scratch, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  if (!ec) fs::rename(scratch, mine, ec);
  if (ec) fs::remove(scratch, ec);
}

}  // namespace

// Keys apply in the order of the lines, and the first bad line ends the parse.
bool ParseMachineConfig(std::string_view text, const fs::path& baseDirectory, Options& options,
                        std::string& error) {
  // Holds keys in lower case, so "Drive.C" and "drive.c" in one file count as the same key set
  // twice.
  std::set<std::string> seen;
  std::istringstream in{std::string(text)};
  std::string raw;
  int lineNumber = 0;
  // The message starts with the line number, and LoadMachineConfig puts the file and a colon
  // before it, giving "machine.conf:12: unknown key ...".
  auto fail = [&](const std::string& message) {
    error = std::to_string(lineNumber) + ": " + message;
    return false;
  };
  while (std::getline(in, raw)) {
    ++lineNumber;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    // The first '=' separates, so a value may hold more of them: "dosbox.autoexec = SET
    // BLASTER=A220" has the value "SET BLASTER=A220". A '#' after the start of a line belongs to
    // the value too.
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("expected 'key = value', got '" + line + "'");
    std::string key = pc::text::LowerAscii(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    if (key.empty()) return fail("a line without a key");
    // dosbox.autoexec may stand on several lines, one [autoexec] line each.
    if (key != "dosbox.autoexec" && !seen.insert(key).second) return fail("'" + key + "' is set twice");

    if (key.rfind("drive.", 0) == 0) {
      std::string letter = key.substr(6);
      if (letter.size() != 1 || letter[0] < 'a' || letter[0] > 'z')
        return fail("a drive is one letter A to Z, got '" + key + "'");
      pc::DriveMapping drive;
      drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
      // The flags come off before HostDirectory resolves the rest, or they would become part of
      // the path.
      std::string path = StripDriveFlags(value, drive);
      if (path.empty()) return fail("drive " + std::string(1, drive.letter) + ": needs a directory");
      std::string why;
      if (!ParseDriveValue(HostDirectory(path, baseDirectory), drive, why))
        return fail("drive " + std::string(1, drive.letter) + ": " + why);
      // Keeps one mapping per letter: the file's drive replaces one that `options` already held.
      std::erase_if(options.drives, [&](const pc::DriveMapping& d) { return d.letter == drive.letter; });
      options.drives.push_back(drive);
    } else if (key == "start") {
      // Checks the form alone: "C:" is too short and "C:GAMES" lacks the slash. Whether the
      // directory exists is not looked at here.
      if (value.size() < 3 || !std::isalpha(static_cast<unsigned char>(value[0])) || value[1] != ':' ||
          (value[2] != '\\' && value[2] != '/'))
        return fail("start needs a full DOS path such as C:\\, got '" + value + "'");
      options.startDirectory = value;
    } else if (key == "command") {
      if (value.empty()) return fail("command needs a command line");
      options.command = value;
    } else if (key == "heap") {
      if (!ParseNumber(value, options.heapBytes) || options.heapBytes > 640 * 1024)
        return fail("heap needs a number of bytes up to 655360, got '" + value + "'");
    } else if (key == "font") {
      if (value.empty()) return fail("font needs a file");
      options.fontPath = HostDirectory(value, baseDirectory);
    } else if (key == "window.scale") {
      if (pc::text::LowerAscii(value) == "auto") {
        // Zero stands for auto, which is why a written 0 is refused below.
        options.windowScale = 0;
      } else if (!ParseNumber(value, options.windowScale) || options.windowScale < 1 ||
                 options.windowScale > 16) {
        return fail("window.scale needs auto or a whole number from 1 to 16, got '" + value + "'");
      }
    } else if (key == "sandbox.optional") {
      auto b = ParseBool(value);
      if (!b) return fail("sandbox.optional needs true or false, got '" + value + "'");
      options.sandboxOptional = *b;
    } else if (key == "launcher.exit") {
      if (pc::text::LowerAscii(value) != "close" && pc::text::LowerAscii(value) != "prompt")
        return fail("launcher.exit needs close or prompt, got '" + value + "'");
      options.closeAfterLauncher = pc::text::LowerAscii(value) == "close";
    } else if (key == "window.fullscreen") {
      auto b = ParseBool(value);
      if (!b) return fail("window.fullscreen needs true or false, got '" + value + "'");
      options.fullscreen = *b;
    } else if (key == "dosbox.program") {
      if (value.empty()) return fail("dosbox.program needs a program");
      // A value with a slash is a path and is resolved against the file's directory; a bare name
      // must stay bare to be looked up in PATH.
      options.dosboxProgram =
          value.find('/') != std::string::npos ? HostDirectory(value, baseDirectory) : value;
    } else if (key == "dosbox.config") {
      if (value.empty()) return fail("dosbox.config needs a file, or none");
      // An empty string here means none, which differs from the unset option that leaves DOSBox
      // its own primary configuration. LoadMachineConfig relies on the difference when it checks
      // the file.
      options.dosboxConfig =
          pc::text::LowerAscii(value) == "none" ? std::string() : HostDirectory(value, baseDirectory);
    } else if (key == "dosbox.folder") {
      if (value.empty()) return fail("dosbox.folder needs a folder");
      options.dosboxFolder = HostDirectory(value, baseDirectory);
    } else if (key == "dosbox.autoexec") {
      // Lines keep their order in the file, and an empty one is accepted.
      options.dosboxAutoexec.push_back(value);
    } else if (key == "wine.program") {
      if (value.empty()) return fail("wine.program needs a program");
      options.wineProgram =
          value.find('/') != std::string::npos ? HostDirectory(value, baseDirectory) : value;
    } else if (key == "wine.desktop") {
      if (!ParseSize(value, options.wineDesktopWidth, options.wineDesktopHeight))
        return fail("wine.desktop needs a size such as 640x480, got '" + value + "'");
    } else if (key == "wine.disc_cache") {
      if (!ParseBytes(value, options.wineDiscCacheBytes))
        return fail("wine.disc_cache needs a size such as 8G, 512M or 100000K, got '" + value + "'");
    } else {
      return fail("unknown key '" + key + "'");
    }
  }
  return true;
}

// `options` may already hold the file's settings when this returns false, so the caller should not
// go on with them.
bool LoadMachineConfig(const fs::path& file, Options& options, std::string& error) {
  auto text = pc::ReadUserFile(file, pc::kMaxConfigurationBytes, "machine configuration", &error);
  if (!text) return false;
  std::string why;
  if (!ParseMachineConfig(*text, file.parent_path(), options, why)) {
    error = file.string() + ":" + why;
    return false;
  }
  // The user's DOSBox configuration is read by DOSBox and by the machine (whether it sets a keyboard
  // layout): it must be a file that can be, now rather than at the first DOS program.
  if (options.dosboxConfig && !options.dosboxConfig->empty() &&
      !pc::ReadUserFile(*options.dosboxConfig, pc::kMaxConfigurationBytes, "DOSBox configuration", &why)) {
    error = file.string() + ": dosbox.config: " + why;
    return false;
  }
  return true;
}

fs::path DefaultMachineConfigPath() { return FromEnvironment("XDG_CONFIG_HOME", ".config") / "machine.conf"; }

fs::path DataDirectory() { return FromEnvironment("XDG_DATA_HOME", ".local/share"); }

fs::path CacheDirectory() { return FromEnvironment("XDG_CACHE_HOME", ".cache"); }

std::optional<fs::path> DemoTemplate() {
  std::error_code ec;
  // The link gives the real path of the running executable, whatever name or directory it was
  // started from.
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  fs::path candidate = program.parent_path() / LUMIROAD_DATADIR_FROM_BINDIR / "demo";
  if (program.parent_path() == fs::path(LUMIROAD_BUILD_DIR)) candidate = LUMIROAD_SOURCE_DEMO;
  // A template counts as present when it has a C directory; PrepareBuiltInDrives checks each other
  // drive when it needs it. Normalizing afterwards takes any ".." out of the path, for messages
  // and later joins.
  if (fs::is_directory(candidate / "C", ec)) return candidate.lexically_normal();
  return std::nullopt;
}

// Handles the letters one by one. When one fails, those before it stay in `drives` and on disk,
// and a later call finds their directories and goes on from there.
bool PrepareBuiltInDrives(const fs::path& templateDirectory, const fs::path& dataDirectory,
                          std::vector<pc::DriveMapping>& drives, std::string& error) {
  std::error_code ec;
  std::string builtIn;  // the letters added here
  for (char letter : kBuiltInLetters) {
    if (std::any_of(drives.begin(), drives.end(),
                    [&](const pc::DriveMapping& d) { return d.letter == letter; }))
      continue;
    fs::path target = dataDirectory / std::string(1, letter);
    // An existing directory is used as it is and not copied again, so the user's changes survive;
    // the template need not have that drive then.
    if (!fs::is_directory(target, ec)) {
      fs::path source = templateDirectory / std::string(1, letter);
      if (!fs::is_directory(source, ec)) {
        error = "the built-in drives are not installed (no " + source.string() + ")";
        return false;
      }
      // Scratch and target share a parent directory, so the final rename is a single step. For C:
      // the scratch name is ".C.copying".
      fs::path scratch = dataDirectory / ("." + std::string(1, letter) + ".copying");
      // Clears what an interrupted copy left, so that it does not mix with the new one.
      fs::remove_all(scratch, ec);
      fs::create_directories(dataDirectory, ec);
      fs::copy(source, scratch, fs::copy_options::recursive, ec);
      if (!ec) {
        // An installed template is read-only; the user's copy must not be.
        fs::permissions(scratch, fs::perms::owner_all, fs::perm_options::add, ec);
        // The root was made accessible before this walk opens it, and each directory is made so
        // before increment() enters it. Permissions are added, not replaced, so executable files
        // stay executable.
        for (auto it = fs::recursive_directory_iterator(scratch, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
          fs::permissions(
              it->path(),
              it->is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
              fs::perm_options::add, ec);
      }
      if (!ec) fs::rename(scratch, target, ec);
      if (ec) {
        // Built before the cleanup, because remove_all overwrites `ec` and with it the reason.
        error = "cannot copy the built-in drive " + std::string(1, letter) + ": to " + target.string() +
                ": " + ec.message();
        fs::remove_all(scratch, ec);
        return false;
      }
    }
    pc::DriveMapping drive;
    drive.letter = letter;
    drive.hostRoot = target;
    drive.cdrom = letter == 'D';
    // Host programs start only from a drive that DOS cannot write to.
    drive.native = drive.readOnly = letter == kHostProgramsDrive;
    drives.push_back(drive);
    builtIn += letter;
  }
  if (builtIn.find('C') != std::string::npos && builtIn.find(kHostProgramsDrive) != std::string::npos)
    RetireStandInOnC(templateDirectory, dataDirectory / "C");
  if (builtIn.find('C') != std::string::npos) RenewShellOnC(templateDirectory, dataDirectory / "C");
  return true;
}

}  // namespace app

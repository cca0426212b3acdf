/*
 * Reads the launcher's command line into Options, and drive mappings as the command line and the
 * configuration spell them. ParseOptions goes through the arguments once and writes over what the
 * structure already holds, so a configuration has to be loaded before it. A --drive value passes
 * from ParseDrive, which takes the letter, to ParseDriveValue, which has StripDriveFlags take off
 * the flags and then checks what is left against the host's file system. When ParseOptions fails,
 * the reason is in `error` and the options may be partly changed.
 */
#include "app/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "platform/disc_images.h"

namespace app {

// Main looks for this exact text in a start error to cut it off before the message is shown in a
// window, so it has to be printed unaltered after the message.
const char* const kUsage =
    "usage: lumiroad [OPTIONS]                  the launcher, in its window or --headless\n"
    "       lumiroad scan DIR-OR-IMAGE --map NAME ...   a medium into a map\n"
    "       lumiroad scan FOLDER-OF-IMAGES --all ...    every disc image of a folder into a map of its own\n"
    "       lumiroad find TEXT ...                      search the entries of every map\n"
    "       lumiroad maps ...                           the maps, their entries and discs\n"
    "       lumiroad open MAP [ENTRY] [OPTIONS]         the launcher with that map and entry\n"
    "       lumiroad log ...                            what was played and for how long\n"
    "       lumiroad scan|find|maps|open|log --help     the usage of each\n"
    "       lumiroad --version, lumiroad --help\n"
    "Options:\n"
    "  --drive L=DIR[,cdrom][,readonly][,native]   map a drive (repeatable; replaces the built-in drives)\n"
    "  --drive L=IMAGE,cdrom                       a CD-ROM drive on a disc image\n"
    "  --drive L=FOLDER-OF-IMAGES,cdrom,changer    a CD changer over a folder of disc images\n"
    "  --config FILE       the machine configuration (default below)\n"
    "  --start 'C:\\DIR'    the DOS directory the machine starts in (default C:\\)\n"
    "  --command 'LINE'    what it types at its start (default LUMIROAD.EXE)\n"
    "  --heap BYTES        the largest free heap block (default 400000, at most 655360)\n"
    "  --font FILE         the 8x16 PSF font\n"
    "  --scale N           the window's size in multiples of 640x480 (1 to 16)\n"
    "  --fullscreen        the window at full screen\n"
    "  --headless          no window: a scripted run on a virtual clock\n"
    "  --clock HH:MM:SS    (headless) the time of day at the start (default 12:00:00)\n"
    "  --script FILE       (headless) the script of input events and shots\n"
    "  --timeout SECONDS   (headless) stop a hung run after SECONDS (default 120)\n"
    "Keys of the window: Alt+Enter full screen on and off, Ctrl+F5 a screenshot SHOTnnnn.PNG.\n";

namespace {

template <typename T>
bool ParseNumber(const std::string& s, T& value) {
  // Both tests are needed: from_chars reports an overflow in ec, but takes "12x" as 12 and shows
  // the rest only through p. An empty text fails, as does a minus sign for an unsigned T.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ParseDrive(const std::string& text, pc::DriveMapping& drive, std::string& error) {
  // At least one character has to follow the '='. The casts keep isalpha and toupper defined for
  // bytes above 127.
  if (text.size() < 3 || text[1] != '=' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    error = "--drive needs L=DIR, got '" + text + "'";
    return false;
  }
  drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (!ParseDriveValue(text.substr(2), drive, error)) {
    error = "--drive " + std::string(1, drive.letter) + ": " + error;
    return false;
  }
  return true;
}

}  // namespace

// Takes flags off the end until one is not known: "/cds/a,b,cdrom,readonly" loses readonly, then
// cdrom, stops at b and returns "/cds/a,b". Flags are set but not cleared here, so those the drive
// already had stay.
std::string StripDriveFlags(const std::string& value, pc::DriveMapping& drive) {
  std::string path = value;
  // Flags after the last commas; a comma inside the directory's name stays part of it.
  for (;;) {
    std::size_t comma = path.rfind(',');
    if (comma == std::string::npos) break;
    std::string flag = path.substr(comma + 1);
    flag.erase(0, flag.find_first_not_of(" \t"));
    flag.erase(flag.find_last_not_of(" \t") + 1);
    if (flag == "cdrom") {
      drive.cdrom = true;
    } else if (flag == "readonly") {
      drive.readOnly = true;
    } else if (flag == "native") {
      drive.native = true;
    } else if (flag == "changer") {
      drive.changer = drive.cdrom = true;  // a folder of disc images, one in the drive at a time
    } else {
      break;
    }
    path.resize(comma);
  }
  while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
  return path;
}

bool ParseDriveValue(const std::string& value, pc::DriveMapping& drive, std::string& error) {
  std::string path = StripDriveFlags(value, drive);
  // What DOS programs could write to a native drive would run on the host.
  if (drive.native && !drive.readOnly && !drive.cdrom) {
    error = "a native drive must be ,readonly or ,cdrom, so that nothing written from DOS can run natively";
    return false;
  }
  // The error_code overloads do not throw; a path that cannot be examined counts as not there. A
  // changer needs a directory even though it is a CD-ROM drive.
  std::error_code ec;
  // A CD-ROM drive may also stand on a disc image (an ISO 9660 file).
  const bool image =
      drive.cdrom && !drive.changer && !path.empty() && std::filesystem::is_regular_file(path, ec);
  if (!image && (path.empty() || !std::filesystem::is_directory(path, ec))) {
    // A word after the last comma of a path that is not there is a misspelt flag, not a directory's name.
    const std::size_t comma = path.rfind(',');
    std::string word = comma == std::string::npos ? std::string() : path.substr(comma + 1);
    word.erase(0, word.find_first_not_of(" \t"));
    // "/cds/discs,cdrm" is reported as the unknown flag cdrm, while "/cds/a,b2" is reported as a
    // missing directory because of the digit.
    if (!word.empty() &&
        std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); })) {
      error = "unknown drive flag '" + word + "' (the flags are cdrom, readonly, native and changer)";
      return false;
    }
    error = std::string(drive.cdrom ? "no such directory or disc image: " : "no such directory: ") + path;
    return false;
  }
  // A disc image cut short would be an empty drive: it is refused, as scan refuses it (one that cannot
  // be read at all is refused where it is mapped).
  if (image) {
    auto disc = pc::disc::IdentifyDisc(path);
    if (disc && disc->truncated) {
      error = path + " is cut short (the volume's last block is not in the image)";
      return false;
    }
  }
  drive.hostRoot = path;
  return true;
}

std::optional<std::string> ConfigFileOption(const std::vector<std::string>& args) {
  std::optional<std::string> file;
  // Stops one short of the end: a --config without a value is left for ParseOptions to report. Of
  // several the last counts, as it does there.
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--config") file = args[++i];
  return file;
}

bool TakeOptionValue(const std::vector<std::string>& args, std::size_t& i, std::string& value,
                     std::string& error) {
  if (i + 1 >= args.size()) {
    error = args[i] + " needs a value";
    return false;
  }
  // Moving i here makes the caller's loop go on after the value. The value is taken as it stands,
  // even with a leading dash.
  value = args[++i];
  return true;
}

bool HeadlessOption(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--headless") return true;
  return false;
}

// Needed because o.drives does not tell drives of the configuration from those of the command
// line.
bool DriveOption(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--drive") return true;
  return false;
}

std::optional<std::int64_t> ParseClock(const std::string& text) {
  int h, m, s;
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  if (!ParseNumber(text.substr(0, 2), h) || !ParseNumber(text.substr(3, 2), m) ||
      !ParseNumber(text.substr(6, 2), s))
    return std::nullopt;
  // The negative tests are needed because "-1" also fills two places and parses as a number.
  if (h > 23 || m > 59 || s > 59 || h < 0 || m < 0 || s < 0) return std::nullopt;
  // 01:02:03 gives 3600 + 120 + 3 = 3723 seconds, so 3723000.
  return (static_cast<std::int64_t>(h) * 3600 + m * 60 + s) * 1000;
}

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  // Holds letters from this command line only: a letter given twice here is an error, while one
  // from the configuration is replaced.
  std::string lettersGiven;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) { return TakeOptionValue(args, i, out, error); };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--drive") {
      pc::DriveMapping d;
      if (!value(v) || !ParseDrive(v, d, error)) return false;
      if (lettersGiven.find(d.letter) != std::string::npos) {
        error = std::string("drive ") + d.letter + ": is mapped twice";
        return false;
      }
      lettersGiven += d.letter;
      // The command line overrides the configuration's mapping of the same letter.
      std::erase_if(o.drives, [&](const pc::DriveMapping& m) { return m.letter == d.letter; });
      o.drives.push_back(d);
    } else if (a == "--start") {
      if (!value(v)) return false;
      // MountDrives takes the first character as the drive letter and a length of 3 as the root,
      // so the form is settled here; whether the directory exists is checked there.
      if (v.size() < 3 || v[1] != ':' || (v[2] != '\\' && v[2] != '/')) {
        error = "--start needs a full DOS path such as C:\\DIR, got '" + v + "'";
        return false;
      }
      o.startDirectory = v;
    } else if (a == "--command") {
      if (!value(o.command)) return false;
    } else if (a == "--clock") {
      if (!value(v)) return false;
      auto ms = ParseClock(v);
      if (!ms) {
        error = "--clock needs HH:MM:SS, got '" + v + "'";
        return false;
      }
      o.clockMs = *ms;
    } else if (a == "--heap") {
      // heapBytes is unsigned, so a negative number already fails in ParseNumber. This message
      // replaces the one TakeOptionValue leaves for a missing value.
      if (!value(v) || !ParseNumber(v, o.heapBytes) || o.heapBytes > 640 * 1024) {
        error = "--heap needs a number of bytes up to 655360";
        return false;
      }
    } else if (a == "--script") {
      if (!value(v)) return false;
      o.scriptFile = v;
    } else if (a == "--timeout") {
      if (!value(v) || !ParseNumber(v, o.timeoutSeconds) || o.timeoutSeconds <= 0) {
        error = "--timeout needs a positive number of seconds";
        return false;
      }
    } else if (a == "--font") {
      if (!value(o.fontPath)) return false;
    } else if (a == "--config") {
      if (!value(v)) return false;
      // ResolveOptions has already loaded this file by way of ConfigFileOption; here it is only
      // recorded.
      o.configFile = v;
    } else if (a == "--scale") {
      if (!value(v) || !ParseNumber(v, o.windowScale) || o.windowScale < 1 || o.windowScale > 16) {
        error = "--scale needs a whole number from 1 to 16";
        return false;
      }
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else {
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

}  // namespace app

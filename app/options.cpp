#include "app/options.h"

#include <cctype>
#include <charconv>
#include <filesystem>

namespace app {

const char* const kUsage =
    "usage: lumiroad [--headless] [--drive L=DIR[,cdrom] | L=IMAGE.iso,cdrom ...] [--start 'C:\\DIR'] [--command 'LINE']\n"
    "                [--clock HH:MM:SS] [--heap BYTES] [--script FILE] [--timeout SECONDS] [--font FILE]\n";

namespace {

template <typename T>
bool ParseNumber(const std::string& s, T& value) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ParseDrive(const std::string& text, pc::DriveMapping& drive, std::string& error) {
  if (text.size() < 3 || text[1] != '=' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    error = "--drive needs L=DIR, got '" + text + "'";
    return false;
  }
  drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  std::string path = text.substr(2);
  if (path.size() > 6 && path.compare(path.size() - 6, 6, ",cdrom") == 0) {
    drive.cdrom = true;
    path.resize(path.size() - 6);
  }
  std::error_code ec;
  // A CD-ROM drive may also stand on a disc image (an ISO 9660 file).
  bool image = drive.cdrom && std::filesystem::is_regular_file(path, ec);
  if (!image && !std::filesystem::is_directory(path, ec)) {
    error = "--drive " + std::string(1, drive.letter) + ": no such directory" +
            (drive.cdrom ? " or disc image: " : ": ") + path;
    return false;
  }
  drive.hostRoot = path;
  return true;
}

}  // namespace

std::optional<std::int64_t> ParseClock(const std::string& text) {
  int h, m, s;
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  if (!ParseNumber(text.substr(0, 2), h) || !ParseNumber(text.substr(3, 2), m) ||
      !ParseNumber(text.substr(6, 2), s))
    return std::nullopt;
  if (h > 23 || m > 59 || s > 59 || h < 0 || m < 0 || s < 0) return std::nullopt;
  return (static_cast<std::int64_t>(h) * 3600 + m * 60 + s) * 1000;
}

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--drive") {
      pc::DriveMapping d;
      if (!value(v) || !ParseDrive(v, d, error)) return false;
      for (auto& existing : o.drives)
        if (existing.letter == d.letter) {
          error = std::string("drive ") + d.letter + ": is mapped twice";
          return false;
        }
      o.drives.push_back(d);
    } else if (a == "--start") {
      if (!value(v)) return false;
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
    } else {
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

}  // namespace app

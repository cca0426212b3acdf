// The lumiroad command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace app {

struct Options {
  bool headless = false;
  std::vector<pc::DriveMapping> drives;
  std::string startDirectory = "C:\\";
  std::string command = "LUMIROAD.EXE";
  std::int64_t clockMs = 12 * 3600 * 1000;
  std::size_t heapBytes = 400000;
  std::optional<std::string> scriptFile;
  int timeoutSeconds = 120;
  std::string fontPath;  // empty: the default font
  bool help = false;
};

// Parses argv; on a bad option returns false with a message.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// "HH:MM:SS" as milliseconds since midnight.
std::optional<std::int64_t> ParseClock(const std::string& text);

extern const char* const kUsage;

}  // namespace app

#include "app/data_dir.h"

#include <cstdlib>

namespace app {

std::filesystem::path UserDataDirectory() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "lumiroad";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "lumiroad";
}

std::filesystem::path UserLauncherDrive() { return UserDataDirectory() / "C"; }

}  // namespace app

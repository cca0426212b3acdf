// Where lumiroad keeps the user's copy of the built-in drives.
#pragma once

#include <filesystem>

namespace app {

// $XDG_DATA_HOME/lumiroad, else ~/.local/share/lumiroad.
std::filesystem::path UserDataDirectory();
// The user's C: drive, the launcher installation: UserDataDirectory()/C.
std::filesystem::path UserLauncherDrive();

}  // namespace app

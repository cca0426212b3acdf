// Where lumiroad keeps the user's copy of the built-in drives.
#pragma once

#include <filesystem>
#include <string>

namespace app {

// $XDG_DATA_HOME/lumiroad, else ~/.local/share/lumiroad.
std::filesystem::path UserDataDirectory();
// The user's C: drive, the launcher installation: UserDataDirectory()/C.
std::filesystem::path UserLauncherDrive();
// Copies the built-in drives from their template into UserDataDirectory(), as the first start does.
// False with the reason when that fails or no template is installed.
bool PrepareUserInstallation(std::string& error);

}  // namespace app

#include "app/data_dir.h"

#include "app/machine_config.h"

namespace app {

// The same directory as the built-in drives use.
std::filesystem::path UserDataDirectory() { return DataDirectory(); }

std::filesystem::path UserLauncherDrive() { return UserDataDirectory() / "C"; }

}  // namespace app

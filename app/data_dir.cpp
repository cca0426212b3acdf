/*
 * Places the user's installation below DataDirectory() and fills it on request, by finding the
 * template and handing it to PrepareBuiltInDrives.
 */
#include "app/data_dir.h"

#include "app/machine_config.h"

namespace app {

// The same directory as the built-in drives use.
std::filesystem::path UserDataDirectory() { return DataDirectory(); }

std::filesystem::path UserLauncherDrive() { return UserDataDirectory() / "C"; }

bool PrepareUserInstallation(std::string& error) {
  auto demo = DemoTemplate();
  if (!demo) {
    error = "no launcher installation at " + UserLauncherDrive().string() +
            " and no built-in drives to make it from; give --launcher DIR";
    return false;
  }
  // Starts empty, so that no letter counts as mapped and each built-in drive is prepared; the
  // resulting mappings are dropped.
  std::vector<pc::DriveMapping> drives;
  return PrepareBuiltInDrives(*demo, UserDataDirectory(), drives, error);
}

}  // namespace app

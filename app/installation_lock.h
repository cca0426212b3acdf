// One launcher per installation: an advisory lock (flock) on the installation's host directory, held
// while the object lives. The kernel lets it go with the process, so a run that crashed or was killed
// leaves nothing in the way; nothing is written into the installation for it.
#pragma once

#include <filesystem>
#include <string>

namespace app {

class InstallationLock {
 public:
  InstallationLock() = default;
  ~InstallationLock();
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

  // Takes the lock on `directory` without waiting: false when another process holds it. A directory
  // that cannot be opened (or a file system without locks) is not guarded: true.
  bool Take(const std::filesystem::path& directory);

 private:
  int fd_ = -1;
};

// What a start says when another lumiroad holds the installation in `directory`.
std::string InstallationInUse(const std::filesystem::path& directory);

}  // namespace app

/*
 * Holds a non-blocking flock on a directory: Take keeps the open descriptor in fd_, and the
 * destructor closes it, which releases the lock.
 */
#include "app/installation_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace app {

InstallationLock::~InstallationLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool InstallationLock::Take(const std::filesystem::path& directory) {
  // An object that already holds a lock keeps it and does not look at `directory`.
  if (fd_ >= 0) return true;
  // Close-on-exec: a program the machine starts does not hold the installation after the run.
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // EWOULDBLOCK means another holder; other errors count as a directory that cannot be guarded.
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return !held;
  }
  fd_ = fd;
  return true;
}

std::string InstallationInUse(const std::filesystem::path& directory) {
  return "another lumiroad runs on the installation " + directory.string() +
         "; this one changes nothing and ends";
}

}  // namespace app

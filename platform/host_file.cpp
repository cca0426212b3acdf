/*
 * Reads a whole file into a string under a size limit, taking regular files only. The type and
 * size are checked on the open descriptor, then the limit is checked again as the bytes arrive.
 * Every failure closes an open descriptor and returns nothing.
 */
#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace pc {

namespace {

// Whole mebibytes read as such, 1048576 as "1 MiB"; other limits stay exact, 1000 as "1000 bytes".
std::string Bound(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::optional<std::string> ReadUserFile(const std::filesystem::path& path, std::size_t maxBytes,
                                        std::string_view what, std::string* error) {
  const std::string named = std::string(what) + " " + path.string();
  auto fail = [&](const std::string& message) -> std::optional<std::string> {
    if (error) *error = message;
    return std::nullopt;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail("cannot read the " + named + ": " + std::strerror(errno));
  struct stat st {};
  // fstat on the descriptor, not the path, so that the file checked is the file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("the " + named + " is not a regular file");
  }
  auto tooLarge = [&] {
    ::close(fd);
    return fail(path.string() + " is too large for a " + std::string(what) + " (more than " +
                Bound(maxBytes) + ")");
  };
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return tooLarge();
  // The size is only a hint: the file may grow while it is read, and some report none.
  std::string bytes;
  char chunk[16384];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the cause is kept first.
      int why = errno;
      ::close(fd);
      return fail("cannot read the " + named + ": " + std::strerror(why));
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
    // Checked after each chunk, so the string exceeds the limit by at most 16384 bytes.
    if (bytes.size() > maxBytes) return tooLarge();
  }
  ::close(fd);
  return bytes;
}

}  // namespace pc

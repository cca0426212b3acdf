// What a DOS drive stands on, inside the DOS layer: a host directory or an ISO 9660 disc image. A volume
// lists a directory with the DOS names of its entries and looks one name up; a disc image also reads the
// bytes of its files. Writing exists only on host directories and is done by the DOS layer itself.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pc::dosvolume {

// One entry of a directory as DOS sees it.
struct Entry {
  std::string dosName;    // the 8.3 name (or alias) DOS knows it by
  std::string hostName;   // the name on the volume, as it is joined into the volume's paths
  std::string plainName;  // the name DOS names are made from (UTF-8): the host name, or an ISO name
                          // without its version
  bool isDir = false;
  std::uint64_t size = 0;
  mode_t mode = 0;
  std::uint32_t extent = 0;  // disc images: the first block of the file's data
};

// Sorts the entries by their plain names and gives each its DOS name: a plain name that is a valid 8.3
// name in upper case keeps it, the others (and later names that collide) get aliases such as
// LONGNA~1.TXT. The same directory therefore always gives the same names.
void AssignDosNames(std::vector<Entry>& entries);

class Volume {
 public:
  virtual ~Volume() = default;
  // The root directory as the volume's paths begin.
  virtual const std::filesystem::path& Root() const = 0;
  virtual bool IsImage() const = 0;
  // Disc images: the first block of the root directory (the entries' `extent` of the others).
  virtual std::uint32_t RootExtent() const { return 0; }
  // The entries DOS can see in a directory of the volume (not "." and ".."), with their DOS names.
  virtual std::vector<Entry> List(const std::filesystem::path& dir) const = 0;
  // The entry of that DOS name (a valid upper-case 8.3 name) in a directory.
  virtual std::optional<Entry> Lookup(const std::filesystem::path& dir, const std::string& dosName) const = 0;
  // Whether a new entry of that host name may be made in a directory: nothing that DOS cannot see (a
  // link leading out, a device) holds the name.
  virtual bool NameFree(const std::filesystem::path& dir, const std::string& hostName) const = 0;
  // Disc images: up to `size` bytes of a file from `offset`; the number of bytes read (0 at its end).
  virtual std::size_t ReadFile(const Entry& file, std::uint64_t offset, void* buffer,
                               std::size_t size) const {
    (void)file, (void)offset, (void)buffer, (void)size;
    return 0;
  }
};

// A host directory (its canonical path).
std::shared_ptr<Volume> MakeHostVolume(const std::filesystem::path& canonicalRoot);
// A disc image file (ISO, BIN/CUE, a raw image: disc_images.h), with Rock Ridge and Joliet names where
// it has them; nothing (and the reason) when no ISO 9660 volume can be read from it.
std::shared_ptr<Volume> OpenImageVolume(const std::filesystem::path& image, std::string* error);

}  // namespace pc::dosvolume

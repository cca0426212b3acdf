// What a DOS drive stands on, inside the DOS layer: a host directory or an ISO 9660 disc image. A volume
// lists a directory with the DOS names of its entries (those DOSBox gives the same directory or image,
// see dos.h) and looks one name up; a disc image also reads the bytes of its files. Writing exists only
// on host directories and is done by the DOS layer itself.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dosvolume {

// One entry of a directory as DOS sees it.
struct Entry {
  std::string dosName;   // the 8.3 name (or alias) DOS knows it by
  std::string hostName;  // the name on the volume, as it is joined into the volume's paths
  bool isDir = false;
  std::uint64_t size = 0;
  mode_t mode = 0;
  std::uint32_t extent = 0;      // disc images: the first block of the entry's data
  std::uint32_t extentSize = 0;  // disc images: the bytes of that data (a directory's records too)
};

// The short names of one host directory's entries as DOSBox 0.74's mount gives them (see
// dos_host_names.cpp): names are added in readdir order, all of them ("." and ".." and hidden names
// too), since each name depends on those before it.
class HostNames {
 public:
  void Add(const std::string& hostName);
  std::size_t Size() const { return host_.size(); }
  const std::string& HostName(std::size_t i) const { return host_[i]; }
  const std::string& ShortName(std::size_t i) const { return short_[i]; }
  // The entry DOSBox opens for a DOS name (upper case), found as DOSBox finds it; nothing when none.
  // Where two entries came to the same short name, only one of them is found.
  std::optional<std::size_t> Find(std::string_view dosName) const;

 private:
  std::optional<std::size_t> Search(std::string_view name) const;
  bool Taken(std::string_view name) const;
  unsigned NextNumber(std::string_view name) const;

  std::vector<std::string> host_;
  std::vector<std::string> short_;
  std::vector<unsigned> numbers_;     // the N of an alias, 0 for a name kept as it is
  std::vector<std::size_t> sorted_;   // every entry, ordered by short name as DOSBox keeps them (always
                                      // in order: each is placed with its final name)
  std::vector<std::size_t> aliases_;  // the entries with an alias, likewise
  bool aliasesSorted_ = true;         // false once dropping a final dot has put one out of order
};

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

// A host directory (its canonical path). Its names are worked out from a fresh listing at every lookup
// (the directory may change between two); a name that is exactly a host name and that no other host
// name could come to is found without that.
std::shared_ptr<Volume> MakeHostVolume(const std::filesystem::path& canonicalRoot);
// A disc image file (ISO, BIN/CUE, a raw image: disc_images.h), with the names of its primary volume
// (its Joliet and Rock Ridge names are not used); nothing (and the reason) when no ISO 9660 volume can be
// read from it.
std::shared_ptr<Volume> OpenImageVolume(const std::filesystem::path& image, std::string* error);

}  // namespace pc::dosvolume

// The drive table behind Dos (platform/dos.h) and the resolution of DOS paths on it, shared by the drive
// and path operations (platform/dos_drives.cpp) and the open files (platform/dos_files.cpp). Not for use
// outside those two.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_volume.h"

namespace pc {

namespace fs = std::filesystem;

struct Dos::Impl {
  using HostEntry = dosvolume::Entry;

  struct Drive {
    DriveMapping mapping;
    std::shared_ptr<dosvolume::Volume> volume;
    fs::path root;                 // the volume's root (a canonical host path for a host directory)
    std::vector<std::string> cwd;  // DOS names below the root
    bool medium = true;
    bool disc = true;  // false for a changer without a disc
  };

  // The volume of a drive's host directory or disc image.
  static std::shared_ptr<dosvolume::Volume> OpenVolume(const fs::path& hostRoot, std::string* error) {
    std::error_code ec;
    fs::path root = fs::canonical(hostRoot, ec);
    if (!ec && fs::is_directory(root, ec)) return dosvolume::MakeHostVolume(root);
    if (!ec && fs::is_regular_file(root, ec)) return dosvolume::OpenImageVolume(root, error);
    if (error) *error = "host directory " + hostRoot.string() + " does not exist";
    return nullptr;
  }

  // A DOS path with "." and ".." applied; every name a valid upper-case 8.3 name.
  struct Parsed {
    char drive = 'C';
    std::vector<std::string> parts;
  };

  // A parsed path found on the host. `entry` is empty when the last name does not exist (then `host` is
  // the host path it would be created at).
  struct Resolved {
    char drive = 'C';
    std::vector<std::string> parts;
    fs::path host;
    fs::path parentHost;
    std::optional<HostEntry> entry;
    bool IsRoot() const { return parts.empty(); }
  };

  std::map<char, Drive> drives;
  fs::path scratchHost;
  fs::file_time_type switchedOn = fs::file_time_type::clock::now();
  char current = 'C';
  bool currentChosen = false;

  const Drive* Find(char letter) const;
  Drive* Find(char letter);
  // The drive when its medium is in (and a changer holds a disc).
  const Drive* Available(char letter) const;

  // Applies "." and ".." and checks every name; nullopt for an unknown drive or a bad name or length.
  std::optional<Parsed> Parse(std::string_view path) const;
  // Walks the parsed path on the drive's volume; with `allowMissing` the last name may be missing.
  std::optional<Resolved> Resolve(const Parsed& p, bool allowMissing) const;
  std::optional<Resolved> Resolve(std::string_view path, bool allowMissing) const;

  const Drive& DriveOf(const Resolved& r) const { return *Find(r.drive); }

  // A native drive is read-only too: nothing written through DOS may become a program that runs on
  // the host.
  static bool DriveReadOnly(const Drive& d) {
    return d.mapping.readOnly || d.mapping.cdrom || d.mapping.native || d.volume->IsImage();
  }

  bool FileReadOnly(const Resolved& r) const {
    return DriveReadOnly(DriveOf(r)) || (r.entry && (r.entry->mode & 0222) == 0);
  }

  // Whether files may be created, erased or renamed in the host directory `dir` of the drive.
  static bool DirectoryWritable(const Drive& d, const fs::path& dir) {
    if (DriveReadOnly(d)) return false;
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0222) != 0;
  }

  static std::uint8_t Attributes(const Drive& d, const HostEntry& e) {
    if (e.isDir) return kAttrDirectory;
    std::uint8_t a = kAttrArchive;
    if (DriveReadOnly(d) || (e.mode & 0222) == 0) a |= kAttrReadOnly;
    return a;
  }

  static std::string Format(char drive, const std::vector<std::string>& parts) {
    std::string s{drive, ':', '\\'};
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i) s += '\\';
      s += parts[i];
    }
    return s;
  }
};

}  // namespace pc

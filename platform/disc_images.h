// Disc image files on the host: which files of a folder are discs, how the ISO 9660 data track of one
// is opened (an ISO file, the data track of a BIN/CUE, or a raw image in which libiso9660 finds the
// volume), the cue sheet that carries a disc's audio tracks, and what identifies a disc wherever its
// file lies.
#pragma once

#include <cdio/iso9660.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pc::disc {

// Whether a file's name marks it as a disc image: .iso, .cue, and the data files .bin, .img, .nrg, .mdf.
bool LooksLikeImage(const std::filesystem::path& file);

// The disc images of a folder and its subfolders, sorted by path: ISO files, cue sheets, and data files
// that no cue sheet beside them names. Hidden entries (a leading dot) are left out.
std::vector<std::filesystem::path> ListImages(const std::filesystem::path& folder);
// The images of ListImages in its order, one by one, until `take` returns true (that image is
// returned), without reading more of the folder than it takes to reach it: a folder's cue sheets are read
// only when a data file (.bin and the like) comes up, and an ISO file is taken without asking whether a
// cue sheet names it.
std::optional<std::filesystem::path> FindImage(const std::filesystem::path& folder,
                                               const std::function<bool(const std::filesystem::path&)>& take);

// The cue sheet of a BIN/CUE disc: the image itself when it is one, else a cue sheet in the same folder
// that names it. Nothing for other images.
std::optional<std::filesystem::path> CueSheetOf(const std::filesystem::path& image);

// The files a cue sheet's FILE lines name, each once, found in the cue sheet's own folder (as CueSheetOf
// and OpenDataTrack find them: no path, the name matched without regard to case). Nothing, with the name
// in `bad`, when one names a path or a file that is not there.
struct CueSheetFile {
  std::string name;            // as the sheet writes it
  std::filesystem::path file;  // the file beside the sheet
};
std::optional<std::vector<CueSheetFile>> CueSheetFiles(const std::filesystem::path& cue,
                                                       std::string* bad = nullptr);

// Opens the ISO 9660 volume of a disc image for libiso9660 (close it with iso9660_close). For a cue
// sheet that is its first data track, which must begin its file; every file the sheet names must lie in
// its folder (CueSheetFiles).
// `dataBytes` gets the size of the file that holds the track. Nothing, with the reason, when no volume
// can be read.
// `cookedData`, when given, gets the file that holds the track when its blocks are 2048-byte sectors
// from the file's start (and is cleared for a raw image).
iso9660_t* OpenDataTrack(const std::filesystem::path& image, iso_extension_mask_t extensions,
                         std::uint64_t* dataBytes, std::string* error,
                         std::filesystem::path* cookedData = nullptr);

// What identifies a disc: its volume label, its size as the volume states it, and a fingerprint of its
// primary volume descriptor (which holds the label, the size, the dates and the root directory's
// place), the same for an ISO file and a BIN/CUE of one disc.
struct DiscIdentity {
  std::string label;  // as recorded, trailing blanks removed (raw bytes; may hold anything)
  std::uint64_t bytes = 0;
  std::string fingerprint;  // 16 hexadecimal digits
  bool truncated = false;   // the file holds less than the volume states
};
std::optional<DiscIdentity> IdentifyDisc(const std::filesystem::path& image, std::string* error = nullptr);

}  // namespace pc::disc

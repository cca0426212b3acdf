// Disc images extracted for programs that cannot read an image themselves (Wine): each disc once, into a
// folder of its own in a cache, keyed by the disc's fingerprint (pc::disc::IdentifyDisc), with the
// files under the names of its primary volume as DOS sees them, and the disc's label and serial beside
// them (.windows-label, .windows-serial) for a program that asks for its CD-ROM's volume. The cache is
// bounded: past its size the discs used longest ago are removed first (never the one being handed out).
// A disc is extracted into a working folder and renamed into place, so that an interrupted extraction
// leaves nothing that looks whole (a later call removes the working folder of a process that is gone).
// The extracted files and folders are read-only (0444, 0555). `.windows-label` holds the label as
// recorded, trailing blanks removed; `.windows-serial` the serial a DOS or Windows 9x PC shows for the
// disc (a checksum of its primary volume descriptor), as 8 hexadecimal digits and a line break, the
// form Wine reads for a drive. A call holds a lock on the cache (cache/.lock) while it works, so that
// processes extracting at once take turns; the last use of a disc is the modification time of its folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pc::disc {

// The folder that holds the files of `image` (an ISO file, a BIN/CUE or a raw image with an ISO 9660
// data track), extracted into `cache` if it is not there yet. `progress` is called now and then while a
// disc is extracted with the bytes done and the bytes in all (first with none done, then every few MB,
// last with all done). `cacheBytes` bounds the bytes of the files of all discs in `cache`. Nothing,
// with the reason in *error, when the image cannot be read whole or the cache cannot hold it (a disc
// larger than `cacheBytes`), and then nothing of it is left in the cache.
std::optional<std::filesystem::path> ExtractedDisc(
    const std::filesystem::path& image, const std::filesystem::path& cache, std::uint64_t cacheBytes,
    const std::function<void(std::uint64_t done, std::uint64_t total)>& progress, std::string* error);

}  // namespace pc::disc

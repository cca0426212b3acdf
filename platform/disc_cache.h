// Disc images extracted for programs that cannot read an image themselves (Wine): each disc once, into a
// folder of its own in a cache, keyed by the disc's fingerprint (pc::disc::IdentifyDisc), with the
// files under the names of its primary volume as DOS sees them, and the disc's label and serial beside
// them (.windows-label, .windows-serial) for a program that asks for its CD-ROM's volume. The cache is
// bounded: past its size the discs used longest ago are removed first (never the one being handed out).
// A disc is extracted into a working folder and renamed into place, so that an interrupted extraction
// leaves nothing that looks whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pc::disc {

// The folder that holds the files of `image` (an ISO file, a BIN/CUE or a raw image with an ISO 9660
// data track), extracted into `cache` if it is not there yet. `progress` is called now and then while a
// disc is extracted with the bytes done and the bytes in all. Nothing, with the reason in *error, when
// the image cannot be read or the cache cannot hold it.
std::optional<std::filesystem::path> ExtractedDisc(
    const std::filesystem::path& image, const std::filesystem::path& cache, std::uint64_t cacheBytes,
    const std::function<void(std::uint64_t done, std::uint64_t total)>& progress, std::string* error);

}  // namespace pc::disc

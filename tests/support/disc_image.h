// ISO 9660 disc images for tests, built from a host tree by xorriso.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace support {

// Whether xorriso can be run (tests that need an image skip without it).
bool HaveXorriso();

enum class ImageNames {
  RockRidgeJoliet,  // long and mixed-case names kept
  Plain,            // ISO 9660 names only ("GAME.EXE;1")
  LongIso,          // with Rock Ridge and Joliet, but ISO 9660 names of up to 31 characters in their own
                    // case, as some discs have them ("verylongfilename.text;1")
};

// Builds `image` from the directory `tree` (with a volume label when one is given); false when xorriso
// failed.
bool MakeDiscImage(const std::filesystem::path& tree, const std::filesystem::path& image,
                   ImageNames names = ImageNames::RockRidgeJoliet, const std::string& label = "");

// A BIN/CUE of a mixed-mode disc made from an ISO image: `bin` holds the ISO's blocks as raw 2352-byte
// MODE1 frames (sync, header, data, the error codes left zero) followed by an audio track of `audioFrames`
// frames (a quiet tone), and `cue` names both tracks. False when a file cannot be written.
bool MakeBinCue(const std::filesystem::path& iso, const std::filesystem::path& bin,
                const std::filesystem::path& cue, int audioFrames = 75);

// Patches bytes of a file in place at `offset`; false when it cannot.
bool PatchFile(const std::filesystem::path& file, std::size_t offset, const std::string& bytes);

// Reading and patching an image's directory records, for the tests that damage one.
inline constexpr std::size_t kIsoBlock = 2048;
// The bytes of a file (an image), empty when it cannot be read.
std::string ReadImage(const std::filesystem::path& image);
// A little-endian 32-bit value at `at`.
std::uint32_t Le32(const std::string& bytes, std::size_t at);
// A 32-bit value as ISO 9660 records it: little-endian, then big-endian.
std::string Both32(std::uint32_t v);
// The first block of the root directory, from the primary volume descriptor.
std::uint32_t RootExtent(const std::string& image);
// The offset of the record of `name` (as recorded, "ZZZ.DAT;1") in the directory at block `extent`.
std::optional<std::size_t> RecordOf(const std::string& image, std::uint32_t extent, const std::string& name);

}  // namespace support

// ISO 9660 disc images for tests, built from a host tree by xorriso.
#pragma once

#include <filesystem>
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

// Builds `image` from the directory `tree`; false when xorriso failed.
bool MakeDiscImage(const std::filesystem::path& tree, const std::filesystem::path& image,
                   ImageNames names = ImageNames::RockRidgeJoliet);

}  // namespace support

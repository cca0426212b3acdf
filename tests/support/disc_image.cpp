#include "tests/support/disc_image.h"

#include <cstdlib>

namespace support {

namespace {

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

bool HaveXorriso() { return std::system("xorriso -version >/dev/null 2>&1") == 0; }

bool MakeDiscImage(const std::filesystem::path& tree, const std::filesystem::path& image, ImageNames names) {
  std::string options = names == ImageNames::Plain     ? "--norock"
                        : names == ImageNames::LongIso ? "-R -J -iso-level 2 -allow-lowercase -relaxed-filenames"
                                                       : "-R -J";
  std::string command = "xorriso -as mkisofs -quiet " + options + " -o " + Quoted(image.string()) + " " +
                        Quoted(tree.string()) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && std::filesystem::is_regular_file(image);
}

}  // namespace support

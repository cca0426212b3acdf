// A disc image whose root directory record states a size far beyond the image: the drive mounts, and
// listing the broken directory finds nothing (the fuzz target's malloc limit is what catches the image
// library allocating the stated size; the check of the record against the image now comes first).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

TEST(BadDiscImage, DirectoryBeyondTheImageListsNothing) {
  std::ifstream in(fs::path(LUMIROAD_SOURCE_DIR) / "fuzz" / "seeds" / "fuzz_iso" / "demo.iso",
                   std::ios::binary);
  std::string image(std::istreambuf_iterator<char>(in), {});
  ASSERT_GT(image.size(), 40000u);
  support::TempDir dir;
  dir.Write("GOOD.ISO", image);
  // The root directory record of every volume descriptor (primary and Joliet, from sector 16 on, the
  // record at offset 156): its data length, little- and big-endian, made 2.4 GB.
  const unsigned char huge[8] = {0x00, 0x00, 0x00, 0x92, 0x92, 0x00, 0x00, 0x00};
  for (std::size_t sector = 16; (sector + 1) * 2048 <= image.size(); ++sector) {
    const std::size_t at = sector * 2048;
    const auto type = static_cast<unsigned char>(image[at]);
    if (type == 255) break;
    if (type != 1 && type != 2) continue;
    for (int i = 0; i < 8; ++i) image[at + 156 + 10 + i] = static_cast<char>(huge[i]);
  }
  dir.Write("BAD.ISO", image);

  for (const char* name : {"GOOD.ISO", "BAD.ISO"}) {
    SCOPED_TRACE(name);
    pc::Dos dos;
    pc::DriveMapping m;
    m.letter = 'E';
    m.hostRoot = dir.path() / name;
    m.cdrom = true;
    std::string error;
    ASSERT_TRUE(dos.Mount(m, &error)) << error;
    pc::SearchRec rec;
    const bool found = dos.FindFirst("E:\\*.*", pc::kAttrDirectory, rec);
    EXPECT_EQ(found, std::string(name) == "GOOD.ISO");
  }
}

}  // namespace

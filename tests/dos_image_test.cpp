// Drives over ISO 9660 disc images: names, searches, reading, and that nothing can be written.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/disc_image.h"
#include "tests/support/harness.h"

namespace {

using pc::Dos;
using support::ImageNames;
using Strings = std::vector<std::string>;

// Bytes that differ from block to block, so that a read from the wrong place shows.
std::string Pattern(std::size_t n) {
  // The 7 steps through the alphabet inside a block and i / 2048 moves each new block on by one
  // letter more. Block 0 starts with 'A', byte 2048 gives (14336 + 1) % 26 = 11, an 'L', and byte
  // 4096 gives 'W'.
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('A' + (i * 7 + i / 2048) % 26);
  return s;
}

// Builds a small host tree for each test; Mount then turns it into an image and puts that on D:.
// The tree is written before the image is made, so a file added to it after Mount would not show
// on D:.
class DiscImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once and GoogleTest then passes over the test body, so no test runs
    // without its tree.
    if (!support::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
    dir.Write("tree/SPIELE/DOOM/DOOM.EXE", "MZ doom");
    dir.Write("tree/SPIELE/DOOM/README.TXT", "Zeile 1\r\nZeile 2\r\n");
    // 5000 bytes fill two blocks of 2048 and 904 bytes of a third, so reading the file crosses two
    // block borders and ends inside a block.
    dir.Write("tree/SPIELE/DOOM/DATA/LEVEL.WAD", Pattern(5000));
    dir.Write("tree/SPIELE/Long Name Game.bat", "@echo off");
    dir.Write("tree/SPIELE/.hidden", "no");
    dir.Write("tree/INSTALL.BAT", "x");
    dir.MakeDir("tree/EMPTY");
    dir.MakeDir("c");
  }

  // A DOS with C: on a host directory and D: on an image of the tree.
  std::unique_ptr<Dos> Mount(ImageNames names = ImageNames::RockRidgeJoliet) {
    // One test mounts both kinds from the same directory, so they need different file names.
    std::filesystem::path image = dir.path() / (names == ImageNames::Plain ? "plain.iso" : "rr.iso");
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and this function has
    // to return the drive set.
    EXPECT_TRUE(support::MakeDiscImage(dir.path() / "tree", image, names));
    auto dos = std::make_unique<Dos>();
    std::string why;
    EXPECT_TRUE(dos->Mount({'C', dir.path() / "c"}, &why)) << why;
    // The third field marks the drive as a CD-ROM.
    EXPECT_TRUE(dos->Mount({'D', image, true}, &why)) << why;
    return dos;
  }

  // Runs a search to its end. The names stay in the order found, so the expected lists check the
  // order too.
  static Strings Find(const Dos& dos, std::string_view pattern, std::uint8_t attributes) {
    Strings names;
    pc::SearchRec rec;
    for (bool ok = dos.FindFirst(pattern, attributes, rec); ok; ok = dos.FindNext(rec))
      names.push_back(rec.entry.name);
    return names;
  }

  support::TempDir dir;
};

TEST_F(DiscImageTest, NamesAndSearchesOfBothKindsOfImage) {
  struct Case {
    ImageNames names;
    Strings spiele;  // D:\SPIELE\*.* with directories
  };
  // Both show the ISO 9660 names of the primary volume: Joliet and Rock Ridge names are not for DOS.
  for (const Case& c : {Case{ImageNames::RockRidgeJoliet, {".", "..", "DOOM", "LONG_NAM.BAT", "_HIDDEN"}},
                        Case{ImageNames::Plain, {".", "..", "DOOM", "LONG_NAM.BAT", "_HIDDEN"}}}) {
    SCOPED_TRACE(c.names == ImageNames::Plain ? "plain" : "rock ridge");
    auto dos = Mount(c.names);
    EXPECT_EQ(Find(*dos, "D:\\*.*", pc::kAttrDirectory), (Strings{"EMPTY", "INSTALL.BAT", "SPIELE"}));
    // Without the directory attribute the search leaves out EMPTY and SPIELE.
    EXPECT_EQ(Find(*dos, "D:\\*.*", pc::kAttrArchive), (Strings{"INSTALL.BAT"}));
    EXPECT_EQ(Find(*dos, "D:\\SPIELE\\*.*", pc::kAttrDirectory), c.spiele);
    EXPECT_EQ(Find(*dos, "D:\\SPIELE\\DOOM\\*.EXE", pc::kAttrArchive), (Strings{"DOOM.EXE"}));
    EXPECT_EQ(Find(*dos, "D:\\EMPTY\\*.*", pc::kAttrDirectory), (Strings{".", ".."}));

    EXPECT_EQ(dos->GetAttributes("D:\\SPIELE\\DOOM"), pc::kAttrDirectory);
    EXPECT_EQ(dos->GetAttributes("d:\\spiele\\doom\\doom.exe"), pc::kAttrArchive | pc::kAttrReadOnly);
    EXPECT_EQ(dos->GetAttributes("D:\\SPIELE\\NONE.EXE"), std::nullopt);

    // A path with a drive sets that drive's directory but does not switch to it. The bare "D:"
    // after it does, and the relative ".." and "*.*" below depend on that.
    ASSERT_TRUE(dos->ChangeDirectory("D:\\SPIELE\\DOOM\\DATA"));
    ASSERT_TRUE(dos->ChangeDirectory("D:"));
    EXPECT_EQ(dos->CurrentDirectory(), "D:\\SPIELE\\DOOM\\DATA");
    EXPECT_TRUE(dos->ChangeDirectory(".."));
    EXPECT_EQ(Find(*dos, "*.*", pc::kAttrDirectory), (Strings{".", "..", "DATA", "DOOM.EXE", "README.TXT"}));
    EXPECT_FALSE(dos->ChangeDirectory("NOPE"));
  }
}

TEST_F(DiscImageTest, FilesReadWholeAcrossBlocks) {
  auto dos = Mount();
  pc::TextFile text(*dos, "D:\\SPIELE\\DOOM\\README.TXT");
  ASSERT_TRUE(text.Reset());
  EXPECT_EQ(text.ReadLine(), "Zeile 1");
  EXPECT_EQ(text.ReadLine(), "Zeile 2");
  EXPECT_TRUE(text.Eof());
  text.Close();

  // In 2048-byte pieces, as the copy reads, and in odd records that straddle the blocks.
  for (std::uint16_t record : {2048, 1, 128}) {
    SCOPED_TRACE(record);
    pc::BinaryFile f(*dos, "D:\\SPIELE\\DOOM\\DATA\\LEVEL.WAD");
    ASSERT_TRUE(f.Reset(record, pc::BinaryFile::Mode::Read));
    std::string all;
    std::vector<char> buffer(3000);
    for (;;) {
      // Asks for as many whole records as fit the buffer: 1 of 2048 bytes, 3000 of 1 byte or 23 of
      // 128 bytes.
      std::size_t n = f.BlockRead(buffer.data(), 3000 / record);
      all.append(buffer.data(), n * record);
      if (n < 3000u / record) break;
    }
    // A rest shorter than a record is not delivered. With 128-byte records the reads give 23 and
    // then 16, so 39 * 128 = 4992 bytes; with 2048 they give 1, 1 and 0, so 4096.
    EXPECT_EQ(all, Pattern(5000).substr(0, 5000 / record * record));
    EXPECT_TRUE(f.Close());
  }
}

TEST_F(DiscImageTest, NothingIsWrittenAndNoHostPathIsGiven) {
  auto dos = Mount();
  EXPECT_EQ(dos->Open("D:\\INSTALL.BAT", Dos::Access::ReadWrite), nullptr);
  for (auto access : {Dos::Access::Create, Dos::Access::Append}) {
    EXPECT_EQ(dos->Open("D:\\INSTALL.BAT", access), nullptr);
    EXPECT_EQ(dos->Open("D:\\NEW.TXT", access), nullptr);
  }
  EXPECT_FALSE(dos->MakeDirectory("D:\\NEW"));
  EXPECT_FALSE(dos->Erase("D:\\INSTALL.BAT"));
  EXPECT_FALSE(dos->RemoveDirectory("D:\\EMPTY"));
  // A file inside an image has no host file of its own, so there is no path to give.
  EXPECT_EQ(dos->HostPath("D:\\INSTALL.BAT"), std::nullopt);
  pc::TextFile f(*dos, "D:\\INSTALL.BAT");
  ASSERT_TRUE(f.Reset());
  EXPECT_EQ(f.ReadLine(), "x");

  // Taking the medium out fails everything, as on a drive over a directory.
  dos->SetMediumPresent('D', false);
  EXPECT_EQ(dos->GetAttributes("D:\\INSTALL.BAT"), std::nullopt);
  EXPECT_FALSE(dos->ChangeDirectory("D:"));
}

TEST_F(DiscImageTest, AFileThatIsNoImageDoesNotMount) {
  // 40000 bytes reach past the sector at byte 32768 where ISO 9660 starts its volume descriptors,
  // so the mount has to fail on the content and not on the length.
  dir.Write("junk.iso", std::string(40000, 'j'));
  Dos dos;
  std::string why;
  EXPECT_FALSE(dos.Mount({'D', dir.path() / "junk.iso", true}, &why));
  EXPECT_NE(why.find("ISO 9660"), std::string::npos) << why;
}

}  // namespace

/*
 * Makes ISO 9660 images by running xorriso through the shell, wraps one in a BIN/CUE pair with an
 * audio track, and finds and overwrites bytes in a finished image. The lookups work on an image
 * read whole into a string: RootExtent gives the block RecordOf searches, and RecordOf's offset
 * counts from the start of the image, so PatchFile can take it as it is.
 */
#include "tests/support/disc_image.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace support {

namespace {

// Quotes a string for the shell: a single quote inside closes the string, adds an escaped quote
// and opens it again, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

bool HaveXorriso() { return std::system("xorriso -version >/dev/null 2>&1") == 0; }

bool MakeDiscImage(const std::filesystem::path& tree, const std::filesystem::path& image, ImageNames names,
                   const std::string& label) {
  std::string options = names == ImageNames::Plain ? "--norock"
                        : names == ImageNames::LongIso
                            ? "-R -J -iso-level 2 -allow-lowercase -relaxed-filenames"
                            : "-R -J";
  if (!label.empty()) options += " -V " + Quoted(label);
  std::string command = "xorriso -as mkisofs -quiet " + options + " -o " + Quoted(image.string()) + " " +
                        Quoted(tree.string()) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && std::filesystem::is_regular_file(image);
}

namespace {

// Packs two decimal digits into one byte, tens in the high half: 59 becomes 0x59. Holds for 0 to
// 99.
char Bcd(int v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); }

std::string Msf(int frames) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", frames / 75 / 60, frames / 75 % 60, frames % 75);
  return text;
}

}  // namespace

bool MakeBinCue(const std::filesystem::path& iso, const std::filesystem::path& bin,
                const std::filesystem::path& cue, int audioFrames) {
  std::ifstream in(iso, std::ios::binary);
  std::string data(std::istreambuf_iterator<char>(in), {});
  // A failed open sets the fail bit without the end-of-file bit, so a missing ISO ends here.
  if (!in.eof() && !in) return false;
  // Rounds up to whole blocks (2049 bytes become 4096), so that each frame below has a full 2048
  // bytes to copy.
  data.resize((data.size() + 2047) / 2048 * 2048, '\0');
  const int dataFrames = static_cast<int>(data.size() / 2048);
  std::ofstream out(bin, std::ios::binary | std::ios::trunc);
  for (int lba = 0; lba < dataFrames; ++lba) {
    std::string frame(2352, '\0');
    // Bytes 0 and 11 stay zero and frame the ten 0xFF bytes of the sync pattern.
    for (int i = 1; i <= 10; ++i) frame[i] = '\xFF';
    const int address = lba + 150;  // the first frame's address is 00:02:00
    frame[12] = Bcd(address / 75 / 60);
    frame[13] = Bcd(address / 75 % 60);
    frame[14] = Bcd(address % 75);
    frame[15] = 1;
    frame.replace(16, 2048, data, static_cast<std::size_t>(lba) * 2048, 2048);
    out.write(frame.data(), 2352);
  }
  // 16-bit stereo samples, 588 per frame.
  for (int f = 0; f < audioFrames; ++f)
    for (int s = 0; s < 588; ++s) {
      // The sample number runs on across frames, so the tone has no jump between them; 75 frames
      // are 44100 samples, one second.
      const auto v = static_cast<std::int16_t>(1000 * std::sin((f * 588 + s) * 2 * 3.14159265 * 440 / 44100));
      const char sample[4] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8),
                              static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
      out.write(sample, 4);
    }
  if (!out) return false;
  std::ofstream sheet(cue, std::ios::binary | std::ios::trunc);
  // Index times count from the start of the BIN, without the 150 frames added in the headers:
  // after 300 data frames the audio starts at 00:04:00.
  sheet << "FILE \"" << bin.filename().string() << "\" BINARY\r\n"
        << "  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
        << "  TRACK 02 AUDIO\r\n    INDEX 01 " << Msf(dataFrames) << "\r\n";
  return static_cast<bool>(sheet);
}

bool PatchFile(const std::filesystem::path& file, std::size_t offset, const std::string& bytes) {
  // Opening for both reading and writing keeps the file's other bytes, and fails when the file
  // does not exist.
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

std::string ReadImage(const std::filesystem::path& image) {
  std::ifstream in(image, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

std::string Both32(std::uint32_t v) {
  std::string b(8, '\0');
  // Byte i goes to both mirrored places: 0x12345678 is stored as 78 56 34 12 12 34 56 78.
  for (int i = 0; i < 4; ++i) b[i] = b[7 - i] = static_cast<char>(v >> (8 * i));
  return b;
}

// The primary volume descriptor is block 16; the root's directory record starts at its byte 156,
// with the extent 2 bytes in.
std::uint32_t RootExtent(const std::string& image) { return Le32(image, 16 * kIsoBlock + 156 + 2); }

std::optional<std::size_t> RecordOf(const std::string& image, std::uint32_t extent, const std::string& name) {
  // Looks through one block only, so a record in a directory's later blocks is not found. A zero
  // length byte marks the end of the block's records.
  for (std::size_t at = extent * kIsoBlock; at < extent * kIsoBlock + kIsoBlock && at < image.size();) {
    const auto length = static_cast<unsigned char>(image[at]);
    if (length == 0) break;
    if (static_cast<unsigned char>(image[at + 32]) == name.size() &&
        image.compare(at + 33, name.size(), name) == 0)
      return at;
    at += length;
  }
  return std::nullopt;
}

}  // namespace support

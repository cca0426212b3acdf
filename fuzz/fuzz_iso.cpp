// A CD-ROM drive over an arbitrary ISO 9660 image: mounting either works or says why, and then every
// directory can be listed, entered and every file read, with valid 8.3 names only and within bounds,
// however the image's directory records, extents and names lie.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"

namespace fs = std::filesystem;

namespace {

struct Walk {
  pc::Dos& dos;
  int entries = 0;

  void Directory(const std::string& path, int depth) {
    if (depth > 8) return;
    pc::SearchRec rec;
    for (bool found = dos.FindFirst(path + "*.*", pc::kAttrDirectory, rec); found && entries < 400;
         found = dos.FindNext(rec)) {
      ++entries;
      const std::string& name = rec.entry.name;
      if (name == "." || name == "..") continue;
      if (!pc::dospath::IsValidName(name)) std::abort();
      const std::string full = path + name;
      if (rec.entry.attributes & pc::kAttrDirectory) {
        if (dos.ChangeDirectory(full)) dos.ChangeDirectory("E:\\");
        Directory(full + "\\", depth + 1);
        continue;
      }
      pc::BinaryFile f(dos, full);
      if (!f.Reset(1, pc::BinaryFile::Mode::Read)) continue;
      char buffer[4096];
      std::size_t total = 0;
      while (std::size_t n = f.BlockRead(buffer, sizeof buffer)) {
        total += n;
        if (total > rec.entry.size + sizeof buffer) std::abort();  // never more than the file holds
        if (total > (1u << 20)) break;
      }
      f.Close();
      pc::TextFile t(dos, full);
      if (t.Reset()) t.ReadLine();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path image = [] {
    fs::path dir = fs::temp_directory_path() / ("lumiroad-fuzz-iso-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir / "DISC.ISO";
  }();
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  pc::Dos dos;
  pc::DriveMapping m;
  m.letter = 'E';
  m.hostRoot = image;
  m.cdrom = true;
  std::string error;
  if (!dos.Mount(m, &error)) return 0;
  Walk walk{dos};
  walk.Directory("E:\\", 0);
  return 0;
}

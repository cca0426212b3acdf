// The DOS path resolver on arbitrary paths: nothing may resolve outside the drive's root, whatever the
// path says, and no operation may crash. The drive holds a few directories, a file and a link that
// points out of it.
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

struct Drive {
  fs::path root, outside;
  pc::Dos dos;
  Drive() {
    fs::path base = fs::temp_directory_path() / ("lumiroad-fuzz-" + std::to_string(getpid()));
    root = base / "drive";
    outside = base / "outside";
    fs::create_directories(root / "GAMES" / "DOOM");
    fs::create_directories(root / "Long Directory Name");
    fs::create_directories(outside);
    std::ofstream(root / "GAMES" / "DOOM" / "DOOM.EXE") << "MZ";
    std::ofstream(outside / "SECRET.TXT") << "secret";
    std::error_code ec;
    // The error code keeps a host that refuses links from throwing here; the run then goes on
    // without them.
    fs::create_directory_symlink(outside, root / "OUT", ec);
    fs::create_symlink(outside / "SECRET.TXT", root / "SECRET.TXT", ec);
    pc::DriveMapping m;
    m.letter = 'C';
    m.hostRoot = root;
    dos.Mount(m);
    // Inside compares names one by one with link-free paths, so a temp directory reached through a
    // link would make every path look outside.
    root = fs::canonical(root);
  }
  ~Drive() {
    std::error_code ec;
    // The parent holds both drive and outside, so one call removes the two.
    fs::remove_all(root.parent_path(), ec);
  }
};

// Compares whole path components, not characters: for root /t/drive, /t/drive2 fails at the last
// name, while /t/drive itself passes.
bool Inside(const fs::path& root, const fs::path& p) {
  fs::path normal = p.lexically_normal();
  auto r = root.begin();
  auto q = normal.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == normal.end() || *r != *q) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Drive drive;
  std::string path(reinterpret_cast<const char*>(data), size);
  if (auto host = drive.dos.HostPath(path)) {
    std::error_code ec;
    // Follows links in the part that exists and accepts a missing tail, so a path through OUT
    // shows its real target.
    fs::path real = fs::weakly_canonical(*host, ec);
    if (!ec && !Inside(drive.root, real)) std::abort();
  }
  drive.dos.GetAttributes(path);
  drive.dos.FullPath(path);
  pc::SearchRec rec;
  for (bool found = drive.dos.FindFirst(path, pc::kAttrDirectory, rec); found;
       found = drive.dos.FindNext(rec)) {
  }
  pc::TextFile f(drive.dos, path);
  if (f.Reset()) {
    std::string line = f.ReadLine();
    // Only the file outside the drive holds this text, so reading it proves a link was followed.
    if (line == "secret") std::abort();
    f.Close();
  }
  if (drive.dos.ChangeDirectory(path)) {
    auto host = drive.dos.HostPath(drive.dos.CurrentDirectory());
    if (!host || !Inside(drive.root, fs::weakly_canonical(*host))) std::abort();
    // The drive is shared by all inputs; without this, a relative path would depend on the input
    // before.
    drive.dos.ChangeDirectory("C:\\");
  }
  return 0;
}

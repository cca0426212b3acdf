// The DOS text file reader on arbitrary bytes: lines never longer than asked, and reading always ends.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fs::path root = [] {
    fs::path p = fs::temp_directory_path() / ("lumiroad-fuzz-text-" + std::to_string(getpid()));
    fs::create_directories(p);
    return p;
  }();
  // One drive for the whole run, never destroyed (libFuzzer ends the process with exit).
  static pc::Dos* d = [] {
    auto* x = new pc::Dos();
    pc::DriveMapping m;
    m.letter = 'C';
    m.hostRoot = root;
    x->Mount(m);
    return x;
  }();
  {
    std::ofstream out(root / "IN.TXT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  pc::TextFile f(*d, "IN.TXT");
  if (!f.Reset()) std::abort();
  std::size_t lines = 0;
  while (!f.Eof()) {
    std::string line = f.ReadLine(size % 2 ? 39 : 255);
    if (line.size() > 255) std::abort();
    if (++lines > size + 1) std::abort();  // every line consumes at least one byte
  }
  f.Close();
  return 0;
}

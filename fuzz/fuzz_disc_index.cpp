// The disc index beside the maps (MAPS/.discs) and a cue sheet, as anyone may have edited them: the
// index parses into discs that write back to a text which parses to the same discs, and a cue sheet
// either opens a data track beside it or says why.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/disc_index.h"
#include "platform/disc_images.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const lumiroad::DiscIndex index = lumiroad::ParseDiscIndex(text);
  const std::string written = lumiroad::FormatDiscIndex(index);
  if (lumiroad::FormatDiscIndex(lumiroad::ParseDiscIndex(written)) != written) std::abort();

  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("lumiroad-fuzz-cue-" + std::to_string(getpid()));
    fs::create_directories(d);
    std::ofstream(d / "DISC.BIN", std::ios::binary) << std::string(40 * 2352, '\0');
    return d;
  }();
  {
    std::ofstream out(dir / "DISC.CUE", std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::string why;
  if (iso9660_t* iso = pc::disc::OpenDataTrack(dir / "DISC.CUE", ISO_EXTENSION_NONE, nullptr, &why))
    iso9660_close(iso);
  else if (why.empty())
    std::abort();
  return 0;
}

// The floor of `scan --all`: one process that opens every disc image of a folder (as the scan finds
// them) and reads every directory of its ISO 9660 data track, nothing more.
//
//   read_directories FOLDER     prints "IMAGES DIRECTORIES ENTRIES"
#include <cdio/iso9660.h>

#include <cstdio>
#include <string>

#include "platform/disc_images.h"

namespace {

void ReadTree(iso9660_t* iso, const std::string& path, long& directories, long& entries) {
  CdioISO9660FileList_t* list = iso9660_ifs_readdir(iso, path.c_str());
  if (!list) return;
  ++directories;
  for (CdioListNode_t* n = _cdio_list_begin(list); n; n = _cdio_list_node_next(n)) {
    auto* stat = static_cast<iso9660_stat_t*>(_cdio_list_node_data(n));
    const std::string name = stat->filename;
    ++entries;
    if (stat->type == iso9660_stat_s::_STAT_DIR && name != "." && name != "..")
      ReadTree(iso, path + name + "/", directories, entries);
  }
  iso9660_filelist_free(list);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_directories FOLDER\n");
    return 2;
  }
  long images = 0, directories = 0, entries = 0;
  for (const auto& image : pc::disc::ListImages(argv[1])) {
    std::string why;
    iso9660_t* iso = pc::disc::OpenDataTrack(image, ISO_EXTENSION_NONE, nullptr, &why);
    if (!iso) continue;
    ++images;
    ReadTree(iso, "/", directories, entries);
    iso9660_close(iso);
  }
  std::printf("%ld %ld %ld\n", images, directories, entries);
  return 0;
}

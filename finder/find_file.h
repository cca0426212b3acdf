// The file finder "Eine Datei suchen": browse drives and directories and pick a program file.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pc {
class Dos;
}

namespace lumiroad {

struct Launcher;

// The full path of the chosen file, or the empty string. The start directory is current again after.
std::string FindFile(Launcher& l);

// The finder's two lists: 64 directory slots and 250 file slots, each a name or empty.
inline constexpr int kFinderDirectorySlots = 64;
inline constexpr int kFinderFileSlots = 250;
struct FinderLists {
  std::array<std::string, kFinderDirectorySlots> directories;
  std::array<std::string, kFinderFileSlots> files;
};

// Fills the lists from the current directory: its subdirectories in the order the file system gives
// them ("." shown as "\", which leads to the root), then the ".EXE", the ".COM" and the ".BAT" files.
// Names beyond the slots are left out.
void ScanCurrentDirectory(pc::Dos& dos, FinderLists& lists);

// The path "OK" returns: the current directory, a backslash unless it ends in one already, the name.
std::string FinderResult(std::string_view currentDirectory, std::string_view selected);

}  // namespace lumiroad

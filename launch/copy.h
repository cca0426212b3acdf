// The program copy: the selected entry's directory tree from its medium to a target directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumiroad {

struct Launcher;

void CopyProgram(Launcher& l);

// What went wrong during a copy: the entries not copied, as paths below the target directory (a
// directory with a backslash at its end, its whole subtree left out).
struct CopyFailures {
  std::vector<std::string> names;
};

// Copies the files and subdirectories of `source` into `target` (full DOS paths of existing
// directories), each subdirectory before the files of its parent; existing files are replaced. Hidden
// and system entries are not seen. A subdirectory that cannot be made or entered on the target side,
// that would lie inside the source tree `sourceRoot`, or that the walk has entered before (a loop in a
// damaged image), is left out with its subtree.
void CopyDirectoryTree(Launcher& l, const std::string& source, const std::string& target,
                       const std::string& sourceRoot, CopyFailures& failures, const std::string& below = "");

// Copies one file `name` of `size` bytes (as its directory entry says) from the directory `source` into
// the directory `target`, with the progress notice; false when it could not be opened, created, read
// whole or written whole (the target then keeps what it had).
bool CopyOneFile(Launcher& l, const std::string& source, const std::string& name, const std::string& target,
                 std::uint64_t size);

// The start drive current again, its root, then the start directory; the arrow pointer.
void RestoreStartDirectory(Launcher& l, const std::string& startDirectory);

// The progress notice's text: "Kopiere NAME zu DIR", the directory shortened at its front ("...\DOOM")
// so that the line stays inside the notice box (39 characters).
std::string CopyNoticeText(const std::string& name, const std::string& target);

}  // namespace lumiroad

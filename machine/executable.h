// What a program file is by its header: a DOS program (an MZ file), a Windows program (an MZ file whose
// new header is a PE or a Windows NE header), a 64-bit Windows program (a PE for x86-64, or with the
// PE32+ optional header), or a Linux program (an ELF file or a "#!" script). Read through DOS, so that it
// works on disc images as on host directories; `lumiroad scan` and the machine both ask here.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos.h"

namespace machine {

enum class ExecutableKind {
  Unknown,    // none of these headers (a .COM file, a text file, nothing readable)
  Dos,        // an MZ file without a Windows header
  Windows16,  // NE, for Windows
  Windows32,  // PE for 32 bits
  Windows64,  // PE for 64 bits
  Linux,      // ELF or "#!"
};

// The kind the first bytes of a file say; `header` holds the file's start, at least up to 64 bytes past
// the new header where there is one (ReadExecutableHeader).
ExecutableKind KindOfHeader(std::string_view header);

// The start of a file as KindOfHeader needs it: its first 4 KiB, and up to its new header where that lies
// further in (within the first MiB). Empty when it cannot be read.
std::string ReadExecutableHeader(pc::Dos& dos, const std::string& path);

// Both: the kind of the file at a DOS path.
ExecutableKind ExecutableKindOf(pc::Dos& dos, const std::string& path);

inline bool IsWindows(ExecutableKind kind) {
  return kind == ExecutableKind::Windows16 || kind == ExecutableKind::Windows32 ||
         kind == ExecutableKind::Windows64;
}

}  // namespace machine

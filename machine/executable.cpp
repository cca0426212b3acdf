#include "machine/executable.h"

#include <cstdint>

namespace machine {

namespace {

// How far past the new header's start its fields are read: the NE target OS at 0x36, the PE machine at
// 4 and the optional header's magic at 24.
constexpr std::uint32_t kNewHeaderBytes = 0x40;

std::uint32_t Word(std::string_view h, std::size_t at) {
  return static_cast<unsigned char>(h[at]) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(h[at + 1])) << 8);
}

std::uint32_t DoubleWord(std::string_view h, std::size_t at) { return Word(h, at) | (Word(h, at + 2) << 16); }

}  // namespace

ExecutableKind KindOfHeader(std::string_view h) {
  if (h.starts_with("\x7F"
                    "ELF") ||
      h.starts_with("#!"))
    return ExecutableKind::Linux;
  if (h.starts_with("ZM")) return ExecutableKind::Dos;  // the signature the other way round, as DOS takes it
  if (!h.starts_with("MZ")) return ExecutableKind::Unknown;
  if (h.size() < 0x40) return ExecutableKind::Dos;
  if (Word(h, 0x18) < 0x40) return ExecutableKind::Dos;  // an old-style executable has no new header
  const std::uint64_t offset = DoubleWord(h, 0x3C);
  if (offset + 4 > h.size()) return ExecutableKind::Dos;
  std::string_view at = h.substr(offset);
  if (at.starts_with(std::string_view("PE\0\0", 4))) {
    const bool amd64 = at.size() >= 6 && Word(at, 4) == 0x8664;
    const bool plus = at.size() >= 26 && Word(at, 24) == 0x20B;  // the PE32+ optional header
    return amd64 || plus ? ExecutableKind::Windows64 : ExecutableKind::Windows32;
  }
  if (at.starts_with("NE")) {
    // The target operating system: 2 is Windows, 0 (unknown) is taken for it; 1 (OS/2) and the others
    // are not.
    const unsigned os = at.size() > 0x36 ? static_cast<unsigned char>(at[0x36]) : 0;
    return os == 2 || os == 0 ? ExecutableKind::Windows16 : ExecutableKind::Dos;
  }
  return ExecutableKind::Dos;
}

std::string ReadExecutableHeader(pc::Dos& dos, const std::string& path) {
  pc::BinaryFile f(dos, path);
  std::string bytes;
  if (!f.Reset(1, pc::BinaryFile::Mode::Read)) return bytes;
  bytes.resize(4096);
  bytes.resize(f.BlockRead(bytes.data(), bytes.size()));
  // The new header lies where the old one points; read up to it when it is further in.
  if (bytes.size() >= 0x40 && bytes.starts_with("MZ")) {
    const std::uint64_t end = DoubleWord(bytes, 0x3C) + kNewHeaderBytes;
    if (end > bytes.size() && end < (1u << 20) + kNewHeaderBytes) {
      std::string more(end - bytes.size(), '\0');
      more.resize(f.BlockRead(more.data(), more.size()));
      bytes += more;
    }
  }
  f.Close();
  return bytes;
}

ExecutableKind ExecutableKindOf(pc::Dos& dos, const std::string& path) {
  return KindOfHeader(ReadExecutableHeader(dos, path));
}

}  // namespace machine

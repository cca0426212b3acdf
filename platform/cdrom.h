// The CD-ROM extension as a program reaches it through the multiplex interrupt 2Fh: the installation
// check (AX=1500h) and device requests (AX=1510h) with a request header and a control block in low
// memory. The drives are DOS drives marked as CD-ROM drives. A drive over a host directory (or a disc
// image) has a simulated tray: opening it takes the medium out of the drive for DOS, closing it puts it
// back. A drive over a host device (DriveMapping::device) really ejects and closes through libcdio where
// the build has it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "platform/low_memory.h"

namespace pc {

class Dos;
struct Registers;

class CdRom {
 public:
  // Request header offsets and command codes.
  static constexpr int kHeaderLength = 0;
  static constexpr int kHeaderCommand = 2;
  static constexpr int kHeaderStatus = 3;     // word: bit 15 error, bit 8 done, low byte error code
  static constexpr int kHeaderTransfer = 14;  // far address of the control block: offset, segment
  static constexpr int kHeaderTransferLength = 18;
  static constexpr std::uint8_t kIoctlInput = 3;
  static constexpr std::uint8_t kIoctlOutput = 12;
  // Control codes.
  static constexpr std::uint8_t kDeviceStatus = 6;  // IOCTL input
  static constexpr std::uint8_t kEject = 0;         // IOCTL output
  static constexpr std::uint8_t kCloseTray = 5;     // IOCTL output
  // Device status bits.
  static constexpr std::uint32_t kDoorOpen = 0x001;
  static constexpr std::uint32_t kDoorUnlocked = 0x002;
  static constexpr std::uint32_t kNoDisc = 0x800;
  // Request status words.
  static constexpr std::uint16_t kDone = 0x0100;
  static constexpr std::uint16_t kErrorUnknownCommand = 0x8103;
  static constexpr std::uint16_t kErrorGeneralFailure = 0x810C;

  CdRom(Dos& dos, LowMemory& memory) : dos_(dos), memory_(memory) {}

  // INT 2Fh. AX=1500h: BX = number of CD-ROM drive letters, CX = the first (0 = A:). AX=1510h: the
  // request at ES:BX for drive CX; a drive that is not a CD-ROM drive sets the carry flag and AX = 000Fh.
  // Other functions are left alone.
  void Interrupt(Registers& regs);

  // Whether the tray of a CD-ROM drive is open (as last set; a real drive answers for itself if it can).
  bool DoorOpen(char letter);

  // The changer: puts a disc image into a changer drive (Dos::InsertDisc), which closes its tray. False,
  // with the reason, when the disc cannot go in; the drive and its tray stay as they were then.
  bool LoadDisc(char letter, const std::filesystem::path& image, std::string* error = nullptr);

 private:
  std::uint16_t Request(char letter, std::uint8_t* header);
  bool SetDoor(char letter, bool open);

  Dos& dos_;
  LowMemory& memory_;
  std::map<char, bool> open_;
};

}  // namespace pc

/*
 * Answers the CD-ROM calls by translating register values and a request header in low memory into
 * questions about, or changes to, the DOS drives. Interrupt finds the drive and the header,
 * Request decodes the control block, and DoorOpen or SetDoor does the tray work. The open_ map
 * remembers tray positions; a letter without an entry counts as closed.
 */
#include "platform/cdrom.h"

#include <vector>

#include "platform/dos.h"
#include "platform/registers.h"

#ifdef LUMIROAD_HAVE_CDIO
#include <cdio/cdio.h>
#include <cdio/mmc.h>
#endif

namespace pc {

namespace {

constexpr std::uint16_t kCarry = 0x0001;
// Request checks no header bounds itself, so this length must reach past the transfer length word,
// which ends at offset 20.
constexpr int kHeaderBytes = 28;

std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void PutWord(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::vector<char> CdDrives(const Dos& dos) {
  std::vector<char> cds;
  for (char letter : dos.Drives())
    if (const DriveMapping* d = dos.Drive(letter); d && d->cdrom) cds.push_back(letter);
  return cds;
}

#ifdef LUMIROAD_HAVE_CDIO
// The tray of a real drive: 1 open, 0 closed, -1 when the drive cannot tell.
int RealTrayStatus(const std::string& device) {
  CdIo_t* cd = cdio_open(device.c_str(), DRIVER_DEVICE);
  if (!cd) return -1;
  int status = mmc_get_tray_status(cd);
  cdio_destroy(cd);
  return status == 0 || status == 1 ? status : -1;
}
#endif

}  // namespace

void CdRom::Interrupt(Registers& regs) {
  if (regs.ax == 0x1500) {
    std::vector<char> cds = CdDrives(dos_);
    regs.bx = static_cast<std::uint16_t>(cds.size());
    if (!cds.empty()) regs.cx = static_cast<std::uint16_t>(cds.front() - 'A');
    return;
  }
  if (regs.ax == 0x1510) {
    const DriveMapping* d = regs.cx < 26 ? dos_.Drive(static_cast<char>('A' + regs.cx)) : nullptr;
    std::uint8_t* header = memory_.At({regs.bx, regs.es}, kHeaderBytes);
    if (!d || !d->cdrom || !header) {
      regs.ax = 0x000F;
      regs.flags |= kCarry;
      return;
    }
    regs.flags &= static_cast<std::uint16_t>(~kCarry);
    // Carry stays clear even when the request fails: Request's error goes only into the header's
    // status word.
    PutWord(header + kHeaderStatus, Request(d->letter, header));
  }
}

std::uint16_t CdRom::Request(char letter, std::uint8_t* header) {
  const std::uint8_t command = header[kHeaderCommand];
  if (command != kIoctlInput && command != kIoctlOutput) return kErrorUnknownCommand;
  FarPointer at{Word(header + kHeaderTransfer), Word(header + kHeaderTransfer + 2)};
  std::uint16_t length = Word(header + kHeaderTransferLength);
  // A zero length still asks for one byte, because the control code in block[0] is read in any
  // case.
  std::uint8_t* block = memory_.At(at, length == 0 ? 1 : length);
  if (!block) return kErrorGeneralFailure;

  if (command == kIoctlInput) {
    // Five bytes are the code and a 32-bit status, low byte first. An open tray gives 0x803,
    // stored as 03 08 00 00; a closed one gives 02 00 00 00.
    if (block[0] != kDeviceStatus || length < 5) return kErrorUnknownCommand;
    bool open = DoorOpen(letter);
    std::uint32_t status = kDoorUnlocked | (open ? kDoorOpen | kNoDisc : 0);
    for (int i = 0; i < 4; ++i) block[1 + i] = static_cast<std::uint8_t>(status >> (8 * i));
    return kDone;
  }
  if (block[0] == kEject) return SetDoor(letter, true) ? kDone : kErrorGeneralFailure;
  if (block[0] == kCloseTray) return SetDoor(letter, false) ? kDone : kErrorGeneralFailure;
  return kErrorUnknownCommand;
}

bool CdRom::DoorOpen(char letter) {
#ifdef LUMIROAD_HAVE_CDIO
  if (const DriveMapping* d = dos_.Drive(letter); d && !d->device.empty()) {
    int status = RealTrayStatus(d->device);
    // A drive that cannot tell its state gives -1 and falls through to the position last recorded
    // in open_.
    if (status >= 0) return status == 1;
  }
#endif
  auto it = open_.find(letter);
  return it != open_.end() && it->second;
}

bool CdRom::LoadDisc(char letter, const std::filesystem::path& image, std::string* error) {
  if (!dos_.InsertDisc(letter, image, error)) return false;
  open_[letter] = false;
  return true;
}

bool CdRom::SetDoor(char letter, bool open) {
  const DriveMapping* d = dos_.Drive(letter);
  if (!d) return false;
  if (!d->device.empty()) {
#ifdef LUMIROAD_HAVE_CDIO
    // The real tray moves before anything is recorded, so a failure leaves open_ and the DOS
    // medium state as they were.
    driver_return_code_t rc =
        open ? cdio_eject_media_drive(d->device.c_str()) : cdio_close_tray(d->device.c_str(), nullptr);
    if (rc != DRIVER_OP_SUCCESS) return false;
#else
    return false;  // a build without libcdio cannot move a real tray
#endif
  }
  open_[letter] = open;
  dos_.SetMediumPresent(letter, !open);
  return true;
}

}  // namespace pc

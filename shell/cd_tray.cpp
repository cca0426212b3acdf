#include "shell/cd_tray.h"

#include <cstring>

#include "graphics/mouse_call.h"
#include "state/launcher.h"

namespace lumiroad {

namespace {

// Where the request header and the control block live in low memory.
constexpr std::uint16_t kHeaderOffset = 0x0000;
// Must stay clear of the header, which fills offsets 0 to 27.
constexpr std::uint16_t kControlOffset = 0x0020;
constexpr std::size_t kHeaderSize = 28;
constexpr std::size_t kControlSize = 5;

constexpr std::uint8_t kIoctlInput = 3;
constexpr std::uint8_t kIoctlOutput = 12;
constexpr std::uint8_t kDeviceStatus = 6;
constexpr std::uint8_t kEject = 0;
constexpr std::uint8_t kCloseTray = 5;

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void PutWord(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// A zero-filled request header with its command and transfer length, pointing at the control block.
void BuildHeader(std::uint8_t* header, pc::FarPointer control, std::uint8_t command, std::uint16_t length) {
  std::memset(header, 0, kHeaderSize);
  header[0] = static_cast<std::uint8_t>(kHeaderSize);
  header[2] = command;
  PutWord(header + 14, control.offset);
  PutWord(header + 16, control.segment);
  PutWord(header + 18, length);
}

}  // namespace

void CdTray(Launcher& l, std::uint8_t mode) {
  MouseCall(l, MouseService::WatchPointer);
  MouseCall(l, MouseService::Poll);

  pc::Registers r;
  r.ax = 0x1500;
  r.bx = 0;
  l.pc.Intr(0x2F, r);
  if (r.bx == 0) l.pc.EndProgram(0);
  const std::uint16_t drive = r.cx;

  pc::LowMemory& memory = l.pc.LowMemory();
  const pc::FarPointer headerAt = memory.Address(kHeaderOffset);
  const pc::FarPointer controlAt = memory.Address(kControlOffset);
  std::uint8_t* header = memory.At(headerAt, kHeaderSize);
  std::uint8_t* control = memory.At(controlAt, kControlSize);

  BuildHeader(header, controlAt, kIoctlInput, kControlSize);
  std::memset(control, 0, kControlSize);
  control[0] = kDeviceStatus;
  r.ax = 0x1510;
  r.es = headerAt.segment;
  r.bx = headerAt.offset;
  r.cx = drive;
  l.pc.Intr(0x2F, r);

  const bool doorOpen = (control[1] & 1) != 0;
  int action = -1;
  if (!doorOpen && (mode == 0 || mode == 1)) action = kEject;
  if (doorOpen && (mode == 0 || mode == 2)) action = kCloseTray;

  if (action >= 0) {
    BuildHeader(header, controlAt, kIoctlOutput, 1);
    control[0] = static_cast<std::uint8_t>(action);
    r.ax = 0x1510;
    r.es = headerAt.segment;
    r.bx = headerAt.offset;
    r.cx = drive;
    l.pc.Intr(0x2F, r);
  }

  MouseCall(l, MouseService::ArrowPointer);
  MouseCall(l, MouseService::Poll);
}

void SetKeyboardRate(Launcher& l, std::uint8_t delay, std::uint8_t rate) {
  pc::Registers r;
  r.ax = 0x0305;
  // BH holds the delay and BL the rate, where 0 is the fastest: delay 1 and rate 10 give 0x010A.
  r.bx = static_cast<std::uint16_t>((delay << 8) | rate);
  l.pc.Intr(0x16, r);
}

}  // namespace lumiroad

// The registers of a software interrupt call, as the launcher fills them for the PC's interrupt
// services (Pc::Intr) and the CD-ROM extension reads them.
#pragma once

#include <cstdint>

namespace pc {

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, ds = 0, flags = 0;
};

}  // namespace pc

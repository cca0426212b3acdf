// One poll of the input: the backend learns whether anything visible changed since the last poll,
// delivers input, and may block while nothing happens (platform/poll_pacing.h). Every mouse poll and
// keyboard test of the PC goes through one; the services that poll hold one by value.
#pragma once

#include "platform/backend.h"
#include "platform/vga.h"

namespace pc {

class InputPoll {
 public:
  InputPoll(Backend& backend, Vga& vga) : backend_(backend), vga_(vga) {}
  void operator()() const { backend_.Poll(vga_.TakeChanged()); }

 private:
  Backend& backend_;
  Vga& vga_;
};

}  // namespace pc

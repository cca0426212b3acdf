// The PC speaker: a tone of a given frequency, or silence.
#pragma once

#include "platform/backend.h"

namespace pc {

class Speaker {
 public:
  explicit Speaker(Backend& backend) : backend_(backend) {}
  void Sound(int hertz) { backend_.Tone(hertz); }
  void NoSound() { backend_.Silence(); }

 private:
  Backend& backend_;
};

}  // namespace pc

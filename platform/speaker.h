// The PC speaker: a tone of a given frequency, or silence.
#pragma once

#include "platform/backend.h"

namespace pc {

class Speaker {
 public:
  explicit Speaker(Backend& backend) : backend_(backend) {}
  void Sound(int hertz) {
    hertz_ = hertz;
    backend_.Tone(hertz);
  }
  void NoSound() {
    hertz_ = 0;
    backend_.Silence();
  }
  int Hertz() const { return hertz_; }

 private:
  Backend& backend_;
  int hertz_ = 0;
};

}  // namespace pc

#include "platform/poll_pacing.h"

#include <algorithm>

namespace pc {

bool PollPacing::Poll(bool active) {
  if (active) {
    idlePolls_ = 0;
    return false;
  }
  if (idlePolls_ < kIdlePolls) ++idlePolls_;
  return idlePolls_ >= kIdlePolls;
}

int PollPacing::SleepMs(std::int64_t nowMs, std::optional<std::int64_t> presentInMs) {
  // One millisecond past the change, so that the clock read after the wake-up shows the new second.
  auto toSecond = static_cast<int>(1000 - ((nowMs % 1000) + 1000) % 1000) + 1;
  if (!presentInMs) return toSecond;
  return static_cast<int>(std::clamp<std::int64_t>(*presentInMs, 0, toSecond));
}

}  // namespace pc

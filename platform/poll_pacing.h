// When a poll of an idle program may sleep, and for how long: the rule a real-time backend paces its
// polls by, kept apart from the window so that it can be tested as a table of poll sequences.
//
// The program polls in passes: its main loop polls the mouse, reads the clock (redrawing it in a new
// second) and then polls the keyboard. A poll sleeps only at the end of a run of kIdlePolls polls in
// which nothing was drawn and no input arrived. The end of every sleep starts a new run, whichever poll
// of the pass slept and whatever ended the sleep, so that the program reaches its clock after a wake-up
// before it can sleep again: the clock is drawn in every second and an idle program wakes about once a
// second.
#pragma once

#include <cstdint>
#include <optional>

namespace pc {

class PollPacing {
 public:
  static constexpr int kIdlePolls = 32;

  // One poll. `active`: something was drawn since the previous poll, input arrived, or input waits to be
  // delivered. True when this poll should sleep (see SleepMs).
  bool Poll(bool active);
  // The sleep of a poll ended: by input, by its time-out at the change of the second, or because a
  // pending frame came due.
  void Woke() { idlePolls_ = 0; }

  // How long a sleep lasts, in milliseconds, at `nowMs` (time of day): until just after the next change
  // of the second, or until a pending frame may be presented (`presentInMs`, 0 when it is due), whichever
  // comes first. 0 means no sleep at all.
  static int SleepMs(std::int64_t nowMs, std::optional<std::int64_t> presentInMs);

 private:
  int idlePolls_ = 0;
};

}  // namespace pc

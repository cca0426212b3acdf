// When a poll of an idle program may sleep, and for how long, and how long a mouse button state lasts:
// the rules a real-time backend paces its polls and its button events by, kept apart from the window so
// that they can be tested as tables of poll sequences.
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

// The program sees each mouse button state for at least kPollsPerState polls, so that a quick click is
// not lost between two looks of its loops. A button event that comes sooner is held back (the events
// behind it wait too) until the state it follows has lasted that long; one button event is delivered
// per poll.
class ButtonPacing {
 public:
  static constexpr int kPollsPerState = 32;

  // A poll of the program begins.
  void Poll() {
    if (polls_ < kPollsPerState) ++polls_;
  }
  // Whether a button event may be delivered now; otherwise it is held.
  bool MayDeliver() const { return polls_ >= kPollsPerState; }
  // A button event was delivered: its state begins.
  void Delivered() { polls_ = 0; }

 private:
  int polls_ = kPollsPerState;
};

}  // namespace pc

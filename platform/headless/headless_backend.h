// The headless backend: the real program on a virtual clock, with input from a script, console text to
// a stream, the speaker recorded, and screenshots as indexed PNG files. Time moves only through the
// script's waits, the program's own waits and the retrace, so two runs of one script give the same
// files, bytes and pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/script.h"

namespace pc::headless {

struct ToneEvent {
  std::int64_t atMs = 0;
  int hertz = 0;  // 0 = silence
};

// Switches the headless machine of this process off from another thread (the time-out, a signal): at its
// next poll, wait or moment of service the backend throws MachineOff with `exitStatus`, so that the
// machine ends as after the script's end and what it left is settled on its own thread.
void RequestSwitchOff(int exitStatus);
// The exit status of a switch-off requested, or -1.
int SwitchOffRequested();

class HeadlessBackend final : public Backend {
 public:
  // `startMs`: the time of day at boot. `shotDirectory`: where relative shot names go.
  HeadlessBackend(std::vector<ScriptEvent> script, std::int64_t startMs, std::ostream& console,
                  std::filesystem::path shotDirectory = {});

  void Attach(const Display& display, InputSink& input) override;
  std::int64_t NowMs() override { return nowUs_ / 1000; }
  void Poll(bool changed) override;
  void Wait(std::int64_t micros) override;
  void WaitUntil(std::int64_t ms) override;
  void Service() override;
  void ConsoleWrite(std::string_view utf8) override;
  void Tone(int hertz) override;
  void Silence() override;
  bool KeysToCome() const override;

  // Takes the shot and textshot commands left in the script (the machine calls this as it stops, so
  // that a script can look at the screen the program left behind).
  void TakeRemainingShots();
  // Replaces what is left of the script (tests that drive the program step by step).
  void SetScript(std::vector<ScriptEvent> script);

  const std::vector<ToneEvent>& Tones() const { return tones_; }
  std::size_t EventsLeft() const { return script_.size() - next_; }
  // A shot that could not be written, if any (reported by the app as a host-level failure).
  const std::string& ShotError() const { return shotError_; }
  std::uint64_t PollCount() const { return polls_; }

 private:
  void Apply(const ScriptEvent& event);
  void WriteShot(const ShotEvent& shot);

  std::vector<ScriptEvent> script_;
  std::size_t next_ = 0;
  std::int64_t nowUs_;
  std::ostream& console_;
  std::filesystem::path shotDirectory_;
  const Display* display_ = nullptr;
  InputSink* input_ = nullptr;
  static constexpr int kIdlePollsBeforeJump = 32;
  int idlePolls_ = 0;
  bool waiting_ = false;
  std::int64_t waitEndUs_ = 0;
  std::int64_t roomWaitUs_ = 0;  // how long the next key has waited for room in the keyboard buffer
  std::uint16_t buttons_ = 0;
  std::vector<ToneEvent> tones_;
  std::string shotError_;
  std::uint64_t polls_ = 0;
};

}  // namespace pc::headless

/*
 * Plays a script of mouse, key, wait and screenshot events to the program on a simulated clock
 * kept in microseconds. Attach must come before events are played, since they go to its input sink
 * and shots read its display. Each Poll either moves the clock, applies one event, or throws
 * MachineOff once the script has run out. A switch-off request sits in a shared atomic and is
 * thrown by the next Service, Poll or Wait.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <vector>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/font.h"
#include "platform/indexed_png.h"

namespace pc::headless {

namespace {

// The exit status of the request, or -1 while there is none. Nothing sets it back, so every later
// check throws again.
std::atomic<int> switchOff{-1};

void ThrowWhenSwitchedOff() {
  if (int status = switchOff.load(); status >= 0) throw MachineOff{status};
}

}  // namespace

void RequestSwitchOff(int exitStatus) {
  int none = -1;
  // The exchange works only while the value is still -1, so the first request's status stands.
  switchOff.compare_exchange_strong(none, exitStatus);
}

int SwitchOffRequested() { return switchOff.load(); }

void HeadlessBackend::Service() { ThrowWhenSwitchedOff(); }

HeadlessBackend::HeadlessBackend(std::vector<ScriptEvent> script, std::int64_t startMs, std::ostream& console,
                                 std::filesystem::path shotDirectory)
    : script_(std::move(script)),
      nowUs_(startMs * 1000),
      console_(console),
      shotDirectory_(std::move(shotDirectory)) {}

void HeadlessBackend::Attach(const Display& display, InputSink& input) {
  display_ = &display;
  input_ = &input;
}

void HeadlessBackend::Poll(bool changed) {
  ThrowWhenSwitchedOff();
  ++polls_;
  idlePolls_ = changed ? 0 : idlePolls_ + 1;
  if (waiting_) {
    if (nowUs_ < waitEndUs_) {
      // Each poll takes a millisecond, so that the program's loops run many passes while a button is
      // held; once the program has polled a while without drawing anything, time jumps to the next
      // change of the second (the only thing an idle program waits for).
      std::int64_t next = nowUs_ + 1000;
      if (idlePolls_ >= kIdlePollsBeforeJump) {
        // From 3,250,000 this goes to 4,000,000, unless the wait ends sooner: the minimum below
        // keeps the next event from coming late.
        next = (nowUs_ / 1'000'000 + 1) * 1'000'000;
        idlePolls_ = 0;
      }
      nowUs_ = std::min(next, waitEndUs_);
      return;
    }
    waiting_ = false;
  }
  // Comes after the wait check, so a wait at the end of the script is still served in full before
  // the machine goes off.
  if (next_ >= script_.size()) throw MachineOff{0};
  if (std::holds_alternative<KeyEvent>(script_[next_]) && !input_->KeyboardHasRoom() &&
      roomWaitUs_ < kKeyRoomWaitMs * 1000) {
    // The keyboard buffer is full: the typist waits a millisecond for the program to take a key.
    nowUs_ += 1000;
    roomWaitUs_ += 1000;
    return;
  }
  // Also reached when the typist has waited kKeyRoomWaitMs in vain: the key is then handed over
  // despite the full buffer, so a program that takes no keys cannot stall the script.
  roomWaitUs_ = 0;
  Apply(script_[next_++]);
}

void HeadlessBackend::Apply(const ScriptEvent& event) {
  if (auto* m = std::get_if<MoveEvent>(&event)) {
    input_->MouseMoved(m->x, m->y);
  } else if (auto* b = std::get_if<ButtonEvent>(&event)) {
    // An event carries one change but the sink gets the whole set, so the held buttons are
    // remembered here: with 1 held, pressing 2 gives 3, and releasing 1 leaves 2.
    buttons_ = b->down ? (buttons_ | b->button) : (buttons_ & ~b->button);
    input_->MouseButtons(buttons_);
  } else if (auto* k = std::get_if<KeyEvent>(&event)) {
    input_->KeyTyped(k->key);
  } else if (auto* w = std::get_if<WaitEvent>(&event)) {
    // A wait of zero or less does not start one, and the next poll goes straight on.
    waiting_ = w->ms > 0;
    waitEndUs_ = nowUs_ + w->ms * 1000;
  } else if (auto* s = std::get_if<ShotEvent>(&event)) {
    WriteShot(*s);
  }
}

bool HeadlessBackend::KeysToCome() const {
  return std::any_of(script_.begin() + static_cast<std::ptrdiff_t>(next_), script_.end(),
                     [](const ScriptEvent& e) { return std::holds_alternative<KeyEvent>(e); });
}

void HeadlessBackend::TakeRemainingShots() {
  // Moves next_ to the end, so the other remaining events are dropped and no shot is taken twice.
  for (; next_ < script_.size(); ++next_)
    if (auto* s = std::get_if<ShotEvent>(&script_[next_])) WriteShot(*s);
}

void HeadlessBackend::SetScript(std::vector<ScriptEvent> script) {
  // The clock and the held buttons are kept, so the new script carries on from the present state.
  script_ = std::move(script);
  next_ = 0;
  waiting_ = false;
  roomWaitUs_ = 0;
}

void HeadlessBackend::WriteShot(const ShotEvent& shot) {
  std::filesystem::path file = shot.file;
  if (file.is_relative() && !shotDirectory_.empty()) file = shotDirectory_ / file;
  std::string error;
  if (shot.text) {
    std::ofstream out(file, std::ios::binary);
    const std::uint8_t* text = display_->TextScreen();
    for (int row = 0; row < kTextRows; ++row) {
      // A cell is two bytes with the character first, so only the even bytes are text; a zero
      // character counts as a blank.
      std::string line(reinterpret_cast<const char*>(text) + row * kTextColumns * 2, kTextColumns * 2);
      std::string chars;
      for (int c = 0; c < kTextColumns; ++c) chars += line[c * 2] == 0 ? ' ' : line[c * 2];
      while (!chars.empty() && chars.back() == ' ') chars.pop_back();
      out << Cp437ToUtf8(chars) << '\n';
    }
    if (!out) error = "cannot write " + file.string();
  } else if (display_->GraphicsMode()) {
    if (!WriteIndexedPng(file, kScreenWidth, kScreenHeight, display_->Pixels(), display_->Dac(), &error) &&
        error.empty())
      error = "cannot write " + file.string();
  } else {
    std::vector<std::uint8_t> indices;
    const Font* font = display_->TextFont();
    if (!font) {
      error = "no font for the text screen";
    } else {
      RenderTextScreen(display_->TextScreen(), *font, indices);
      if (!WriteIndexedPng(file, kScreenWidth, kTextRows * Font::kHeight, indices.data(), TextPalette(),
                           &error) &&
          error.empty())
        error = "cannot write " + file.string();
    }
  }
  // Only the first error is kept, and a failed shot does not stop the script.
  if (!error.empty() && shotError_.empty()) shotError_ = error;
}

void HeadlessBackend::Wait(std::int64_t micros) {
  ThrowWhenSwitchedOff();
  if (micros > 0) nowUs_ += micros;
}

// The clock never runs backwards: a moment already past changes nothing.
void HeadlessBackend::WaitUntil(std::int64_t ms) { nowUs_ = std::max(nowUs_, ms * 1000); }

void HeadlessBackend::ConsoleWrite(std::string_view utf8) {
  console_ << utf8;
  console_.flush();
}

void HeadlessBackend::Tone(int hertz) { tones_.push_back({nowUs_ / 1000, hertz}); }

void HeadlessBackend::Silence() {
  // Silence after silence is not recorded again, but one before any tone is.
  if (!tones_.empty() && tones_.back().hertz == 0) return;
  tones_.push_back({nowUs_ / 1000, 0});
}

}  // namespace pc::headless

// The real window: the screen in a resizable window (4:3, whole scales, black bars), the host mouse and
// keyboard as the PC's, the speaker through the sound card, the real time of day.
//
// Idle costs next to nothing: after a run of polls in which nothing was drawn and no input arrived, a
// poll sleeps until the next host event or the next change of the second (platform/poll_pacing.h); frames are
// presented at most once per display refresh and the latest one drawn always is, and a retrace whose frame
// no refresh could show before the next is not waited for (ShowsFrameBefore). Presentation goes through
// the window surface with our own scaling (no GL renderer). Closing the window switches the machine off.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/poll_pacing.h"
#include "platform/screen_image.h"

namespace pc::sdl {

struct WindowConfig {
  int scale = 0;  // the window's initial size in multiples of 640×480; 0: the largest that fits the desktop
  bool fullscreen = false;
  // Where Ctrl+F5 puts its screenshot (the host directory of the program's current directory).
  std::function<std::filesystem::path()> screenshotDirectory;
};

class SdlBackend final : public Backend {
 public:
  explicit SdlBackend(WindowConfig config);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Opens the window; false with a reason when there is no display.
  bool Open(std::string* error);

  void Attach(const Display& display, InputSink& input) override;
  std::int64_t NowMs() override;
  void Poll(bool changed) override;
  void Wait(std::int64_t micros) override;
  void WaitUntil(std::int64_t ms) override;
  bool ShowsFrameBefore(std::int64_t ms) override;
  void Service() override;
  void ConsoleWrite(std::string_view utf8) override;
  void Tone(int hertz) override;
  void Silence() override;
  bool FullScreen() const override;
  void ChildRuns(bool running) override;
  std::optional<ChildPlace> PlaceForChild() override;
  void ChildRunsInPlace(bool running) override;

 private:
  using Clock = std::chrono::steady_clock;

  // Handles one host event; true when it was input for the program.
  bool Handle(const SDL_Event& event);
  void HandleKey(const SDL_KeyboardEvent& key);
  void HandleText(const char* utf8);
  void Deliver(Keystroke key);
  // Whether the display differs from what was presented last.
  bool DisplayChanged() const;
  // Presents when a frame is pending and the refresh interval has passed.
  void PresentIfDue();
  void Present();
  // Keeps what was presented, for DisplayChanged and the next partial frame.
  void RememberShown();
  void Screenshot();
  void ToggleFullscreen();
  // Waits for host events until `deadline`, delivering input and presenting a pending frame when due.
  void WaitUntilTime(Clock::time_point deadline);
  void ThrowIfClosed();
  // Moves a child's newly mapped Wine desktop over our window, looking at most every 100 ms.
  void PlaceChildDesktop();
  Clock::time_point lastService_{};
  void Beep();
  bool OpenAudio();
  void CloseIdleAudio();
  // Lets a beep that is still sounding end, then closes the sound device.
  void CloseAudio();
  static void AudioCallback(void* self, std::uint8_t* stream, int length);

  WindowConfig config_;
  const Display* display_ = nullptr;
  InputSink* input_ = nullptr;
  SDL_Window* window_ = nullptr;
  bool closed_ = false;
  bool gaveFocus_ = false;  // the keyboard was let go for a child's window (sdl_focus.cpp)
  // Looking for a child's Wine desktop to move over our window (sdl_focus.cpp): while a child runs, not
  // yet moved and no window manager; the top-level windows that were there before it started, sorted.
  bool placing_ = false;
  Clock::time_point lastPlacingLook_{};
  std::vector<unsigned long> windowsBefore_;
  // A child's window in our place (sdl_focus.cpp): ours hidden meanwhile, where it was and how large; and,
  // without a window manager, looking for the child's window to give it the keyboard.
  bool hiddenForChild_ = false;
  int hiddenX_ = 0, hiddenY_ = 0, hiddenWidth_ = 0, hiddenHeight_ = 0;
  bool focusingChild_ = false;
  // Gives a child's newly mapped DOSBox window the keyboard, looking at most every 100 ms.
  void FocusChildWindow();
  bool busyPoll_ = false;
  // A button state lasts at least a run of polls, so that a click test, which polls several times
  // between seeing the press and looking for the release, sees a short click: the program sleeps only
  // after a run of idle polls (PollPacing), and a button event that comes too soon after the last one
  // waits here.
  PollPacing pacing_;
  ButtonPacing buttonPacing_;
  bool heldButton_ = false;
  SDL_Event heldEvent_{};

  // The clock: local time of day at the start plus the steady time since.
  Clock::time_point start_;
  std::int64_t startMs_ = 0;

  // Presentation.
  bool pending_ = true;
  Clock::time_point nextPresent_{};
  Clock::duration frameInterval_ = std::chrono::microseconds(16'667);
  ScreenImage image_;
  // The surface the last frame went to, so that the next frame sends only changes.
  SDL_Surface* presentedSurface_ = nullptr;
  int presentedWidth_ = 0, presentedHeight_ = 0;
  bool wholeFrame_ = true;
  // The parts of a partial frame, in the picture and in the window (kept to spare allocations).
  std::vector<PictureRect> rects_, joinedRects_;
  std::vector<SDL_Rect> windowRects_;
  // What was presented last, for DisplayChanged and the next partial frame.
  std::array<std::uint8_t, 768> shownDac_{};
  std::uint64_t shownDrawCount_ = 0;  // the framebuffer's count of drawings at that frame
  std::vector<std::uint8_t> shownText_;
  bool shownGraphics_ = false;
  bool shownPointer_ = false;
  int shownPointerX_ = -1, shownPointerY_ = -1, shownCursor_ = -1;
  PointerShape shownShape_;
  bool firstFrameReported_ = false, firstGraphicsReported_ = false;

  // Input.
  std::uint16_t buttons_ = 0;
  bool swallowText_ = false;

  // Sound: the callback reads the tone and the rest of a beep.
  SDL_AudioDeviceID audio_ = 0;
  bool audioFailed_ = false;
  int audioRate_ = 44100;
  std::atomic<int> toneHertz_{0};
  std::atomic<int> beepSamples_{0};
  double phase_ = 0;
  Clock::time_point lastSound_{};
};

}  // namespace pc::sdl

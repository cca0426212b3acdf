// The window backend's life: the SDL start, the window, the clock of the time of day.
#include "platform/sdl/sdl_backend.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace pc::sdl {

SdlBackend::SdlBackend(WindowConfig config) : config_(std::move(config)) {
  auto wall = std::chrono::system_clock::now();
  start_ = Clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(wall);
  std::tm local{};
  localtime_r(&t, &local);
  auto subsecond =
      std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000;
  startMs_ = (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * 1000 + subsecond;
  const char* busy = std::getenv("LUMIROAD_BUSY_POLL");
  busyPoll_ = busy && std::strcmp(busy, "1") == 0;
}

// The sound device closes first because its callback reads this object's members from another
// thread.
SdlBackend::~SdlBackend() {
  CloseAudio();
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool SdlBackend::Open(std::string* error) {
  // The window surface, never a GL context: on a machine without a GPU the renderer would load a software
  // OpenGL of its own for nothing.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  int scale = config_.scale;
  // Takes the largest whole scale that leaves 48 rows spare, and at least 1: a usable 1920×1040
  // gives 2, as 960 + 48 rows fit and 1440 + 48 do not.
  if (scale <= 0) {
    SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, kScreenWidth, kScreenHeight};
    scale = 1;
    while (kScreenWidth * (scale + 1) <= usable.w && kScreenHeight * (scale + 1) + 48 <= usable.h) ++scale;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | (config_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  window_ = SDL_CreateWindow("Lumiroad", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                             kScreenHeight * scale, flags);
  if (!window_) {
    if (error) *error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kScreenWidth / 4, kScreenHeight / 4);
  SDL_DisplayMode mode;
  // A refresh rate of 0 means unknown, and the default interval stays.
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
    frameInterval_ =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / mode.refresh_rate));
  SDL_ShowCursor(SDL_DISABLE);
  // HandleText lives on the text events this turns on.
  SDL_StartTextInput();
  return true;
}

// Keeps only the addresses, so both objects must outlive their use here. Call it before polling:
// mouse events go straight to input_.
void SdlBackend::Attach(const Display& display, InputSink& input) {
  display_ = &display;
  input_ = &input;
  pending_ = true;
}

// Counts on past 86400000 at midnight instead of wrapping; WaitUntil and ShowsFrameBefore subtract
// startMs_ to get back to steady time.
std::int64_t SdlBackend::NowMs() {
  return startMs_ + std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
}

}  // namespace pc::sdl

#include "platform/sdl/sdl_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <tuple>

#include "platform/cp437.h"
#include "platform/indexed_png.h"
#include "platform/keyboard.h"

namespace pc::sdl {

namespace {

using namespace std::chrono_literals;

constexpr int kBeepHertz = 800;
constexpr int kPollsPerButtonState = 32;
constexpr int kBeepMs = 120;
constexpr auto kAudioIdleClose = 3s;
constexpr auto kUnpumpedWait = 20ms;

bool IsButtonEvent(const SDL_Event& e) { return e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP; }

// The name of a key that types no text, as the keyboard layer knows it; empty for any other key.
std::string NameOfKey(SDL_Keycode sym, Uint16 mod) {
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return "F" + std::to_string(sym - SDLK_F1 + 1);
  switch (sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return "Enter";
    case SDLK_ESCAPE: return "Esc";
    case SDLK_TAB: return "Tab";
    case SDLK_BACKSPACE: return "Backspace";
    case SDLK_UP: return "Up";
    case SDLK_DOWN: return "Down";
    case SDLK_LEFT: return "Left";
    case SDLK_RIGHT: return "Right";
    case SDLK_HOME: return "Home";
    case SDLK_END: return "End";
    case SDLK_PAGEUP: return "PgUp";
    case SDLK_PAGEDOWN: return "PgDn";
    case SDLK_INSERT: return "Ins";
    case SDLK_DELETE: return "Del";
    default: break;
  }
  if (!(mod & KMOD_NUM)) {
    // The numeric pad without Num Lock: the cursor keys printed on it.
    switch (sym) {
      case SDLK_KP_8: return "Up";
      case SDLK_KP_2: return "Down";
      case SDLK_KP_4: return "Left";
      case SDLK_KP_6: return "Right";
      case SDLK_KP_7: return "Home";
      case SDLK_KP_1: return "End";
      case SDLK_KP_9: return "PgUp";
      case SDLK_KP_3: return "PgDn";
      case SDLK_KP_0: return "Ins";
      case SDLK_KP_PERIOD: return "Del";
      default: break;
    }
  }
  return {};
}

std::int64_t EpochMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Tells, when LUMIROAD_REPORT_FIRST_FRAME is set, when a first frame was presented: to that file, or to
// the standard error when the value is "1" or "-".
void ReportFrame(const char* what) {
  const char* target = std::getenv("LUMIROAD_REPORT_FIRST_FRAME");
  if (!target) return;
  std::string line = std::string(what) + " " + std::to_string(EpochMicros()) + "\n";
  if (!*target || std::strcmp(target, "1") == 0 || std::strcmp(target, "-") == 0) {
    std::fputs(line.c_str(), stderr);
    return;
  }
  if (std::FILE* f = std::fopen(target, "a")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }
}

}  // namespace

SdlBackend::SdlBackend(WindowConfig config) : config_(std::move(config)) {
  auto wall = std::chrono::system_clock::now();
  start_ = Clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(wall);
  std::tm local{};
  localtime_r(&t, &local);
  auto subsecond = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000;
  startMs_ = (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * 1000 + subsecond;
  const char* busy = std::getenv("LUMIROAD_BUSY_POLL");
  busyPoll_ = busy && std::strcmp(busy, "1") == 0;
}

SdlBackend::~SdlBackend() {
  if (audio_) {
    // A beep of the last message is heard to its end.
    auto end = Clock::now() + std::chrono::milliseconds(kBeepMs + 100);
    while (beepSamples_ > 0 && Clock::now() < end) std::this_thread::sleep_for(5ms);
    SDL_CloseAudioDevice(audio_);
  }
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
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
    frameInterval_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / mode.refresh_rate));
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  return true;
}

void SdlBackend::Attach(const Display& display, InputSink& input) {
  display_ = &display;
  input_ = &input;
  pending_ = true;
}

std::int64_t SdlBackend::NowMs() {
  return startMs_ + std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
}

// Presentation ---------------------------------------------------------------------------------------

bool SdlBackend::DisplayChanged() const {
  if (!display_) return false;
  const Display& d = *display_;
  bool pointer = d.PointerVisible();
  if (pointer != shownPointer_) return true;
  if (pointer) {
    if (d.PointerX() != shownPointerX_ || d.PointerY() != shownPointerY_) return true;
    const PointerShape& s = d.Pointer();
    if (s.hotX != shownShape_.hotX || s.hotY != shownShape_.hotY || s.screenMask != shownShape_.screenMask ||
        s.cursorMask != shownShape_.cursorMask)
      return true;
  }
  if (d.GraphicsMode() != shownGraphics_) return true;
  if (d.GraphicsMode()) {
    return shownPixels_.size() != static_cast<std::size_t>(kScreenWidth * kScreenHeight) ||
           std::memcmp(shownPixels_.data(), d.Pixels(), shownPixels_.size()) != 0 || shownDac_ != d.Dac();
  }
  return shownText_.size() != static_cast<std::size_t>(kTextColumns * kTextRows * 2) ||
         std::memcmp(shownText_.data(), d.TextScreen(), shownText_.size()) != 0 ||
         shownCursor_ != d.CursorRow() * kTextColumns + d.CursorColumn();
}

void SdlBackend::PresentIfDue() {
  if (pending_ && Clock::now() >= nextPresent_) Present();
}

void SdlBackend::Present() {
  pending_ = false;
  nextPresent_ = Clock::now() + frameInterval_;
  if (!window_ || !display_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  const Display& d = *display_;
  Letterbox box = FitScreen(surface->w, surface->h);
  if (surface->format->BytesPerPixel != 4) {
    // A window of another depth: scale into a 32-bit picture and let SDL convert it.
    ComposeScreen(d, true, image_);
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    if (!picture) return;
    ScaleInto(image_, box, static_cast<std::uint32_t*>(picture->pixels), picture->w, picture->h, picture->pitch / 4);
    SDL_BlitSurface(picture, nullptr, surface, nullptr);
    SDL_FreeSurface(picture);
    SDL_UpdateWindowSurface(window_);
    wholeFrame_ = true;
    RememberShown(nullptr);
    return;
  }

  // In graphics mode with the palette unchanged only what changed since the last frame is composed and
  // sent to the window (a star field changes a few hundred pixels a frame); anything else is drawn whole.
  const bool partial = !wholeFrame_ && surface == presentedSurface_ && surface->w == presentedWidth_ &&
                       surface->h == presentedHeight_ && d.GraphicsMode() && shownGraphics_ && d.Dac() == shownDac_ &&
                       image_.height == kScreenHeight;
  std::vector<PictureRect> rects;
  if (partial) {
    rects = ChangedRects(shownPixels_.data(), d.Pixels(), kScreenWidth, kScreenHeight);
    const bool pointerChanged = d.PointerVisible() != shownPointer_ || d.PointerX() != shownPointerX_ ||
                                d.PointerY() != shownPointerY_ || d.Pointer().hotX != shownShape_.hotX ||
                                d.Pointer().hotY != shownShape_.hotY ||
                                d.Pointer().screenMask != shownShape_.screenMask ||
                                d.Pointer().cursorMask != shownShape_.cursorMask;
    // The pointer is drawn over a fresh copy of its square whenever anything is drawn.
    if (pointerChanged || !rects.empty()) {
      for (auto [visible, x, y, shape] : {std::tuple{shownPointer_, shownPointerX_, shownPointerY_, shownShape_},
                                          std::tuple{d.PointerVisible(), d.PointerX(), d.PointerY(), d.Pointer()}}) {
        PictureRect r = PointerRect(x, y, shape);
        if (visible && r.x1 > r.x0) rects.push_back(r);
      }
    }
    ComposeRects(d, true, rects, image_);
  } else {
    ComposeScreen(d, true, image_);
    for (auto& c : image_.rgb) c = SDL_MapRGB(surface->format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  }
  presentedSurface_ = surface;
  presentedWidth_ = surface->w;
  presentedHeight_ = surface->h;
  wholeFrame_ = false;

  if (!partial || !rects.empty()) {
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
    std::vector<SDL_Rect> windowRects;
    if (!partial) {
      ScaleInto(image_, box, pixels, surface->w, surface->h, surface->pitch / 4);
    } else {
      for (const PictureRect& rect : rects) {
        ScaleRectInto(image_, box, rect, pixels, surface->pitch / 4);
        PictureRect w = WindowRect(image_, box, rect);
        windowRects.push_back({w.x0, w.y0, w.x1 - w.x0, w.y1 - w.y0});
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!partial)
      SDL_UpdateWindowSurface(window_);
    else
      SDL_UpdateWindowSurfaceRects(window_, windowRects.data(), static_cast<int>(windowRects.size()));
  }
  RememberShown(partial ? &rects : nullptr);
}

void SdlBackend::RememberShown(const std::vector<PictureRect>* rects) {
  const Display& d = *display_;
  shownGraphics_ = d.GraphicsMode();
  if (shownGraphics_) {
    if (rects && shownPixels_.size() == static_cast<std::size_t>(kScreenWidth * kScreenHeight)) {
      for (const PictureRect& r : *rects)
        for (int y = r.y0; y < r.y1; ++y)
          std::memcpy(&shownPixels_[static_cast<std::size_t>(y) * kScreenWidth + r.x0],
                      d.Pixels() + static_cast<std::size_t>(y) * kScreenWidth + r.x0,
                      static_cast<std::size_t>(r.x1 - r.x0));
    } else {
      shownPixels_.assign(d.Pixels(), d.Pixels() + kScreenWidth * kScreenHeight);
    }
    shownDac_ = d.Dac();
  } else {
    shownText_.assign(d.TextScreen(), d.TextScreen() + kTextColumns * kTextRows * 2);
    shownCursor_ = d.CursorRow() * kTextColumns + d.CursorColumn();
  }
  shownPointer_ = d.PointerVisible();
  shownPointerX_ = d.PointerX();
  shownPointerY_ = d.PointerY();
  shownShape_ = d.Pointer();

  if (!firstFrameReported_) {
    firstFrameReported_ = true;
    ReportFrame("first-frame");
  }
  if (shownGraphics_ && !firstGraphicsReported_) {
    firstGraphicsReported_ = true;
    ReportFrame("first-graphics-frame");
  }
}

void SdlBackend::Screenshot() {
  if (!display_) return;
  std::filesystem::path directory =
      config_.screenshotDirectory ? config_.screenshotDirectory() : std::filesystem::current_path();
  std::error_code ec;
  std::filesystem::path file;
  for (int n = 1; n <= 9999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "SHOT%04d.PNG", n);
    if (!std::filesystem::exists(directory / name, ec)) {
      file = directory / name;
      break;
    }
  }
  std::string error;
  bool ok = false;
  if (file.empty()) {
    error = "no free screenshot name in " + directory.string();
  } else if (display_->GraphicsMode()) {
    ok = WriteIndexedPng(file, kScreenWidth, kScreenHeight, display_->Pixels(), display_->Dac(), &error);
  } else {
    ScreenImage text;
    ComposeScreen(*display_, false, text);
    ok = WriteIndexedPng(file, text.width, text.height, text.indices.data(), TextPalette(), &error);
  }
  if (ok)
    std::fprintf(stderr, "lumiroad: screenshot %s\n", file.string().c_str());
  else
    std::fprintf(stderr, "lumiroad: screenshot failed: %s\n", error.empty() ? file.string().c_str() : error.c_str());
}

bool SdlBackend::FullScreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlBackend::ToggleFullscreen() {
  bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  pending_ = true;
  wholeFrame_ = true;
}

// Input ----------------------------------------------------------------------------------------------

bool SdlBackend::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      return false;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closed_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          pending_ = true;
          wholeFrame_ = true;
          nextPresent_ = Clock::now();
          break;
        default:
          break;
      }
      return false;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int w = 0, h = 0;
      SDL_GetWindowSize(window_, &w, &h);
      int wx = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
      int wy = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
      auto [x, y] = WindowToScreen(FitScreen(w, h), wx, wy);
      input_->MouseMoved(x, y);
      if (e.type != SDL_MOUSEMOTION) {
        std::uint16_t bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                            : e.button.button == SDL_BUTTON_RIGHT ? 2
                            : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                   : 0;
        if (!bit) return true;
        buttons_ = e.type == SDL_MOUSEBUTTONDOWN ? (buttons_ | bit) : (buttons_ & ~bit);
        input_->MouseButtons(buttons_);
      }
      return true;
    }
    case SDL_MOUSEWHEEL: {
      // The wheel scrolls as the cursor keys do: a notch away from the user is Up, towards him Down.
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      notches = std::clamp(notches, -3, 3);
      if (notches == 0) return false;
      auto key = KeyFromName(notches > 0 ? "Up" : "Down");
      for (int i = 0; i < std::abs(notches); ++i) Deliver(*key);
      return true;
    }
    case SDL_KEYDOWN:
      HandleKey(e.key);
      return true;
    case SDL_TEXTINPUT:
      HandleText(e.text.text);
      return true;
    default:
      return false;
  }
}

void SdlBackend::HandleKey(const SDL_KeyboardEvent& key) {
  swallowText_ = false;
  SDL_Keycode sym = key.keysym.sym;
  Uint16 mod = key.keysym.mod;
  // The right Alt is AltGr on many layouts and types characters (@, {, ...): only the left one is Alt.
  bool alt = mod & KMOD_LALT;
  bool ctrl = mod & KMOD_CTRL;
  bool shift = mod & KMOD_SHIFT;
  if (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
    if (!key.repeat) ToggleFullscreen();
    return;
  }
  if (ctrl && sym == SDLK_F5) {
    if (!key.repeat) Screenshot();
    return;
  }
  const char* prefix = alt ? "Alt+" : ctrl ? "Ctrl+" : shift ? "Shift+" : "";
  std::string name = NameOfKey(sym, mod);
  if (name.empty() && (alt || ctrl) && sym >= 32 && sym < 127) name = sym == ' ' ? "Space" : std::string(1, static_cast<char>(sym));
  if (name.empty()) {
    // A character key: its text arrives as text input, except with Alt or Ctrl held.
    swallowText_ = (alt || ctrl) && sym >= 32;
    return;
  }
  if (auto stroke = KeyFromName(std::string(prefix) + name)) Deliver(*stroke);
  swallowText_ = alt || ctrl;
}

void SdlBackend::HandleText(const char* utf8) {
  if (swallowText_) {
    swallowText_ = false;
    return;
  }
  // Each character that code page 437 has is typed; one the PC's keyboard cannot type (€) is dropped.
  std::string_view text(utf8);
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    if (c < 0x20 || c == 0x7F) continue;
    if (auto cp437 = Cp437FromUnicode(c)) Deliver(KeyFromCharacter(*cp437));
  }
}

void SdlBackend::Deliver(Keystroke key) {
  if (input_) input_->KeyTyped(key);
}

// Time -----------------------------------------------------------------------------------------------

void SdlBackend::ThrowIfClosed() {
  if (closed_) throw MachineOff{0};
}

void SdlBackend::Poll(bool changed) {
  ThrowIfClosed();
  CloseIdleAudio();
  // A drawing the program reported needs no comparison of the screen to be known.
  if (changed || DisplayChanged()) pending_ = true;
  bool input = false;
  SDL_Event e;
  if (pollsSinceButton_ < kPollsPerButtonState) ++pollsSinceButton_;
  for (;;) {
    if (heldButton_) {
      if (pollsSinceButton_ < kPollsPerButtonState) break;
      e = heldEvent_;
      heldButton_ = false;
    } else if (!SDL_PollEvent(&e)) {
      break;
    }
    if (IsButtonEvent(e) && pollsSinceButton_ < kPollsPerButtonState) {
      // Later events wait behind it, in their order.
      heldEvent_ = e;
      heldButton_ = true;
      break;
    }
    if (Handle(e)) {
      input = true;
      if (IsButtonEvent(e)) {
        pollsSinceButton_ = 0;
        break;
      }
    }
  }
  ThrowIfClosed();
  PresentIfDue();
  if (!pacing_.Poll(busyPoll_ || changed || input || heldButton_)) return;

  // Nothing happened: sleep until the next host event, the next change of the second, or the time the
  // pending frame may be presented.
  std::optional<std::int64_t> presentIn;
  if (pending_) presentIn = std::chrono::ceil<std::chrono::milliseconds>(nextPresent_ - Clock::now()).count();
  int timeout = PollPacing::SleepMs(NowMs(), presentIn);
  if (timeout > 0) {
    if (SDL_WaitEventTimeout(&e, timeout) && Handle(e) && IsButtonEvent(e)) pollsSinceButton_ = 0;
    pacing_.Woke();
  }
  ThrowIfClosed();
  PresentIfDue();
}

void SdlBackend::WaitUntilTime(Clock::time_point deadline) {
  // In graphics mode the next frame's own comparison finds what changed (a wait for the retrace comes
  // twice a frame, and comparing the screen each time would cost more than the frame).
  if ((display_ && display_->GraphicsMode() && shownGraphics_) || DisplayChanged()) pending_ = true;
  bool buttonSeen = false;
  for (;;) {
    PresentIfDue();
    ThrowIfClosed();
    auto now = Clock::now();
    if (now >= deadline) return;
    // A wait shorter than a display frame (the retrace, twice a frame) sleeps through without looking
    // at host events, which cost more to fetch than the frame (the program's next poll takes them), and
    // presents at its end.
    if (deadline - now < kUnpumpedWait) {
      std::this_thread::sleep_until(deadline);
      continue;
    }
    auto until = pending_ ? std::min(deadline, nextPresent_) : deadline;
    auto left = until - now;
    auto wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(left);
    if (buttonSeen || heldButton_ || wholeMs.count() < 1) {
      std::this_thread::sleep_for(left);
      continue;
    }
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, static_cast<int>(wholeMs.count()))) continue;
    if (IsButtonEvent(e) && pollsSinceButton_ < kPollsPerButtonState) {
      heldEvent_ = e;
      heldButton_ = true;
    } else if (Handle(e) && IsButtonEvent(e)) {
      buttonSeen = true;
      pollsSinceButton_ = 0;
    }
  }
}

void SdlBackend::Wait(std::int64_t micros) {
  ThrowIfClosed();
  WaitUntilTime(Clock::now() + std::chrono::microseconds(std::max<std::int64_t>(micros, 0)));
}

void SdlBackend::Service() {
  ThrowIfClosed();
  // Every few milliseconds is enough to answer the window's events; input waits in SDL's queue.
  auto now = Clock::now();
  if (now - lastService_ < std::chrono::milliseconds(5)) return;
  lastService_ = now;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0 ||
         SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) > 0)
    Handle(e);
  ThrowIfClosed();
  if (DisplayChanged()) pending_ = true;
  PresentIfDue();
}

void SdlBackend::WaitUntil(std::int64_t ms) {
  ThrowIfClosed();
  WaitUntilTime(start_ + std::chrono::milliseconds(ms - startMs_));
}

// Console and sound ----------------------------------------------------------------------------------

void SdlBackend::ConsoleWrite(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
  if (utf8.find('\a') != std::string_view::npos) Beep();
}

void SdlBackend::Tone(int hertz) {
  toneHertz_ = std::max(hertz, 0);
  lastSound_ = Clock::now();
  if (hertz > 0) OpenAudio();
}

void SdlBackend::Silence() {
  toneHertz_ = 0;
  lastSound_ = Clock::now();
}

void SdlBackend::Beep() {
  if (!OpenAudio()) return;
  beepSamples_ = audioRate_ * kBeepMs / 1000;
  lastSound_ = Clock::now();
}

bool SdlBackend::OpenAudio() {
  if (audio_) return true;
  if (audioFailed_) return false;
  // The sound system is started only when the program first makes a sound, and closed again when it
  // has been silent a while: an open device wakes the process many times a second.
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    audioFailed_ = true;
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &SdlBackend::AudioCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!audio_) {
    audioFailed_ = true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  audioRate_ = have.freq > 0 ? have.freq : 44100;
  SDL_PauseAudioDevice(audio_, 0);
  return true;
}

void SdlBackend::CloseIdleAudio() {
  if (!audio_ || toneHertz_ != 0 || beepSamples_ > 0) return;
  if (Clock::now() - lastSound_ < kAudioIdleClose) return;
  SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlBackend::AudioCallback(void* userdata, std::uint8_t* stream, int length) {
  auto* self = static_cast<SdlBackend*>(userdata);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  int samples = length / 2;
  int tone = self->toneHertz_.load();
  int beep = self->beepSamples_.exchange(0);
  for (int i = 0; i < samples; ++i) {
    int hertz = tone > 0 ? tone : (beep > 0 ? kBeepHertz : 0);
    if (beep > 0) --beep;
    if (hertz <= 0) {
      out[i] = 0;
      continue;
    }
    self->phase_ += static_cast<double>(hertz) / self->audioRate_;
    if (self->phase_ >= 1.0) self->phase_ -= static_cast<int>(self->phase_);
    out[i] = self->phase_ < 0.5 ? 3000 : -3000;
  }
  if (beep > 0) self->beepSamples_.fetch_add(beep);
}

}  // namespace pc::sdl

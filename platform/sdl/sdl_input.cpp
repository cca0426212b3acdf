// The window backend's input and time: SDL events to mouse and keys, and the polls and waits paced so
// that an idle program sleeps.
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/sdl/sdl_backend.h"

namespace pc::sdl {

using namespace std::chrono_literals;

namespace {

constexpr auto kUnpumpedWait = 30ms;  // longer than two frames of the 70 Hz display

bool IsButtonEvent(const SDL_Event& e) {
  return e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP;
}

// The name of a key that types no text, as the keyboard layer knows it; empty for any other key.
std::string NameOfKey(SDL_Keycode sym, Uint16 mod) {
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return "F" + std::to_string(sym - SDLK_F1 + 1);
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "Enter";
    case SDLK_ESCAPE:
      return "Esc";
    case SDLK_TAB:
      return "Tab";
    case SDLK_BACKSPACE:
      return "Backspace";
    case SDLK_UP:
      return "Up";
    case SDLK_DOWN:
      return "Down";
    case SDLK_LEFT:
      return "Left";
    case SDLK_RIGHT:
      return "Right";
    case SDLK_HOME:
      return "Home";
    case SDLK_END:
      return "End";
    case SDLK_PAGEUP:
      return "PgUp";
    case SDLK_PAGEDOWN:
      return "PgDn";
    case SDLK_INSERT:
      return "Ins";
    case SDLK_DELETE:
      return "Del";
    default:
      break;
  }
  if (!(mod & KMOD_NUM)) {
    // The numeric pad without Num Lock: the cursor keys printed on it.
    switch (sym) {
      case SDLK_KP_8:
        return "Up";
      case SDLK_KP_2:
        return "Down";
      case SDLK_KP_4:
        return "Left";
      case SDLK_KP_6:
        return "Right";
      case SDLK_KP_7:
        return "Home";
      case SDLK_KP_1:
        return "End";
      case SDLK_KP_9:
        return "PgUp";
      case SDLK_KP_3:
        return "PgDn";
      case SDLK_KP_0:
        return "Ins";
      case SDLK_KP_PERIOD:
        return "Del";
      default:
        break;
    }
  }
  return {};
}

}  // namespace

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
        std::uint16_t bit = e.button.button == SDL_BUTTON_LEFT     ? 1
                            : e.button.button == SDL_BUTTON_RIGHT  ? 2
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
  if (name.empty() && (alt || ctrl) && sym >= 32 && sym < 127)
    name = sym == ' ' ? "Space" : std::string(1, static_cast<char>(sym));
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
    const Utf8Char u = DecodeUtf8(text.substr(i));
    if (u.truncated) break;
    i += u.length;
    if (!u.ok || u.code < 0x20 || u.code == 0x7F) continue;
    if (auto cp437 = Cp437FromUnicode(u.code)) Deliver(KeyFromCharacter(*cp437));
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
  if (changed || DisplayChanged()) pending_ = true;
  bool input = false;
  SDL_Event e;
  buttonPacing_.Poll();
  for (;;) {
    if (heldButton_) {
      if (!buttonPacing_.MayDeliver()) break;
      e = heldEvent_;
      heldButton_ = false;
    } else if (!SDL_PollEvent(&e)) {
      break;
    }
    if (IsButtonEvent(e) && !buttonPacing_.MayDeliver()) {
      // Later events wait behind it, in their order.
      heldEvent_ = e;
      heldButton_ = true;
      break;
    }
    if (Handle(e)) {
      input = true;
      if (IsButtonEvent(e)) {
        buttonPacing_.Delivered();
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
    if (SDL_WaitEventTimeout(&e, timeout) && Handle(e) && IsButtonEvent(e)) buttonPacing_.Delivered();
    pacing_.Woke();
  }
  ThrowIfClosed();
  PresentIfDue();
}

void SdlBackend::WaitUntilTime(Clock::time_point deadline) {
  if (DisplayChanged()) pending_ = true;
  bool buttonSeen = false;
  for (;;) {
    PresentIfDue();
    ThrowIfClosed();
    auto now = Clock::now();
    if (now >= deadline) return;
    // A wait shorter than two frames of the 70 Hz display (a retrace wait, once a frame or once every
    // second frame) sleeps through without looking at host events, which cost more to fetch than the
    // frame (the program's next poll takes them), and presents at its end.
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
    if (IsButtonEvent(e) && !buttonPacing_.MayDeliver()) {
      heldEvent_ = e;
      heldButton_ = true;
    } else if (Handle(e) && IsButtonEvent(e)) {
      buttonSeen = true;
      buttonPacing_.Delivered();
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
  if (placing_) PlaceChildDesktop();
  if (focusingChild_) FocusChildWindow();
}

void SdlBackend::WaitUntil(std::int64_t ms) {
  ThrowIfClosed();
  WaitUntilTime(start_ + std::chrono::milliseconds(ms - startMs_));
}

bool SdlBackend::ShowsFrameBefore(std::int64_t ms) {
  // A tone is heard for as long as the frames take, so they keep their time while one sounds. Otherwise
  // a frame reaches the window only when it may be presented before `ms`, at the next refresh.
  if (toneHertz_ != 0 || beepSamples_ > 0) return true;
  return nextPresent_ <= start_ + std::chrono::milliseconds(ms - startMs_);
}

}  // namespace pc::sdl

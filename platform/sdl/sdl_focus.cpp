// A program of the machine's in a window of its own.
//
// The keyboard: without a window manager the X server's input focus stays on the window that took it
// last, ours; a program whose display is restricted (an untrusted client) may not take the focus from a
// trusted client's window, so the keys would keep coming here. The window lets go of it (the focus
// follows the pointer then, which such a program may also set to its own window), and takes it back when
// the program has ended. Where a window manager moved the focus elsewhere, it stays its business.
//
// The place: without a window manager Wine's virtual desktop opens at the top left of the screen, away
// from ours. While the program runs, the window looks now and then for a new top-level window titled as
// Wine's desktop and moves it once, centred over our window (and so over the picture, which is centred in
// it between its bars), kept on the screen. Windows that were there before the program started are never
// touched, and where a window manager runs, placing is left to it.
//
// A DOS session takes our place: DOSBox opens its window where ours is (its outer corner where ours has
// its own, its size ours), and ours is hidden until the session ends, then shown where it was, at its
// size. Without a window manager nobody would give DOSBox's window the keyboard, and as an untrusted
// client it may not take it: our trusted connection gives it the focus once it shows.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sdl/sdl_backend.h"

namespace pc::sdl {

#if LUMIROAD_HAVE_X11 && defined(SDL_VIDEO_DRIVER_X11)
namespace {

::Display* X11Of(SDL_Window* window, ::Window* own) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  if (own) *own = info.info.x11.window;
  return info.info.x11.display;
}

// The top-level windows, bottom first.
std::vector<unsigned long> TopLevel(::Display* x) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<unsigned long> found;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
    found.assign(children, children + count);
    if (children) XFree(children);
  }
  return found;
}

// The values of `w`'s property `name` when it is of `type`, in 32-bit items, `count` of them; empty
// otherwise.
std::vector<long> Property32(::Display* x, ::Window w, const char* name, Atom type, long count) {
  Atom property = XInternAtom(x, name, True);
  if (property == None) return {};
  Atom got = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(x, w, property, 0, count, False, type, &got, &format, &items, &after, &data) ==
          Success &&
      got == type && format == 32 && items == static_cast<unsigned long>(count)) {
    const long* longs = reinterpret_cast<const long*>(data);
    values.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return values;
}

bool WindowManagerRuns(::Display* x) {
  return !Property32(x, DefaultRootWindow(x), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).empty();
}

bool IsWineDesktop(::Display* x, ::Window w) {
  char* name = nullptr;
  bool is = XFetchName(x, w, &name) && name && std::strstr(name, "Wine desktop");
  if (name) XFree(name);
  return is;
}

// The frame a window manager put around `w` (_NET_FRAME_EXTENTS: left, right, top, bottom); false where
// there is none.
bool FrameExtents(::Display* x, ::Window w, int& left, int& top) {
  const std::vector<long> extents = Property32(x, w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
  if (extents.empty()) return false;
  left = static_cast<int>(extents[0]);
  top = static_cast<int>(extents[2]);
  return true;
}

// DOSBox titles its window "DOSBox 0.74-3, Cpu speed: ...".
bool IsDosBoxWindow(::Display* x, ::Window w) {
  char* name = nullptr;
  bool is = XFetchName(x, w, &name) && name && std::strncmp(name, "DOSBox", 6) == 0;
  if (name) XFree(name);
  return is;
}

// A window may go between the query and the look at it: its errors are ignored meanwhile (Xlib's own
// handler would end the process).
int IgnoreError(::Display*, XErrorEvent*) { return 0; }

// One look for a viewable top-level window that came up since the child started (not in `before`) and
// that `is` knows; `act` gets the first. True when the looking is over: a window was found or there is no
// X display to look on.
template <typename Is, typename Act>
bool LookForChildWindow(SDL_Window* window, const std::vector<unsigned long>& before, Is is, Act act) {
  ::Window own = 0;
  ::Display* x = X11Of(window, &own);
  if (!x) return true;
  XSync(x, False);
  auto* previous = XSetErrorHandler(IgnoreError);
  bool found = false;
  for (unsigned long w : TopLevel(x)) {
    if (w == own || std::binary_search(before.begin(), before.end(), w)) continue;
    XWindowAttributes a;
    if (!XGetWindowAttributes(x, w, &a) || a.map_state != IsViewable || a.override_redirect || !is(x, w))
      continue;
    act(x, own, w, a);
    found = true;
    break;
  }
  XSync(x, False);
  XSetErrorHandler(previous);
  return found;
}

}  // namespace
#endif

void SdlBackend::ChildRuns(bool running) {
#if LUMIROAD_HAVE_X11 && defined(SDL_VIDEO_DRIVER_X11)
  ::Window own = 0;
  ::Display* x = X11Of(window_, &own);
  if (!x) return;
  if (!running) {
    placing_ = false;
    windowsBefore_.clear();
    if (!gaveFocus_) return;
    gaveFocus_ = false;
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
    return;
  }
  windowsBefore_ = TopLevel(x);
  std::sort(windowsBefore_.begin(), windowsBefore_.end());
  placing_ = !WindowManagerRuns(x);
  lastPlacingLook_ = Clock::now();
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  if (focus != own) return;
  XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
  XFlush(x);
  gaveFocus_ = true;
#else
  (void)running;
#endif
}

std::optional<ChildPlace> SdlBackend::PlaceForChild() {
  if (!window_ || FullScreen()) return std::nullopt;
  ChildPlace place;
  SDL_GetWindowPosition(window_, &place.x, &place.y);
  SDL_GetWindowSize(window_, &place.width, &place.height);
  // A window manager puts a new window's frame at the place asked for: ours is where our frame is.
  int top = 0, left = 0;
  bool framed = false;
#if LUMIROAD_HAVE_X11 && defined(SDL_VIDEO_DRIVER_X11)
  // The inside's place and the frame as the X server has them, which SDL learns only from events.
  ::Window own = 0, ignored = 0;
  if (::Display* x = X11Of(window_, &own)) {
    XTranslateCoordinates(x, own, DefaultRootWindow(x), 0, 0, &place.x, &place.y, &ignored);
    framed = FrameExtents(x, own, left, top);
  }
#endif
  if (!framed && SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) != 0) top = left = 0;
  place.x -= left;
  place.y -= top;
  return place;
}

void SdlBackend::ChildRunsInPlace(bool running) {
  if (running) {
    ChildRuns(true);
    placing_ = false;  // no Wine desktop to move
    if (!window_ || hiddenForChild_) return;
    SDL_GetWindowPosition(window_, &hiddenX_, &hiddenY_);
    SDL_GetWindowSize(window_, &hiddenWidth_, &hiddenHeight_);
    SDL_HideWindow(window_);
    hiddenForChild_ = true;
#if LUMIROAD_HAVE_X11 && defined(SDL_VIDEO_DRIVER_X11)
    if (::Display* x = X11Of(window_, nullptr)) focusingChild_ = !WindowManagerRuns(x);
#endif
    return;
  }
  focusingChild_ = false;
  if (hiddenForChild_) {
    hiddenForChild_ = false;
    SDL_ShowWindow(window_);
    if (!FullScreen()) {
      SDL_SetWindowSize(window_, hiddenWidth_, hiddenHeight_);
      SDL_SetWindowPosition(window_, hiddenX_, hiddenY_);
    }
    gaveFocus_ = true;  // a hidden window had lost it
    pending_ = wholeFrame_ = true;
  }
  ChildRuns(false);
}

// Both look at most every 100 ms, from the input loop, until they have found their window.
void SdlBackend::FocusChildWindow() {
#if LUMIROAD_HAVE_X11 && defined(SDL_VIDEO_DRIVER_X11)
  auto now = Clock::now();
  if (now - lastPlacingLook_ < std::chrono::milliseconds(100)) return;
  lastPlacingLook_ = now;
  if (LookForChildWindow(window_, windowsBefore_, IsDosBoxWindow,
                         [](::Display* x, ::Window, ::Window w, const XWindowAttributes&) {
                           XRaiseWindow(x, w);
                           XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime);
                         }))
    focusingChild_ = false;
#endif
}

void SdlBackend::PlaceChildDesktop() {
#if LUMIROAD_HAVE_X11 && defined(SDL_VIDEO_DRIVER_X11)
  auto now = Clock::now();
  if (now - lastPlacingLook_ < std::chrono::milliseconds(100)) return;
  lastPlacingLook_ = now;
  // Centred over our window, within the screen.
  auto centre = [](::Display* x, ::Window own, ::Window w, const XWindowAttributes& a) {
    int left = 0, top = 0;
    ::Window ignored = 0;
    XWindowAttributes ours;
    if (!XGetWindowAttributes(x, own, &ours) ||
        !XTranslateCoordinates(x, own, DefaultRootWindow(x), 0, 0, &left, &top, &ignored))
      return;
    const int outerW = a.width + 2 * a.border_width, outerH = a.height + 2 * a.border_width;
    int toX = left + (ours.width - outerW) / 2, toY = top + (ours.height - outerH) / 2;
    toX = std::max(0, std::min(toX, WidthOfScreen(a.screen) - outerW));
    toY = std::max(0, std::min(toY, HeightOfScreen(a.screen) - outerH));
    XMoveWindow(x, w, toX, toY);
  };
  if (LookForChildWindow(window_, windowsBefore_, IsWineDesktop, centre)) placing_ = false;
#endif
}

}  // namespace pc::sdl

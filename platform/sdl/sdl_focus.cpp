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

bool WindowManagerRuns(::Display* x) {
  Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool runs = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format,
                                 &items, &after, &data) == Success &&
              type == XA_WINDOW && items == 1;
  if (data) XFree(data);
  return runs;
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
  Atom extents = XInternAtom(x, "_NET_FRAME_EXTENTS", True);
  if (extents == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = XGetWindowProperty(x, w, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after,
                                  &data) == Success &&
               type == XA_CARDINAL && format == 32 && items == 4;
  if (found) {
    const long* values = reinterpret_cast<const long*>(data);
    left = static_cast<int>(values[0]);
    top = static_cast<int>(values[2]);
  }
  if (data) XFree(data);
  return found;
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

void SdlBackend::FocusChildWindow() {
#if LUMIROAD_HAVE_X11 && defined(SDL_VIDEO_DRIVER_X11)
  auto now = Clock::now();
  if (now - lastPlacingLook_ < std::chrono::milliseconds(100)) return;
  lastPlacingLook_ = now;
  ::Window own = 0;
  ::Display* x = X11Of(window_, &own);
  if (!x) {
    focusingChild_ = false;
    return;
  }
  XSync(x, False);
  auto* previous = XSetErrorHandler(IgnoreError);
  for (unsigned long w : TopLevel(x)) {
    if (w == own || std::binary_search(windowsBefore_.begin(), windowsBefore_.end(), w)) continue;
    XWindowAttributes a;
    if (!XGetWindowAttributes(x, w, &a) || a.map_state != IsViewable || a.override_redirect ||
        !IsDosBoxWindow(x, w))
      continue;
    XRaiseWindow(x, w);
    XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime);
    focusingChild_ = false;
    break;
  }
  XSync(x, False);
  XSetErrorHandler(previous);
#endif
}

void SdlBackend::PlaceChildDesktop() {
#if LUMIROAD_HAVE_X11 && defined(SDL_VIDEO_DRIVER_X11)
  auto now = Clock::now();
  if (now - lastPlacingLook_ < std::chrono::milliseconds(100)) return;
  lastPlacingLook_ = now;
  ::Window own = 0;
  ::Display* x = X11Of(window_, &own);
  if (!x) {
    placing_ = false;
    return;
  }
  XSync(x, False);
  auto* previous = XSetErrorHandler(IgnoreError);
  for (unsigned long w : TopLevel(x)) {
    if (w == own || std::binary_search(windowsBefore_.begin(), windowsBefore_.end(), w)) continue;
    XWindowAttributes a;
    if (!XGetWindowAttributes(x, w, &a) || a.map_state != IsViewable || a.override_redirect ||
        !IsWineDesktop(x, w))
      continue;
    int left = 0, top = 0;
    ::Window ignored = 0;
    XWindowAttributes ours;
    if (XGetWindowAttributes(x, own, &ours) &&
        XTranslateCoordinates(x, own, DefaultRootWindow(x), 0, 0, &left, &top, &ignored)) {
      const int outerW = a.width + 2 * a.border_width, outerH = a.height + 2 * a.border_width;
      int toX = left + (ours.width - outerW) / 2, toY = top + (ours.height - outerH) / 2;
      toX = std::max(0, std::min(toX, WidthOfScreen(a.screen) - outerW));
      toY = std::max(0, std::min(toY, HeightOfScreen(a.screen) - outerH));
      XMoveWindow(x, w, toX, toY);
    }
    placing_ = false;
    break;
  }
  XSync(x, False);
  XSetErrorHandler(previous);
#endif
}

}  // namespace pc::sdl

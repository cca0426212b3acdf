// The keyboard while a program of the machine's runs in a window of its own. Without a window manager
// the X server's input focus stays on the window that took it last, ours; a program whose display is
// restricted (an untrusted client) may not take the focus from a trusted client's window, so the keys
// would keep coming here. The window lets go of it (the focus follows the pointer then, which such a
// program may also set to its own window), and takes it back when the program has ended. Where a window
// manager moved the focus elsewhere, it stays its business.
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/sdl/sdl_backend.h"

namespace pc::sdl {

void SdlBackend::ChildRuns(bool running) {
#if LUMIROAD_HAVE_X11 && defined(SDL_VIDEO_DRIVER_X11)
  if (!window_) return;
  if (!running) {
    if (!gaveFocus_) return;
    gaveFocus_ = false;
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
    return;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return;
  ::Display* x = info.info.x11.display;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  if (focus != info.info.x11.window) return;
  XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
  XFlush(x);
  gaveFocus_ = true;
#else
  (void)running;
#endif
}

}  // namespace pc::sdl

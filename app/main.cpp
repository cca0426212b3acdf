/*
 * Starts the program by passing its arguments to app::Main. Built with SDL, it also passes two
 * functions: one runs the machine in a window, the other shows a start error in one. Without SDL,
 * app::Main gets the arguments alone.
 */
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/pc.h"

#ifdef LUMIROAD_HAVE_SDL
#include "platform/sdl/sdl_backend.h"

namespace {

int RunWindow(const app::Options& options) {
  pc::Pc* machinePc = nullptr;
  pc::sdl::WindowConfig window;
  window.scale = options.windowScale;
  window.fullscreen = options.fullscreen;
  // The window is configured before the machine exists, so the pointer is captured by reference
  // and set later by RunOn's callback. Screenshots go to the host directory behind the current DOS
  // directory, or to the process's own when there is none.
  window.screenshotDirectory = [&machinePc]() -> std::filesystem::path {
    if (machinePc)
      if (auto dir = machinePc->dos.HostPath(machinePc->dos.CurrentDirectory())) return *dir;
    return std::filesystem::current_path();
  };
  pc::sdl::SdlBackend backend(window);
  std::string why;
  if (!backend.Open(&why)) {
    std::cerr << "lumiroad: cannot open the window: " << why << " (use --headless)\n";
    return 2;
  }
  return app::RunOn(backend, options, std::cerr, [&machinePc](pc::Pc& p) { machinePc = &p; });
}

// What keeps the launcher from starting, in a window of its own: the machine's text screen with the
// message, until a key or the window's close.
void ShowWindowMessage(const std::string& utf8) {
  pc::sdl::SdlBackend backend(pc::sdl::WindowConfig{});
  std::string why;
  // Without a window the message is dropped here, and no error is returned.
  if (!backend.Open(&why)) return;
  pc::Pc machinePc(backend, pc::PcConfig{});
  app::ShowStartError(machinePc, utf8);
}

}  // namespace
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
#ifdef LUMIROAD_HAVE_SDL
  return app::Main(args, RunWindow, ShowWindowMessage);
#else
  return app::Main(args);
#endif
}

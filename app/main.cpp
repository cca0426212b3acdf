/*
 * Passes the command line on to app::Main; a build with SDL also gives it RunWindow, which opens a
 * window and runs the machine in it.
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
  // Null until RunOn hands over the machine through the callback below; until then the screenshot
  // directory is the current one. Declared before the backend, whose window settings refer to it.
  pc::Pc* machinePc = nullptr;
  pc::sdl::WindowConfig window;
  window.scale = options.windowScale;
  window.fullscreen = options.fullscreen;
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

}  // namespace
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
#ifdef LUMIROAD_HAVE_SDL
  return app::Main(args, RunWindow);
#else
  return app::Main(args);
#endif
}

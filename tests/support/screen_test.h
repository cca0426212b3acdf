// The window tests' fixture: a virtual X server of the test's own with access control, run once without
// a window manager and once with one (the test's parameter), the test as its trusted client, and the
// environment in which the launcher's window is started there.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/x_server.h"

namespace support {

class ScreenTest : public ::testing::TestWithParam<bool> {
 protected:
  bool WithWindowManager() const { return GetParam(); }

  // Starts the server with a screen of `size` ("1600x1200x24") and, with the parameter, openbox; what is
  // missing for it, empty when both run.
  std::string StartScreen(const std::string& size) {
    if (WithWindowManager() && !OnPath("openbox")) return "openbox is not installed";
    cookie_ = scratch_.path() / "cookie";
    WriteCookie(cookie_);
    display_ = StartXvfb({"-auth", cookie_.string(), "-noreset", "-screen", "0", size},
                         scratch_.path() / "xvfb.log", xvfb_);
    if (display_.empty()) return "no virtual X server: " + FileText(scratch_.path() / "xvfb.log");
    if (WithWindowManager()) {
      wm_ = std::make_unique<Child>(std::vector<std::string>{"openbox"}, X(), scratch_.path() / "wm.log");
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return {};
  }

  // The environment of a trusted client of the display.
  std::vector<std::string> X() const {
    return {"DISPLAY=" + display_, "XAUTHORITY=" + cookie_.string(), "WAYLAND_DISPLAY="};
  }

  // The launcher's environment: the display, a home and XDG folders of its own in the scratch folder,
  // and, for a sanitizer build, the leaks of the desktop's libraries (kept until the process ends) left
  // out.
  std::vector<std::string> AppEnvironment() const {
    std::vector<std::string> env = X();
    for (const auto& [name, dir] : {std::pair{"HOME", "home"},
                                    {"XDG_CONFIG_HOME", "config"},
                                    {"XDG_DATA_HOME", "data"},
                                    {"XDG_CACHE_HOME", "cache"}}) {
      std::filesystem::create_directories(scratch_.path() / dir);
      env.push_back(std::string(name) + "=" + (scratch_.path() / dir).string());
    }
    scratch_.Write("lsan.supp", "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n");
    env.push_back("LSAN_OPTIONS=suppressions=" + (scratch_.path() / "lsan.supp").string() +
                  ":print_suppressions=0");
    return env;
  }

  std::string Run(const std::string& command) const { return Tools().Run(command); }
  std::string FirstWindow(const std::string& name) const { return Tools().FirstWindow(name); }
  std::array<int, 4> Geometry(const std::string& window) const { return Tools().Geometry(window); }
  bool Shown(const std::string& window) const { return Tools().Shown(window); }
  XTools Tools() const { return {display_, cookie_}; }

  TempDir scratch_;
  std::filesystem::path cookie_;
  std::string display_;
  std::unique_ptr<Child> xvfb_, wm_;
};

}  // namespace support

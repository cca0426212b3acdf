// What the tests that run programs on a virtual X server share: child processes with an environment of
// their own, a cookie for the server's access control, and the server itself.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace support {

// Whether `program` is an executable in one of PATH's directories.
bool OnPath(const std::string& program);

// The bytes of a file; empty when it cannot be read.
std::string FileText(const std::filesystem::path& file);

// Polls `condition` every 50 ms until it holds or `limit` has passed; whether it held.
template <typename F>
bool WaitFor(F condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// A child process with the given variables on top of ours (they replace inherited ones of the same
// name), its output into `log` and `fd3`, when given, as its descriptor 3. When the object goes, a
// child still running gets SIGTERM, and SIGKILL two seconds later.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
        const std::filesystem::path& log, int fd3 = -1);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool Running() const { return pid_ > 0 && !done_; }
  pid_t Pid() const { return pid_; }
  void Signal(int sig) const;
  // The exit status, waiting at most `limit`; -1 when it is still running then.
  int WaitExit(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  bool done_ = false;
};

// An authority file with one random cookie for any display (family "wild"), as the X server reads it.
void WriteCookie(const std::filesystem::path& file);

// Starts Xvfb on a free display with `args` after its own ("-auth FILE", "-screen", ...), its output in
// `log`, into `server`; the display (":N"), empty when none came up within ten seconds.
std::string StartXvfb(const std::vector<std::string>& args, const std::filesystem::path& log,
                      std::unique_ptr<Child>& server);

// The X tools (xdotool, xwininfo) as a trusted client of a virtual display.
class XTools {
 public:
  XTools(std::string display, std::filesystem::path cookie)
      : display_(std::move(display)), cookie_(std::move(cookie)) {}
  // A tool's output without its trailing blanks and line ends; it is given 10 seconds.
  std::string Run(const std::string& command) const;
  // The first window whose name matches (a regular expression), or empty.
  std::string FirstWindow(const std::string& name) const;
  // A window's inside on the screen, as xwininfo tells it: x, y, width, height (-1 where unknown).
  std::array<int, 4> Geometry(const std::string& window) const;
  bool Shown(const std::string& window) const;

 private:
  std::string display_;
  std::filesystem::path cookie_;
};

}  // namespace support

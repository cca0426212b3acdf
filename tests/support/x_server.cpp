/*
 * Starts and stops child processes for tests, brings up a virtual X server with an access cookie,
 * and queries that server's windows through command-line tools. The cookie file has to be written
 * before the server starts, since the server and the later tool calls are both given its path.
 * StartXvfb runs the server as a Child and learns the display from a pipe; that display string and
 * the cookie path are then all that XTools needs. Each tool call is a fresh shell command, so no X
 * connection is kept between calls.
 */
#include "tests/support/x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

extern char** environ;

namespace support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Child::Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
             const fs::path& log, int fd3) {
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // The name keeps its '=', so an extra "DISPLAY=:5" replaces only DISPLAY and not a variable
    // whose name merely begins that way.
    std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& x : extraEnv) replaced = replaced || x.rfind(name, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  // argv needs writable pointers, so the arguments are copied; words and env must stay unchanged
  // until the spawn has read them.
  std::vector<std::string> words = args;
  std::vector<char*> argv, envp;
  for (auto& a : words) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Comes after descriptor 1 is opened, so that errors land in the same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
  // A failed start leaves -1, which makes Running() false and keeps kill() from ever being given
  // that pid.
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

// A child that ended unnoticed still counts as running here, because only WaitExit sets done_; the
// wait then reaps it.
Child::~Child() {
  if (!Running()) return;
  kill(pid_, SIGTERM);
  if (WaitExit(2s) < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void Child::Signal(int sig) const {
  if (Running()) kill(pid_, sig);
}

// Checks at least once, even with a zero limit. A child ended by a signal yields 128 plus its
// number, so SIGKILL gives 137.
int Child::WaitExit(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      done_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < end);
  return -1;
}

void WriteCookie(const fs::path& file) {
  std::string cookie(16, '\0');
  std::random_device random;
  for (char& c : cookie) c = static_cast<char>(random());
  // Each field is preceded by its length in two bytes, high byte first: the 18-character protocol
  // name gets 00 12 in hex.
  auto field = [](const std::string& s) {
    return std::string{static_cast<char>(s.size() >> 8), static_cast<char>(s.size() & 0xFF)} + s;
  };
  std::ofstream(file, std::ios::binary)
      << "\xFF\xFF" << field("") << field("") << field("MIT-MAGIC-COOKIE-1") << field(cookie);
  ::chmod(file.c_str(), 0600);
}

std::string StartXvfb(const std::vector<std::string>& args, const fs::path& log,
                      std::unique_ptr<Child>& server) {
  // The server picks a free display and tells its number through descriptor 3.
  int fds[2];
  if (pipe(fds) != 0) return "";
  std::vector<std::string> command = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp"};
  command.insert(command.end(), args.begin(), args.end());
  server = std::make_unique<Child>(command, std::vector<std::string>{}, log, fds[1]);
  close(fds[1]);
  std::string number;
  // WaitFor looks at its limit only between calls, so a blocking read would hang on a silent
  // server.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  WaitFor(
      [&] {
        char c;
        while (read(fds[0], &c, 1) == 1) number += c;
        return number.find('\n') != std::string::npos;
      },
      10s);
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  return number.empty() ? "" : ":" + number;
}

std::string XTools::Run(const std::string& command) const {
  std::string out;
  // Errors are discarded and the exit status is ignored, so a failed tool looks like one that
  // printed nothing.
  const std::string line = "env DISPLAY=" + display_ + " XAUTHORITY='" + cookie_.string() + "' timeout 10 " +
                           command + " 2>/dev/null";
  if (FILE* p = popen(line.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string XTools::FirstWindow(const std::string& name) const {
  std::string found = Run("xdotool search --name '" + name + "'");
  return found.substr(0, found.find('\n'));
}

// A line such as "Width: 640" sets g[2] to 640; labels that never appear leave their -1.
std::array<int, 4> XTools::Geometry(const std::string& window) const {
  std::array<int, 4> g{-1, -1, -1, -1};
  std::stringstream info(Run("xwininfo -id " + window));
  std::string line;
  const char* keys[] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
  while (std::getline(info, line))
    for (int i = 0; i < 4; ++i)
      if (std::size_t at = line.find(keys[i]); at != std::string::npos)
        g[i] = std::atoi(line.c_str() + at + std::strlen(keys[i]));
  return g;
}

bool XTools::Shown(const std::string& window) const {
  return Run("xwininfo -id " + window).find("IsViewable") != std::string::npos;
}

}  // namespace support

#include "machine/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/cp437.h"

extern char** environ;

namespace machine {

namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A live child: its process group's leader, and how long the group has between SIGTERM and SIGKILL.
struct Child {
  pid_t pid;
  int graceMs;
};

// The live children (process group leaders not yet reaped) and the temporary folders made for them.
// A leader is reaped only under the lock, so that its group id cannot be reused while it is listed.
struct Registry {
  std::mutex mutex;
  std::vector<Child> children;
  std::vector<std::filesystem::path> folders;
  bool closing = false;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: the time-out thread may use it at exit
  return *registry;
}

// Whether the leader has ended (it stays a zombie, and its group id taken, until it is reaped).
bool LeaderEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid == pid;
}

void SleepMs(int ms) {
  timespec t{0, ms * 1'000'000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// SIGTERM to each group, up to its grace for its leader to end, then SIGKILL to whatever is left.
void EndGroups(const std::vector<Child>& leaders) {
  for (const Child& c : leaders) ::kill(-c.pid, SIGTERM);
  for (int waited = 0;; waited += 5) {
    bool all = true;
    for (const Child& c : leaders) all = all && (waited >= c.graceMs || LeaderEnded(c.pid));
    if (all) break;
    SleepMs(5);
  }
  for (const Child& c : leaders) ::kill(-c.pid, SIGKILL);
}

// Reaps an ended leader and takes it off the list. Returns its wait status.
int Reap(pid_t pid) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::erase_if(r.children, [pid](const Child& c) { return c.pid == pid; });
  return status;
}

// Ends a child's group that is still running when the caller unwinds.
class ChildGuard {
 public:
  ChildGuard(pid_t pid, int graceMs) : pid_(pid), graceMs_(graceMs) {}
  ~ChildGuard() {
    if (pid_ <= 0) return;
    EndGroups({{pid_, graceMs_}});
    Reap(pid_);
  }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  void Release() { pid_ = -1; }

 private:
  pid_t pid_;
  int graceMs_;
};

int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra, bool inherit) {
  std::vector<std::string> env;
  for (char** e = inherit ? environ : nullptr; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra)
      if (std::string_view(x).substr(0, x.find('=')) == name) replaced = true;
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Standard input from memory: a file of its own that the child reads from the start.
bool FillInput(const Fd& input, std::string_view bytes) {
  if (input.get() < 0) return false;
  while (!bytes.empty()) {
    ssize_t n = ::write(input.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ::lseek(input.get(), 0, SEEK_SET) == 0;
}

// Passes on what the child writes into the pipe and calls `idle` until the group's leader has ended;
// its wait status.
int WaitForLeader(pid_t pid, const Fd& readEnd, ChildGuard& guard,
                  const std::function<void(std::string_view)>& output, const std::function<void()>& idle) {
  char buffer[4096];
  bool open = true;
  // Reads what the pipe holds now; false once every writer has closed it.
  auto drain = [&] {
    while (open) {
      ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
      if (n > 0) {
        output(std::string_view(buffer, static_cast<std::size_t>(n)));
      } else if (n == 0) {
        open = false;
      } else if (errno != EINTR) {
        break;
      }
    }
  };
  // The leader's end wakes the wait at once (a process descriptor becomes readable when it ends), so a
  // short program costs its run and not a slice of the idle cadence; where the kernel has none, the
  // cadence finds it.
  Fd leader(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  int status = 0;
  for (;;) {
    pollfd p[2];
    nfds_t count = 0;
    if (open) p[count++] = {readEnd.get(), POLLIN, 0};
    if (leader.get() >= 0) p[count++] = {leader.get(), POLLIN, 0};
    if (count > 0)
      ::poll(p, count, 5);
    else
      ::usleep(5000);
    drain();
    if (LeaderEnded(pid)) {
      // What it left running in its group goes too; the group id stays its own until it is reaped.
      ::kill(-pid, SIGKILL);
      guard.Release();
      status = Reap(pid);
      // All the group wrote is in the pipe now; a process that left the group may keep the pipe open,
      // and that is not waited for.
      drain();
      break;
    }
    idle();
  }
  return status;
}

}  // namespace

std::optional<int> RunHostProcess(const HostCommand& command,
                                  const std::function<void(std::string_view)>& output,
                                  const std::function<void()>& idle) {
  // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
  std::vector<std::string> argStrings = {command.program.string()};
  argStrings.insert(argStrings.end(), command.arguments.begin(), command.arguments.end());
  std::vector<std::string> envStrings = EnvironmentWith(command.environment, command.inheritEnvironment);
  std::vector<char*> argv = Pointers(argStrings);
  std::vector<char*> envp = Pointers(envStrings);
  std::string program = command.program.string();
  std::string directory = command.workingDirectory.string();

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  Fd readEnd(fds[0]), writeEnd(fds[1]);
  Fd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (devNull.get() < 0) return std::nullopt;
  Fd input(command.input ? ::memfd_create("lumiroad-input", MFD_CLOEXEC) : -1);
  if (command.input && !FillInput(input, *command.input)) return std::nullopt;

  Registry& registry = TheRegistry();
  pid_t pid;
  {
    std::lock_guard lock(registry.mutex);
    if (registry.closing) return std::nullopt;
    pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
      // A session and group of its own (and no controlling terminal), the signals as a fresh program has
      // them.
      ::setsid();
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP}) ::signal(sig, SIG_DFL);
      int out = command.captureOutput ? writeEnd.get() : devNull.get();
      ::dup2(command.input ? input.get() : devNull.get(), 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(127);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    registry.children.push_back({pid, command.endGraceMs});
  }
  ChildGuard guard(pid, command.endGraceMs);
  writeEnd.Reset();
  devNull.Reset();
  input.Reset();
  ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

  return StatusOf(WaitForLeader(pid, readEnd, guard, output, idle));
}

void EndAllChildrenAndExit(int status) {
  Registry& r = TheRegistry();
  // Held to the end: a thread that sees its child go waits here to reap it, and never gets to end the
  // program itself with another status.
  r.mutex.lock();
  r.closing = true;
  EndGroups(r.children);
  for (const auto& folder : r.folders) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  ::_exit(status);
}

namespace {

// Removes our temporary folders that a process left when it was killed: lumiroad-PREFIX-PID-XXXXXX in
// `dir` (PREFIX lower-case letters), a directory of this user, whose process no longer runs.
void RemoveLeftFolders(const std::filesystem::path& dir) {
  constexpr std::string_view kOurs = "lumiroad-";
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kOurs, 0) != 0) continue;
    const std::size_t last = name.rfind('-');
    if (last == std::string::npos || name.size() - last - 1 != 6 ||
        !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(last) + 1, name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      continue;
    const std::size_t before = name.rfind('-', last - 1);
    if (before == std::string::npos || before <= kOurs.size()) continue;
    const std::string prefix = name.substr(kOurs.size(), before - kOurs.size());
    const std::string number = name.substr(before + 1, last - before - 1);
    if (prefix.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos || number.empty() ||
        number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(number));
    struct stat st;
    if (pid <= 0 || pid == ::getpid() || ::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code removed;
    std::filesystem::remove_all(it->path(), removed);
  }
}

}  // namespace

TempFolder::TempFolder(std::string_view prefix) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // Once a run: what killed runs left is there from before it started.
  static std::once_flag swept;
  std::call_once(swept, [&] { RemoveLeftFolders(dir); });
  // The owner's process id in the name tells a later start whether the folder is still in use.
  std::string pattern =
      (dir / ("lumiroad-" + std::string(prefix) + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (r.closing || !::mkdtemp(pattern.data())) return;
  path_ = pattern;
  r.folders.push_back(path_);
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  std::erase(r.folders, path_);
}

std::optional<std::filesystem::path> FindInPath(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string file(name);
    if (::access(file.c_str(), X_OK) == 0) return std::filesystem::path(file);
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / std::string(name);
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

bool IsHostExecutable(const std::filesystem::path& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) return false;
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  char magic[4] = {};
  ssize_t n = ::read(fd.get(), magic, sizeof magic);
  if (n >= 2 && magic[0] == '#' && magic[1] == '!') return true;
  return n == 4 && std::memcmp(magic,
                               "\x7F"
                               "ELF",
                               4) == 0;
}

std::string Utf8ToConsole::Feed(std::string_view piece) {
  pending_.append(piece);
  // Hold back an incomplete sequence at the end.
  std::size_t keep = 0;
  for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
    unsigned char c = static_cast<unsigned char>(pending_[pending_.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (length > back) keep = back;
    break;
  }
  std::string ready = pending_.substr(0, pending_.size() - keep);
  pending_.erase(0, pending_.size() - keep);
  return Convert(ready);
}

std::string Utf8ToConsole::Finish() {
  std::string rest = Convert(pending_);
  pending_.clear();
  return rest;
}

std::string Utf8ToConsole::Convert(std::string_view utf8) {
  std::string cp437 = pc::Utf8ToCp437(utf8);
  std::string out;
  for (char c : cp437) {
    if (c == '\n' && !lastWasCr_) out += '\r';
    out += c;
    lastWasCr_ = c == '\r';
  }
  return out;
}

}  // namespace machine

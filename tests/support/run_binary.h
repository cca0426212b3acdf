// The real binary run as a test runs it: with its own TMPDIR and environment, optionally signalled, and
// which of its processes are left afterwards.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace support {

// Processes (not zombies) whose command line mentions `marker`.
inline int ProcessesNaming(const std::string& marker) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos || std::stoi(pid) == ::getpid()) continue;
    // A process may end while it is being read: then it is not there.
    std::string args, state;
    try {
      std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary), stat(entry.path() / "stat");
      args.assign(std::istreambuf_iterator<char>(cmdline), {});
      state.assign(std::istreambuf_iterator<char>(stat), {});
    } catch (const std::exception&) {
      continue;
    }
    std::size_t paren = state.rfind(')');
    bool zombie = paren != std::string::npos && paren + 2 < state.size() && state[paren + 2] == 'Z';
    if (!zombie && args.find(marker) != std::string::npos) ++n;
  }
  return n;
}

struct Ended {
  int status = -1;
  std::chrono::milliseconds took{};
  std::chrono::milliseconds sinceSignal{};  // from the signal to the end
  long peakKb = 0;                          // the run's peak resident set size
};

// Where a run's standard output goes, and what must be in it before the signal is sent (then
// `signalAfter` counts from when it appeared).
struct RunOutput {
  std::filesystem::path file;  // empty: /dev/null
  std::string signalWhenSeen;  // empty: at once
};

// Runs the binary with TMPDIR in `tmp` (and the variables of `env` in place of the launcher's own: "NAME="
// takes one out); sends `signal` after `signalAfter` when given.
inline Ended RunBinary(const std::vector<std::string>& args, const std::filesystem::path& tmp, int signal = 0,
                       std::chrono::milliseconds signalAfter = std::chrono::milliseconds(0),
                       std::vector<std::string> env = {}, const RunOutput& output = {}) {
  std::vector<std::string> all{LUMIROAD_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  env.push_back("TMPDIR=" + tmp.string());
  auto named = [&](const std::string& e) {
    return std::any_of(env.begin(), env.end(), [&](const std::string& o) {
      return e.substr(0, e.find('=') + 1) == o.substr(0, o.find('=') + 1);
    });
  };
  for (char** e = environ; *e; ++e)
    if (!named(*e)) env.emplace_back(*e);
  std::erase_if(env, [](const std::string& e) { return e.back() == '='; });
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string out = output.file.empty() ? std::string("/dev/null") : output.file.string();
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  Ended r;
  auto start = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) return r;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  bool ended = false;
  std::chrono::steady_clock::time_point signalled = start;
  if (signal) {
    // Until the output shows what it must (or the run ended without it).
    while (!output.signalWhenSeen.empty()) {
      std::ifstream in(output.file, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find(output.signalWhenSeen) != std::string::npos) break;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      std::this_thread::sleep_for(signalAfter);
      signalled = std::chrono::steady_clock::now();
      ::kill(pid, signal);
    }
  }
  struct rusage usage {};
  if (!ended) ::wait4(pid, &status, 0, &usage);
  r.peakKb = usage.ru_maxrss;
  r.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (signal)
    r.sinceSignal =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace support

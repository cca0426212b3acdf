// Host processes for the machine: a program of the host started with an argument vector (never through
// a shell), its standard output and error gathered through one pipe while the caller keeps its own
// work going between polls.
//
// Every child runs in a session and process group of its own, and the whole group goes with it: what it
// leaves running when it ends is killed, and a child that is ended (the caller unwinds, the machine is
// switched off) gets SIGTERM, then SIGKILL after a short grace. Live children and the temporary folders
// made for them are kept in one registry, so that the paths that end the whole program at once (the
// headless time-out, a signal) can end them too.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

struct HostCommand {
  std::filesystem::path program;           // the file to execute
  std::vector<std::string> arguments;      // argv[1..]
  std::filesystem::path workingDirectory;  // empty: the caller's
  std::vector<std::string> environment;    // "NAME=VALUE" set on top of the caller's environment
  bool inheritEnvironment = true;          // false: `environment` is all the process gets
  bool captureOutput = true;               // false: output goes to /dev/null
  std::optional<std::string> input;        // its standard input (bytes); none: /dev/null
  int endGraceMs = 500;                    // when it is ended: from SIGTERM to its group to SIGKILL
};

// Runs the command to its end. `output` gets its standard output and error as they arrive (raw bytes);
// `idle` is called about every 5 ms while it runs and may throw, which ends the process group and passes
// the exception on. Returns the exit status (128 + signal for a killed process), or nothing when the
// process could not be started (or every child is being ended, see EndAllChildrenAndExit).
std::optional<int> RunHostProcess(const HostCommand& command,
                                  const std::function<void(std::string_view)>& output,
                                  const std::function<void()>& idle);

// Ends every live child of RunHostProcess with its process group (SIGTERM, SIGKILL after the grace),
// removes every TempFolder and ends the program with `status` (`_exit`, no unwinding). Safe to call from
// any thread: the others cannot start a child, reap one or end first meanwhile, so the status given is
// the program's.
[[noreturn]] void EndAllChildrenAndExit(int status);

// A temporary host folder for a child's files (lumiroad-PREFIX-PID-XXXXXX below the system's temporary
// directory, PID the program's), removed with everything in it when the object goes or when
// EndAllChildrenAndExit runs. The first one a run makes first removes the folders of that pattern of
// this user whose process is gone (a program that was killed leaves its folders).
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // Empty when it could not be made.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The file an executable name stands for: a name with a '/' as it is, otherwise the first executable of
// that name in PATH.
std::optional<std::filesystem::path> FindInPath(std::string_view name);

// Whether a host file is something the host can execute itself: a script ("#!") or an ELF file, with an
// execute permission bit.
bool IsHostExecutable(const std::filesystem::path& file);

// Turns UTF-8 text arriving in pieces into code page 437 with CR LF line ends, holding back a character
// cut between two pieces.
class Utf8ToConsole {
 public:
  std::string Feed(std::string_view piece);
  std::string Finish();

 private:
  std::string pending_;
  bool lastWasCr_ = false;
  std::string Convert(std::string_view utf8);
};

}  // namespace machine

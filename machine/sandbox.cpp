#include "machine/sandbox.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "platform/cp437.h"

namespace machine {

namespace fs = std::filesystem;

namespace {

// The system's programs and libraries, read-only (a merged /bin and the like become the same links).
constexpr const char* kSystemDirectories[] = {"/usr",   "/bin",   "/sbin",   "/lib",
                                              "/lib32", "/lib64", "/libx32", "/opt"};
// What libraries read of /etc; nothing that tells about the host's users or network.
constexpr const char* kSystemSettings[] = {
    "/etc/ld.so.cache",  "/etc/ld.so.conf",  "/etc/ld.so.conf.d", "/etc/alternatives", "/etc/fonts",
    "/etc/alsa",         "/etc/asound.conf", "/etc/pulse",        "/etc/localtime",    "/etc/timezone",
    "/etc/locale.alias", "/etc/locale.conf", "/etc/X11",          "/etc/machine-id",   "/etc/mime.types"};
// Variables passed on from the launcher's own environment.
constexpr const char* kPassedVariables[] = {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "TZ"};

constexpr std::string_view kRefused =
    "Das Programm wird nicht gestartet: Hier kann keine Sandbox eingerichtet werden\r\n"
    "(bubblewrap fehlt, oder das System erlaubt keine Benutzer-Namensräume). Starts\r\n"
    "ohne Sandbox erlaubt \"sandbox.optional = true\" in machine.conf.\r\n"_cp;
constexpr std::string_view kUnsandboxed = "Hinweis: Das Programm läuft ohne Sandbox.\r\n"_cp;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool Exists(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Whether `path` lies in `dir` (lexically, both absolute).
bool Below(const fs::path& path, const fs::path& dir) {
  auto [d, p] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  return d == dir.end();
}

class Arguments {
 public:
  void Add(std::initializer_list<std::string> args) { args_.insert(args_.end(), args); }
  void Bind(const char* how, const fs::path& path) { Add({how, path.string(), path.string()}); }
  std::vector<std::string> Take() { return std::move(args_); }

 private:
  std::vector<std::string> args_;
};

// The X11 socket of a local display (":0", ":1.0", "unix:2"); nothing for a display over the network.
std::optional<fs::path> X11Socket(const std::string& display) {
  std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return std::nullopt;
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return fs::path("/tmp/.X11-unix") / ("X" + number);
}

std::vector<std::string> SandboxArguments(const HostCommand& command, const SandboxSpec& box) {
  Arguments a;
  a.Add({"--die-with-parent", "--cap-drop", "ALL", "--unshare-user-try", "--unshare-pid", "--unshare-net",
         "--unshare-uts", "--unshare-cgroup-try"});
  // The X server's shared memory needs the host's IPC namespace.
  if (!box.display) a.Add({"--unshare-ipc"});
  for (const char* dir : kSystemDirectories) {
    std::error_code ec;
    if (fs::is_symlink(dir, ec)) {
      a.Add({"--symlink", fs::read_symlink(dir, ec).string(), dir});
    } else if (fs::is_directory(dir, ec)) {
      a.Bind("--ro-bind", dir);
    }
  }
  for (const char* file : kSystemSettings) a.Bind("--ro-bind-try", file);
  a.Add({"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});

  std::vector<std::pair<std::string, std::string>> env = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                                          {"HOME", "/tmp"}};
  for (const char* name : kPassedVariables)
    if (std::getenv(name)) env.emplace_back(name, Env(name));

  std::string runtime = Env("XDG_RUNTIME_DIR");
  bool haveRuntime = (box.display || box.sound) && fs::path(runtime).is_absolute() && Exists(runtime);
  if (haveRuntime) {
    a.Add({"--tmpfs", runtime, "--chmod", "0700", runtime});
    env.emplace_back("XDG_RUNTIME_DIR", runtime);
  }
  if (box.display) {
    std::string display = Env("DISPLAY");
    if (auto socket = X11Socket(display); socket && Exists(*socket)) {
      a.Bind("--bind", *socket);
      env.emplace_back("DISPLAY", display);
      fs::path xauthority = Env("XAUTHORITY");
      if (xauthority.empty() && !Env("HOME").empty()) xauthority = fs::path(Env("HOME")) / ".Xauthority";
      if (xauthority.is_absolute() && Exists(xauthority)) {
        a.Bind("--ro-bind", xauthority);
        env.emplace_back("XAUTHORITY", xauthority.string());
      }
    }
    std::string wayland = Env("WAYLAND_DISPLAY");
    fs::path waylandSocket = fs::path(wayland).is_absolute()   ? fs::path(wayland)
                             : haveRuntime && !wayland.empty() ? fs::path(runtime) / wayland
                                                               : fs::path();
    if (!waylandSocket.empty() && Exists(waylandSocket)) {
      a.Bind("--bind", waylandSocket);
      env.emplace_back("WAYLAND_DISPLAY", waylandSocket.string());
    }
  }
  if (box.sound) {
    std::string pulse = Env("PULSE_SERVER");
    fs::path pulseSocket = pulse.rfind("unix:", 0) == 0 ? fs::path(pulse.substr(5))
                           : haveRuntime                ? fs::path(runtime) / "pulse" / "native"
                                                        : fs::path();
    if (pulseSocket.is_absolute() && Exists(pulseSocket)) {
      a.Bind("--bind", pulseSocket);
      env.emplace_back("PULSE_SERVER", "unix:" + pulseSocket.string());
    }
    if (haveRuntime) a.Bind("--bind-try", fs::path(runtime) / "pipewire-0");
    a.Bind("--dev-bind-try", "/dev/snd");
  }

  bool programSeen = false;
  fs::path program = fs::absolute(command.program);
  for (const char* dir : kSystemDirectories) programSeen = programSeen || Below(program, dir);
  for (const SandboxBind& b : box.binds) {
    fs::path path = fs::absolute(b.path);
    a.Bind(b.writable ? "--bind-try" : "--ro-bind-try", path);
    programSeen = programSeen || Below(program, path);
  }
  if (!programSeen) a.Bind("--ro-bind", program);
  // Everything not bound above (the new root, the directories made for the binds) is read-only.
  a.Add({"--remount-ro", "/"});

  a.Add({"--clearenv"});
  for (const std::string& entry : command.environment) {
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::erase_if(env, [&](const auto& e) { return e.first == entry.substr(0, eq); });
    env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  for (const auto& [name, value] : env) a.Add({"--setenv", name, value});
  if (!command.workingDirectory.empty()) a.Add({"--chdir", fs::absolute(command.workingDirectory).string()});
  a.Add({"--", program.string()});
  std::vector<std::string> args = a.Take();
  args.insert(args.end(), command.arguments.begin(), command.arguments.end());
  return args;
}

}  // namespace

std::vector<SandboxBind> DriveBinds(const pc::Dos& dos) {
  std::vector<SandboxBind> binds;
  for (char letter : dos.Drives()) {
    const pc::DriveMapping* d = dos.Drive(letter);
    // A changer's whole folder: a cue sheet names its track files beside it.
    if (d->changer && !d->changerFolder.empty())
      binds.push_back({d->changerFolder, false});
    else if (auto cue = dos.CueSheet(letter))
      binds.push_back({cue->parent_path(), false});
    else
      // A native drive is never writable: nothing a program writes may become a host program.
      binds.push_back({d->hostRoot, !d->cdrom && !d->readOnly && !d->native && !dos.IsImageDrive(letter)});
  }
  return binds;
}

bool SandboxAvailable(const std::string& program) {
  static std::map<std::string, bool> known;
  auto it = known.find(program);
  if (it != known.end()) return it->second;
  bool available = false;
  if (auto bwrap = FindInPath(program)) {
    HostCommand probe;
    probe.program = "/bin/true";
    SandboxSpec box;
    HostCommand boxed{*bwrap, SandboxArguments(probe, box), {}, {}, false};
    auto status = RunHostProcess(
        boxed, [](std::string_view) {}, [] {});
    available = status && *status == 0;
  }
  known[program] = available;
  return available;
}

std::optional<HostCommand> Sandboxed(const HostCommand& command, const SandboxSpec& box, std::string& why) {
  why.clear();
  if (!SandboxAvailable(box.program)) {
    if (!box.allowUnsandboxed) {
      why = kRefused;
      return std::nullopt;
    }
    why = kUnsandboxed;
    return command;
  }
  HostCommand boxed;
  boxed.program = *FindInPath(box.program);
  boxed.arguments = SandboxArguments(command, box);
  boxed.workingDirectory = command.workingDirectory;
  boxed.captureOutput = command.captureOutput;
  boxed.input = command.input;
  return boxed;
}

}  // namespace machine

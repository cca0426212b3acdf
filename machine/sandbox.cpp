#include "machine/sandbox.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "platform/cp437.h"
#include "platform/disc_images.h"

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
constexpr std::string_view kOpenDisplay =
    "Hinweis: Die Programme sehen hier die ganze Anzeige und erreichen die anderen\r\n"
    "Fenster (xauth fehlt, der X-Server hat keine SECURITY-Erweiterung oder lässt\r\n"
    "jeden ein, oder die Anzeige ist Wayland).\r\n"_cp;
// How long xauth may take to get an authorization from the X server.
constexpr std::chrono::seconds kXauthLimit{5};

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
  // Whole path components are compared: /usr/bin/x lies in /usr, /usr2/x does not, and a directory
  // lies in itself.
  auto [d, p] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  return d == dir.end();
}

// Gathers arguments in call order. Bind names one path as both source and target, so host paths
// keep their meaning inside. Take moves the list out and has to be the last call.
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
  // Drops the screen number: ":1.0" leaves 1 and leads to /tmp/.X11-unix/X1.
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return fs::path("/tmp/.X11-unix") / ("X" + number);
}

// Whether the X server lets a client on its socket in without any authorization (its access control
// off, or a host entry that takes local connections, as a desktop's "si:localuser" does): a program
// could then leave its own authorization aside and be trusted. Asked with the first bytes of a
// connection (little-endian, protocol 11.0, no authorization); the answer's first byte is 1 for success.
bool AdmitsWithoutAuthorization(const fs::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = socket.string();
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval limit{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  unsigned char answer = 0;
  bool admitted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                  ::send(fd, setup, sizeof setup, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof setup) &&
                  ::recv(fd, &answer, 1, 0) == 1 && answer == 1;
  ::close(fd);
  return admitted;
}

// An untrusted X authorization of its own for a program (the SECURITY extension), made by xauth on the
// launcher's own connection into `folder`/Xauthority. It never times out: a program may connect again
// later in its run. Nothing where it cannot be made, or would mean nothing.
std::optional<fs::path> UntrustedAuthority(const fs::path& folder) {
  std::string display = Env("DISPLAY");
  auto socket = X11Socket(display);
  if (folder.empty() || !socket || AdmitsWithoutAuthorization(*socket)) return std::nullopt;
  auto xauth = FindInPath("xauth");
  if (!xauth) return std::nullopt;
  fs::path file = folder / "Xauthority";
  HostCommand generate;
  generate.program = *xauth;
  generate.arguments = {"-q", "-f", file.string(), "generate", display, ".", "untrusted", "timeout", "0"};
  struct TooLong {};
  const auto until = std::chrono::steady_clock::now() + kXauthLimit;
  std::optional<int> status;
  try {
    status = RunHostProcess(
        generate, [](std::string_view) {},
        [&] {
          if (std::chrono::steady_clock::now() > until) throw TooLong{};
        });
  } catch (const TooLong&) {
    return std::nullopt;
  }
  std::error_code ec;
  if (!status || *status != 0 || fs::file_size(file, ec) == 0 || ec) return std::nullopt;
  return file;
}

// The arguments for bubblewrap. `authority`: the program's own X authority file, if one was made.
// `open` is set when the program gets the display without the restriction.
std::vector<std::string> SandboxArguments(const HostCommand& command, const SandboxSpec& box,
                                          const std::optional<fs::path>& authority, bool& open) {
  open = false;
  Arguments a;
  // Its own IPC namespace also with the display: an untrusted client gets no MIT-SHM, and no program
  // reaches another's shared memory.
  a.Add({"--die-with-parent", "--cap-drop", "ALL", "--unshare-user-try", "--unshare-pid", "--unshare-net",
         "--unshare-uts", "--unshare-cgroup-try", "--unshare-ipc"});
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
    bool restricted = false;
    if (auto socket = X11Socket(display); socket && Exists(*socket)) {
      a.Bind("--bind", *socket);
      env.emplace_back("DISPLAY", display);
      if (authority) {
        a.Bind("--ro-bind", *authority);
        env.emplace_back("XAUTHORITY", authority->string());
        restricted = true;
      } else {
        fs::path xauthority = Env("XAUTHORITY");
        if (xauthority.empty() && !Env("HOME").empty()) xauthority = fs::path(Env("HOME")) / ".Xauthority";
        if (xauthority.is_absolute() && Exists(xauthority)) {
          a.Bind("--ro-bind", xauthority);
          env.emplace_back("XAUTHORITY", xauthority.string());
        }
        open = true;
      }
    }
    // A Wayland client reaches the whole compositor: the socket only where X cannot be restricted.
    std::string wayland = Env("WAYLAND_DISPLAY");
    fs::path waylandSocket = fs::path(wayland).is_absolute()   ? fs::path(wayland)
                             : haveRuntime && !wayland.empty() ? fs::path(runtime) / wayland
                                                               : fs::path();
    if (!restricted && !waylandSocket.empty() && Exists(waylandSocket)) {
      a.Bind("--bind", waylandSocket);
      env.emplace_back("WAYLAND_DISPLAY", waylandSocket.string());
      open = true;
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
  for (const SandboxOverlay& o : box.overlays)
    a.Add({"--overlay-src", fs::absolute(o.lower).string(), "--overlay", fs::absolute(o.upper).string(),
           fs::absolute(o.work).string(), o.target.string()});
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
    // A BIN/CUE disc: the cue sheet and the files it names, nothing else of their folder. A changer
    // shows only the disc in it (no disc changes while a program of the drives runs), and nothing when
    // it holds none.
    if (auto cue = dos.CueSheet(letter)) {
      binds.push_back({*cue, false});
      if (auto files = pc::disc::CueSheetFiles(*cue))
        for (const pc::disc::CueSheetFile& f : *files) binds.push_back({f.file, false});
    } else if (!d->changer || dos.IsImageDrive(letter)) {
      // A native drive is never writable: nothing a program writes may become a host program.
      binds.push_back({d->hostRoot, !d->cdrom && !d->readOnly && !d->native && !dos.IsImageDrive(letter)});
    }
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
    bool open = false;
    HostCommand boxed{*bwrap, SandboxArguments(probe, box, std::nullopt, open), {}, {}, false, false};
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
  std::optional<fs::path> authority = box.display ? UntrustedAuthority(box.folder) : std::nullopt;
  bool open = false;
  HostCommand boxed;
  boxed.program = *FindInPath(box.program);
  boxed.arguments = SandboxArguments(command, box, authority, open);
  // Everything the program gets is passed with --setenv.
  boxed.inheritEnvironment = false;
  if (open && !(box.displayNoted && *box.displayNoted)) {
    why += kOpenDisplay;
    if (box.displayNoted) *box.displayNoted = true;
  }
  boxed.workingDirectory = command.workingDirectory;
  boxed.captureOutput = command.captureOutput;
  boxed.input = command.input;
  return boxed;
}

}  // namespace machine

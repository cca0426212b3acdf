// The sandbox that every program started from a drive runs in (host programs and DOSBox): a bubblewrap
// container that shows the program only what it needs, so that nothing from a medium reaches the rest of
// the host.
//
// Inside, the program sees
//   - each mapped drive at its own host path (a directory, or a disc image file), writable only for a
//     plain drive; read-only, native and CD-ROM drives and images are read-only; a host link inside a drive
//     that points out of it leads nowhere, as it does for DOS;
//   - the system's programs and libraries read-only (/usr, /bin, /lib*, /sbin, /opt, and the few files
//     of /etc that libraries read: the loader's cache, alternatives, fonts, sound and locale settings);
//   - a private, empty /tmp (also its home directory), a private /proc and a minimal /dev;
//   - with `display`: the X11 socket of $DISPLAY and the X authority file, the Wayland socket;
//   - with `sound`: the PulseAudio and PipeWire sockets and /dev/snd;
//   - whatever further binds the caller names (DOSBox's configuration folder, a folder for its shots);
//   - nothing of the home directory or of the rest of the host, and nothing else writable.
// It has no network, no capabilities, an environment of its own (the locale, the display and sound
// variables, and what the command sets), and it dies with the machine (bubblewrap's die-with-parent;
// the process group is ended by machine/host_process).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host_process.h"
#include "platform/dos.h"

namespace machine {

// One host path shown inside the sandbox at the same place.
struct SandboxBind {
  std::filesystem::path path;  // a directory or a file
  bool writable = false;
};

struct SandboxSpec {
  std::vector<SandboxBind> binds;  // the drives (DriveBinds) and whatever else the caller names
  bool display = false;            // the window's display sockets
  bool sound = false;              // the sound sockets and devices
  // Where no sandbox can be made, run the command without one instead of refusing (the machine
  // configuration's `sandbox.optional`).
  bool allowUnsandboxed = false;
  std::string program = "bwrap";  // bubblewrap: a name looked up in PATH, or a path
};

// The mapped drives as binds: each drive's host directory or disc image at its place, read-only for
// read-only, native and CD-ROM drives and images; for a changer its folder of images, for a BIN/CUE disc
// the folder of its cue sheet (which names the track files beside it), both read-only.
std::vector<SandboxBind> DriveBinds(const pc::Dos& dos);

// Whether a sandbox can be made here: bubblewrap is installed and may make its namespaces (user
// namespaces allowed, or the privileges to do without). Tried once for each sandbox program.
bool SandboxAvailable(const std::string& program);

// The command that runs `command` (its program, arguments, working directory and environment) in the
// sandbox `box` describes; its standard output is captured as the command's would be. Where no sandbox
// can be made, `command` itself when box.allowUnsandboxed (with a note in `why`), else nothing, with the
// refusal in `why`. `why` is text for the PC's screen (CP437, lines ended by CR LF).
std::optional<HostCommand> Sandboxed(const HostCommand& command, const SandboxSpec& box, std::string& why);

}  // namespace machine

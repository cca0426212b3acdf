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
//   - with `display`: the X11 socket of $DISPLAY with an untrusted authorization of its own (the X
//     SECURITY extension: no other client's pixels, no input into other clients, no XTEST), made for
//     this start by xauth into a file in the caller's folder, and no Wayland socket; where that cannot
//     be made or would mean nothing (no xauth, no SECURITY extension, an X server that lets a local
//     client in without authorization, no X11 socket), the user's X authority file and the Wayland
//     socket instead, with a note for the screen;
//   - with `sound`: the PulseAudio and PipeWire sockets and /dev/snd;
//   - whatever further binds the caller names (DOSBox's configuration folder, a folder for its shots),
//     and the layers it names (a title's writable layer over Wine's read-only base prefix);
//   - nothing of the home directory or of the rest of the host, and nothing else writable.
// It has no network, no capabilities, its own IPC namespace (no other process's SysV shared memory), an
// environment of its own (the locale, the display and sound variables, and what the command sets;
// bubblewrap itself starts with an empty one, so that nothing of the launcher's is readable inside, not
// even in /proc/1/environ), and it dies with the machine (bubblewrap's die-with-parent; the process
// group is ended by machine/host_process).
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

// A writable layer over a read-only folder, shown at `target`: what is written there goes into `upper`
// (`work` is the layer's own working folder, on the same file system), the folder below stays as it is.
struct SandboxOverlay {
  std::filesystem::path lower, upper, work, target;
};

struct SandboxSpec {
  std::vector<SandboxBind> binds;        // the drives (DriveBinds) and whatever else the caller names
  std::vector<SandboxOverlay> overlays;  // mounted after the binds
  bool display = false;                  // the window's display sockets
  bool sound = false;                    // the sound sockets and devices
  // A folder of the caller's for this start, removed after it: where a program given the display gets
  // its own X authority file. Without one the display cannot be restricted.
  std::filesystem::path folder;
  // Where given, the note that the display could not be restricted is given only while this is false,
  // and sets it: once per session.
  bool* displayNoted = nullptr;
  // Where no sandbox can be made, run the command without one instead of refusing (the machine
  // configuration's `sandbox.optional`).
  bool allowUnsandboxed = false;
  std::string program = "bwrap";  // bubblewrap: a name looked up in PATH, or a path
};

// The mapped drives as binds: each drive's host directory or disc image at its place, read-only for
// read-only and native drives, CD-ROM drives and images; for a changer the disc in it, for a BIN/CUE disc its
// cue sheet and the track files it names, all read-only.
std::vector<SandboxBind> DriveBinds(const pc::Dos& dos);

// Whether a sandbox can be made here: bubblewrap is installed and may make its namespaces (user
// namespaces allowed, or the privileges to do without). Tried once for each sandbox program.
bool SandboxAvailable(const std::string& program);

// The command that runs `command` (its program, arguments, working directory and environment) in the
// sandbox `box` describes; its standard output is captured as the command's would be. Where no sandbox
// can be made, `command` itself when box.allowUnsandboxed (with a note in `why`), else nothing, with the
// refusal in `why`. With the display, the program's X authorization is made here (xauth, with the
// launcher's own); where it cannot be, `why` gets the note that the display is open to the program.
// `why` is text for the PC's screen (CP437, lines ended by CR LF).
std::optional<HostCommand> Sandboxed(const HostCommand& command, const SandboxSpec& box, std::string& why);

}  // namespace machine

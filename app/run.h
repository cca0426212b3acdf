// Puts a PC together from the options and runs the machine on it.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "machine/wine_session.h"

namespace pc {
class Backend;
class Pc;
}  // namespace pc

namespace app {

// How Windows programs run, from the options: the machine configuration's wine.* keys, the base prefix
// and layers in the data directory's wine/, the extracted discs in the cache directory's discs/, without
// a window for a headless run. The sandbox is the machine's, as for DOSBox.
machine::WineSettings WineSettingsOf(const Options& options);

// Runs lumiroad headless; console text goes to `out`, host-level errors to `err`. Returns the exit status.
int RunHeadless(const Options& options, std::ostream& out, std::ostream& err);

// Puts the PC together on `backend`, maps the drives, calls `ready` with the PC and runs the machine.
// Returns the exit status (2 when a drive cannot be mapped).
int RunOn(pc::Backend& backend, const Options& options, std::ostream& err,
          const std::function<void(pc::Pc&)>& ready = {});

// What kept the launcher from running (UTF-8 lines), on the machine's text screen with "Eine beliebige
// Taste drücken . . ." until a key is pressed or the machine is switched off (the window's close).
void ShowStartError(pc::Pc& machinePc, std::string_view utf8);

// The options of a command line: the machine configuration (--config, or the user's default file for
// a window run), the command line over it, and the built-in drives when no drive is mapped. False, with
// the reason written to `err`, on a bad option or configuration.
bool ResolveOptions(const std::vector<std::string>& args, Options& options, std::ostream& err);

// What --help tells besides the options: the built-in drives and the machine configuration in use.
std::string Directories();

// Runs the window (given by the executable when it is built with one).
using WindowRun = std::function<int(const Options&)>;

// Shows a message (UTF-8 lines) in a window of its own until it is read (given by the executable when it
// is built with a window): what keeps a window run from starting.
using WindowMessage = std::function<void(const std::string&)>;

// The whole command line (argv without the program name). Picks the backend: headless, or the window.
// A window run that cannot start says why on standard error and through `showMessage`.
int Main(const std::vector<std::string>& args, const WindowRun& runWindow = {},
         const WindowMessage& showMessage = {});

}  // namespace app

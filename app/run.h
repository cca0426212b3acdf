// Puts a PC together from the options and runs the machine on it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/options.h"

namespace app {

// Runs lumiroad headless; console text goes to `out`, host-level errors to `err`. Returns the exit status.
int RunHeadless(const Options& options, std::ostream& out, std::ostream& err);

// The whole command line (argv without the program name). Picks the backend.
int Main(const std::vector<std::string>& args);

}  // namespace app

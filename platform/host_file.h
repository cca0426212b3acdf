// Files the user names on the command line or in the machine configuration (a font, the configuration
// itself, a script, the user's DOSBox configuration), read whole into memory: only a regular file, and
// only up to a bound of its kind, so that a device, a FIFO, a directory or a runaway file stops the start
// with a message instead of blocking it or filling the memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The bounds: far beyond any real file of the kind.
inline constexpr std::size_t kMaxConfigurationBytes = std::size_t{1} << 20;  // machine.conf, DOSBox's
inline constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;        // a headless script

// The bytes of `path`, at most `maxBytes` of them. Nothing, with a message in *error that names the
// file as "the WHAT PATH" and says why, when it cannot be opened or read, is not a regular file (a
// directory, a device or a FIFO: refused before anything is read; opening does not wait for a FIFO's
// writer) or holds more than `maxBytes`.
std::optional<std::string> ReadUserFile(const std::filesystem::path& path, std::size_t maxBytes,
                                        std::string_view what, std::string* error = nullptr);

}  // namespace pc

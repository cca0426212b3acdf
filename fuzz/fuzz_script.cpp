// The headless backend's script reader on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<pc::headless::ScriptEvent> events;
  pc::headless::ScriptError error;
  pc::headless::ParseScript(std::string(reinterpret_cast<const char*>(data), size), events, error);
  return 0;
}

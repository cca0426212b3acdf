#include "platform/disc_cache.h"

namespace pc::disc {

std::optional<std::filesystem::path> ExtractedDisc(const std::filesystem::path&, const std::filesystem::path&,
                                                   std::uint64_t,
                                                   const std::function<void(std::uint64_t, std::uint64_t)>&,
                                                   std::string* error) {
  if (error) *error = "disc images cannot be extracted yet";
  return std::nullopt;
}

}  // namespace pc::disc

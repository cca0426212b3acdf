#include "catalogue/shelf.h"

namespace lumiroad {

// Not read yet: an empty shelf.
Shelf Shelf::Read(const std::filesystem::path&) { return Shelf{}; }

std::vector<std::size_t> Shelf::Matching(std::string_view) const {
  std::vector<std::size_t> all(maps_.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

}  // namespace lumiroad

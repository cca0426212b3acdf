#include "machine/wine_session.h"

namespace machine {

SessionOutcome RunWineSession(pc::Pc&, const WineSettings&, const WineRequest&,
                              const std::function<void(std::string_view)>&, const std::function<void()>&,
                              int&, std::string&) {
  return SessionOutcome::NoWine;
}

}  // namespace machine

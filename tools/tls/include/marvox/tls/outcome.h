#pragma once
#include <optional>
#include <string>

namespace marvox::tls {

// What a making or loading gave: the thing, or why there is none.
template <typename Made>
struct Outcome {
  std::optional<Made> made;
  std::string problem;
};

}  // namespace marvox::tls

#pragma once
#include <cstdint>
#include <string>

#include "marvox/text/utf16.h"

namespace marvox::service {

// The title under which a service listening on port watches for the end of
// the user's session, which tells it from other services of the session.
inline std::u16string SessionWatchTitle(std::uint16_t port) {
  return u"marvox-device serve, port " + text::FromAscii(std::to_string(port));
}

}  // namespace marvox::service

#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// For the device service on a panel that runs desktop Windows: the end of
// the user's session (logging off, shutting down), which ends every program
// of the session.
namespace marvox::platform {

class SessionEndWatch {
public:
  // Watches for the session's end under a title that tells this program
  // from others; when the session ends, onEnd runs on the watch's own thread
  // and the session waits until Stopped has been called. Nothing where the
  // platform tells no session end (the simulated device: there the session's
  // end arrives as SIGTERM), or when the watch cannot be set up.
  static std::unique_ptr<SessionEndWatch> Start(std::u16string_view title, std::function<void()> onEnd);
  virtual ~SessionEndWatch() = default;
  // The program has stopped cleanly; the session may end.
  virtual void Stopped() = 0;
};

// The signals that ask a program to stop: Ctrl+C and SIGTERM, and on
// Windows also Ctrl+Break.
std::vector<int> StopSignals();

// For tests: ends the session for the watch of that title as the system
// does (asking first, then telling), and returns once the watch has let it
// end; false when no such watch answered.
bool EndSessionFor(std::u16string_view title);

}  // namespace marvox::platform

#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "fleet/audited_ask.h"

// Runs the page's commands off the HTTP server's thread, each on a thread
// of its own, so that a device that sits on a call holds up nothing but
// that command.
namespace marvox::client {

inline constexpr std::size_t kMaxCommandsAtOnce = 64;

class CommandRunner {
public:
  // With an audit log, every command that changes a device is recorded.
  CommandRunner(AuditLog* audit, std::chrono::milliseconds timeout) : audit_(audit), timeout_(timeout) {}
  // Waits for the commands under way.
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // Asks the device and gives its answer, on the command's thread; false,
  // asking nothing, when kMaxCommandsAtOnce are under way already.
  bool Run(const InventoryDevice& device, Plan plan, std::function<void(const Plan&, const AuditedAnswer&)> done);

private:
  struct Running {
    std::thread thread;
    bool finished = false;
  };

  AuditLog* const audit_;
  const std::chrono::milliseconds timeout_;
  std::mutex mutex_;
  std::list<Running> running_;
};

}  // namespace marvox::client

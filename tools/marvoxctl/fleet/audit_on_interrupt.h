#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audit_log.h"

namespace marvox::client {

// While it lives, SIGINT and SIGTERM (Ctrl+C, the system's request to stop)
// end the process only after the audit log has written the outcome
// "interrupted" for every call under way; the process then ends as the
// signal ends it. The signal's handler only takes note: a thread of its own
// writes the lines.
class AuditOnInterrupt {
public:
  explicit AuditOnInterrupt(AuditLog& audit);
  ~AuditOnInterrupt();
  AuditOnInterrupt(const AuditOnInterrupt&) = delete;
  AuditOnInterrupt& operator=(const AuditOnInterrupt&) = delete;

private:
  void Watch(AuditLog& audit);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  void (*previousInterrupt_)(int);
  void (*previousTerminate_)(int);
  std::thread watcher_;
};

}  // namespace marvox::client

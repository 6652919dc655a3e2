#include "audit_on_interrupt.h"

#include <atomic>
#include <csignal>

namespace marvox::client {
namespace {

std::atomic<int> gSignal = 0;
extern "C" void NoteSignal(int signal) { gSignal = signal; }

// How often the watcher looks for a signal noted.
constexpr auto kWatch = std::chrono::milliseconds(20);

}  // namespace

AuditOnInterrupt::AuditOnInterrupt(AuditLog& audit)
    : previousInterrupt_(std::signal(SIGINT, NoteSignal)), previousTerminate_(std::signal(SIGTERM, NoteSignal)) {
  // A signal the process was started to ignore (as a shell's background job ignores Ctrl+C) stays ignored.
  if (previousInterrupt_ == SIG_IGN) std::signal(SIGINT, SIG_IGN);
  if (previousTerminate_ == SIG_IGN) std::signal(SIGTERM, SIG_IGN);
  watcher_ = std::thread([this, &audit] { Watch(audit); });
}

AuditOnInterrupt::~AuditOnInterrupt() {
  {
    const std::lock_guard lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
  watcher_.join();
  std::signal(SIGINT, previousInterrupt_);
  std::signal(SIGTERM, previousTerminate_);
}

void AuditOnInterrupt::Watch(AuditLog& audit) {
  std::unique_lock lock(mutex_);
  while (!changed_.wait_for(lock, kWatch, [this] { return done_; })) {
    const int signal = gSignal;
    if (signal == 0) continue;
    audit.Interrupt();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
}

}  // namespace marvox::client

#include "process_descriptors.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace marvox::sim {

int OpenProcessDescriptor(pid_t process) { return static_cast<int>(syscall(SYS_pidfd_open, process, 0)); }

bool SignalProcessDescriptor(int processDescriptor, int signal) {
  return syscall(SYS_pidfd_send_signal, processDescriptor, signal, nullptr, 0) == 0;
}

}  // namespace marvox::sim

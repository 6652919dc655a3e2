#pragma once
#include <sys/types.h>

namespace marvox::sim {

// Process descriptors through the system calls themselves: the C library's
// wrappers came in a header that older point releases declare without C++
// linkage, which every C++ program then fails to link.

// A descriptor of the process (close-on-exec), or -1 when it has ended.
int OpenProcessDescriptor(pid_t process);
// Sends the signal to the process the descriptor refers to.
bool SignalProcessDescriptor(int processDescriptor, int signal);

}  // namespace marvox::sim
